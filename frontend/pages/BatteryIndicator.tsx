// Battery level and charging state of the connected mouse.
import { HStack, Text } from "@chakra-ui/react";
import { WIRED_MODE } from "../device/filters";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { batteryBucket, batteryColor, batteryFillWidth } from "./battery";
import { roleColor } from "../app/theme";

export interface BatteryIconProps {
  value: number;
  color?: string;
  size?: number;
  className?: string;
}

/** The battery's body and its terminal cap, shared by both icons. */
function BatteryOutline({ color }: { color: string }) {
  return (
    <>
      <rect x="1.75" y="5.75" width="19.5" height="12.5" rx="1.25" stroke={color} strokeWidth="1.5" />
      <rect x="21.75" y="10" width="1.5" height="4" rx="0.5" fill={color} />
    </>
  );
}

/** A battery whose fill bar follows the level (0 to 100). */
export function BatteryIcon({ value, color = roleColor("fg.drawing"), size = 24, className }: BatteryIconProps) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      role="img"
      aria-label="battery"
      data-testid="battery-icon"
    >
      <BatteryOutline color={color} />
      <rect x="4" y="8" width={batteryFillWidth(value)} height="8" rx="0.5" fill={color} data-testid="battery-fill" />
    </svg>
  );
}

export interface ChargeIconProps {
  color?: string;
  size?: number;
  className?: string;
}

/** A battery with a lightning bolt: the mouse is on its cable. */
export function ChargeIcon({ color = roleColor("fg.drawing"), size = 24, className }: ChargeIconProps) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      role="img"
      aria-label="charging"
      data-testid="charge-icon"
    >
      <BatteryOutline color={color} />
      <path d="M12.6 7.5 8.2 12.6h3.2l-1 3.9 4.4-5.1h-3.2l1-3.9Z" fill={color} />
    </svg>
  );
}

export interface BatteryIndicatorProps {
  value: number;
  charge_flag: number;
  mode: string;
}

export function BatteryIndicator({ value, charge_flag, mode }: BatteryIndicatorProps) {
  const { t } = useAppTranslation();
  const color = batteryColor(value);
  return (
    <HStack spacing={1} data-testid="battery-indicator" data-color={color}>
      {mode === WIRED_MODE ? <ChargeIcon color={color} size={24} /> : <BatteryIcon value={value} color={color} size={24} />}
      <Text as="span" fontSize="sm" fontWeight="medium" color={color} data-testid="battery-text">
        {charge_flag === 1 ? t("charging") : `${batteryBucket(value)}%`}
      </Text>
    </HStack>
  );
}
