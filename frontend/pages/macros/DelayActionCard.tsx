// A delay step: a clock and the delay in ms; a click on the text edits it.
import { Box, Flex, Icon, Input, Text } from "@chakra-ui/react";
import { useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from "react";
import { committedDelay, delayCardValue } from "./steps";
import type { ActionCardProps } from "./KeyActionCard";
import { useRecording } from "./recording";

function ClockIcon() {
  return (
    <Icon viewBox="0 0 24 24" boxSize="16px" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round">
      <circle cx="12" cy="12" r="9" />
      <polyline points="12 7 12 12 15 14" />
    </Icon>
  );
}

export function DelayActionCard({ action, onChange }: ActionCardProps) {
  const recording = useRecording();
  const delay = typeof action.delay === "number" && Number.isFinite(action.delay) ? action.delay : 0;
  // A delay step just inserted from the menu holds 0 and opens for editing.
  const [editing, setEditing] = useState(() => delay === 0 && !recording);
  const [value, setValue] = useState(delay);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (editing) {
      field.current?.focus();
      field.current?.select();
    }
  }, [editing]);

  const startEditing = () => {
    if (recording) return;
    setValue(delay);
    setEditing(true);
  };
  const commit = () => {
    if (!editing) return;
    setEditing(false);
    onChange({ ...action, delay: committedDelay(value) });
  };

  return (
    <Flex
      data-testid="delay-card"
      data-editing={editing || undefined}
      align="center"
      gap="6px"
      minH="3.5rem"
      px="12px"
      bg="surface.panel"
      color="fg.panel"
      fontWeight={600}
      borderRadius="6px"
      border="2px solid"
      borderColor={editing ? "border.panel" : "transparent"}
    >
      <ClockIcon />
      {editing ? (
        <Flex align="center" gap="2px">
          <Input
            ref={field}
            data-testid="delay-card-input"
            variant="macroField"
            size="xs"
            w="3rem"
            px="4px"
            value={value === 0 ? "" : String(value)}
            onFocus={(event) => event.target.select()}
            onChange={(event: ChangeEvent<HTMLInputElement>) => setValue(delayCardValue(event.target.value))}
            onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
              if (event.key === "Enter") commit();
            }}
            onBlur={commit}
          />
          <Text as="span">ms</Text>
        </Flex>
      ) : (
        <Box as="span" data-testid="delay-card-text" cursor="pointer" onClick={startEditing} whiteSpace="nowrap">
          {delay}ms
        </Box>
      )}
    </Flex>
  );
}
