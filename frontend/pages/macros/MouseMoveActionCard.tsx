// A mouse-move step: its signed X and Y; a click opens the move dialog.
import { Box, Text } from "@chakra-ui/react";
import type { KeyboardEvent } from "react";
import { useDisclosure } from "@chakra-ui/react";
import type { ActionCardProps } from "./KeyActionCard";
import { MouseMoveDialog } from "./MouseMoveDialog";
import { useRecording } from "./recording";
import { DEFAULT_MOVE_TEXT, shownMove } from "./steps";
import { colorVar } from "../../app/theme";

function AxisLine({ axis, value }: { axis: string; value: number }) {
  return (
    <Box display="flex" alignItems="baseline" gap="6px" lineHeight="1.2">
      <Text as="span" fontSize="12px" textTransform="uppercase" color="fg.caption">
        {axis}
      </Text>
      <Text as="span" data-testid={`move-card-${axis.toLowerCase()}`} sx={{ fontVariantNumeric: "tabular-nums" }} fontWeight={600}>
        {value}
      </Text>
    </Box>
  );
}

export function MouseMoveActionCard({ action, onChange }: ActionCardProps) {
  const recording = useRecording();
  const dialog = useDisclosure();
  const move = shownMove(action.webCode);
  const text = typeof action.webCode === "string" && action.webCode !== "" ? action.webCode : DEFAULT_MOVE_TEXT;
  const open = () => {
    if (!recording) dialog.onOpen();
  };

  return (
    <>
      {/* Button-like, not a button element: a press on a step card, any part of it, is recorded. */}
      <Box
        data-testid="move-card"
        role="button"
        tabIndex={0}
        minH="3.5rem"
        px="12px"
        display="flex"
        flexDirection="column"
        alignItems="flex-start"
        justifyContent="center"
        bg="surface.panel"
        color="fg.panel"
        border={`1px solid ${colorVar("border.panel")}`}
        borderRadius="6px"
        fontWeight={400}
        cursor="pointer"
        userSelect="none"
        transition="background 200ms"
        _hover={{ bg: "surface.panelHover" }}
        _active={{ bg: "surface.panelHover" }}
        _focusVisible={{ outline: "none", boxShadow: "outline" }}
        onClick={open}
        onKeyDown={(event: KeyboardEvent) => {
          if (event.key !== "Enter" && event.key !== " ") return;
          event.preventDefault();
          open();
        }}
      >
        <AxisLine axis="X" value={move.x} />
        <Box h="1px" w="100%" bg="border.rule" my="2px" />
        <AxisLine axis="Y" value={move.y} />
      </Box>
      <MouseMoveDialog
        isOpen={dialog.isOpen}
        onClose={dialog.onClose}
        initialWebCode={text}
        initialDelay={action.delay}
        onConfirm={(webCode, delay) => onChange({ ...action, webCode, delay })}
      />
    </>
  );
}
