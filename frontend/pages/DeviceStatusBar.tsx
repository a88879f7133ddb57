// Battery and connection mode, at the right end of the device view's header.
import { HStack } from "@chakra-ui/react";
import { useDeviceState } from "../context/DeviceContext";
import { BatteryIndicator } from "./BatteryIndicator";
import { ConnectionModeBadge } from "./ConnectionModeBadge";

export function DeviceStatusBar() {
  const { battery, chargeFlag, connectMode } = useDeviceState("battery", "chargeFlag", "connectMode");
  return (
    <HStack spacing={4} mr={4} data-testid="device-status-bar">
      <BatteryIndicator value={battery} charge_flag={chargeFlag} mode={connectMode} />
      <ConnectionModeBadge mode={connectMode} />
    </HStack>
  );
}
