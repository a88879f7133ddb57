// The red press and release arrows above and below a key or button card.
import { Box } from "@chakra-ui/react";
import { afterArrow, isPress, isRelease } from "./steps";
import { roleColor } from "../../app/theme";

const RED = roleColor("signal.base");

function Arrow({ direction, filled, onClick }: { direction: "up" | "down"; filled: boolean; onClick(): void }) {
  const points = direction === "up" ? "8,0 16,10 0,10" : "0,0 16,0 8,10";
  return (
    <Box
      as="svg"
      data-testid={`arrow-${direction}`}
      data-filled={filled || undefined}
      viewBox="0 0 16 10"
      width="16px"
      height="10px"
      position="absolute"
      left="50%"
      transform="translateX(-50%)"
      {...(direction === "up" ? { top: "-1.25rem" } : { bottom: "-1.25rem" })}
      cursor="pointer"
      onClick={onClick}
    >
      <polygon
        points={points}
        fill={filled ? RED : "none"}
        stroke={RED}
        strokeWidth={1.5}
        strokeLinejoin="round"
        opacity={filled ? 1 : 0.3}
      />
    </Box>
  );
}

export function PressArrows({
  kind,
  action,
  onAction,
}: {
  kind: "key" | "mouse";
  action: string | undefined;
  onAction(action: string): void;
}) {
  return (
    <>
      <Arrow direction="up" filled={isRelease(action)} onClick={() => onAction(afterArrow(kind, action, "up"))} />
      <Arrow direction="down" filled={isPress(action)} onClick={() => onAction(afterArrow(kind, action, "down"))} />
    </>
  );
}
