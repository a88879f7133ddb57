// A keyboard step: the keycap of its key; a click (or an empty key) captures
// the next key press.
import { Box, Text } from "@chakra-ui/react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import type { MacroAction } from "../../model/types";
import { webCodeLabel } from "../../device/keyNames";
import { PressArrows } from "./PressArrows";
import { useRecording } from "./recording";

export interface ActionCardProps {
  action: MacroAction;
  onChange(step: MacroAction): void;
}

export function KeyActionCard({ action, onChange }: ActionCardProps) {
  const recording = useRecording();
  const code = typeof action.webCode === "string" ? action.webCode : "";
  const [capturing, setCapturing] = useState(() => code === "" && !recording);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (capturing) field.current?.focus();
  }, [capturing]);
  useEffect(() => {
    if (recording) setCapturing(false);
  }, [recording]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    event.stopPropagation();
    if (!capturing || recording) return;
    setCapturing(false);
    onChange({ ...action, webCode: event.nativeEvent.code });
    field.current?.blur();
  };

  return (
    <Box position="relative" data-testid="key-card" data-capturing={capturing || undefined}>
      <PressArrows kind="key" action={action.action} onAction={(next) => onChange({ ...action, action: next })} />
      <Box
        data-testid="key-card-body"
        minW="4rem"
        minH="3.5rem"
        px="10px"
        display="flex"
        alignItems="center"
        justifyContent="center"
        bg="surface.panel"
        color="fg.panel"
        borderRadius="6px"
        border="2px solid"
        borderColor={capturing ? "border.panel" : "transparent"}
        cursor="pointer"
        onClick={() => {
          if (!recording) setCapturing(true);
        }}
      >
        <Text fontSize="sm" fontWeight={700} whiteSpace="nowrap">
          {webCodeLabel(code)}
        </Text>
      </Box>
      {/* Holds the keyboard focus while capturing; invisible. */}
      <input
        ref={field}
        data-testid="key-card-capture"
        aria-hidden="true"
        tabIndex={-1}
        readOnly
        value=""
        onKeyDown={onKeyDown}
        onBlur={() => setCapturing(false)}
        style={{ position: "absolute", opacity: 0, width: 1, height: 1, left: 0, top: 0, pointerEvents: "none", border: 0, padding: 0 }}
      />
    </Box>
  );
}
