// A mouse-button step: a drawing of the mouse with its button marked; a click
// (or an empty button) captures the next press or release on the box.
import { Box } from "@chakra-ui/react";
import { useEffect, useState, type MouseEvent } from "react";
import type { ActionCardProps } from "./KeyActionCard";
import { MouseButtonDrawing } from "./MouseButtonDrawing";
import { PressArrows } from "./PressArrows";
import { useRecording } from "./recording";
import { buttonNumber } from "./steps";
import { colorVar } from "../../app/theme";

export function MouseButtonActionCard({ action, onChange }: ActionCardProps) {
  const recording = useRecording();
  const button = buttonNumber(action.webCode);
  const empty = action.webCode === "" || action.webCode === undefined;
  const [capturing, setCapturing] = useState(() => empty && !recording);

  useEffect(() => {
    if (recording) setCapturing(false);
  }, [recording]);

  const take = (event: MouseEvent<HTMLElement>) => {
    if (!capturing || recording) return;
    setCapturing(false);
    onChange({ ...action, webCode: event.button });
  };

  return (
    <Box position="relative" data-testid="button-card" data-capturing={capturing || undefined}>
      <PressArrows kind="mouse" action={action.action} onAction={(next) => onChange({ ...action, action: next })} />
      <Box
        data-testid="button-card-body"
        minH="3.5rem"
        minW="3.5rem"
        px="6px"
        display="flex"
        alignItems="center"
        justifyContent="center"
        bg="surface.panel"
        border={`2px solid ${colorVar("border.panel")}`}
        borderRadius="6px"
        cursor="pointer"
        onMouseDown={take}
        onMouseUp={take}
        onClick={(event: MouseEvent<HTMLElement>) => {
          if (event.button === 0 && !recording) setCapturing(true);
        }}
        onContextMenu={(event: MouseEvent<HTMLElement>) => event.preventDefault()}
      >
        {empty || button === undefined ? null : <MouseButtonDrawing button={button} opacity={capturing ? 1 : 0.7} />}
      </Box>
    </Box>
  );
}
