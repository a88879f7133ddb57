// One step of the list: its card, and while the pointer is over it the two
// insert menus (before, after) and the remove button.
import { Box, Icon, IconButton } from "@chakra-ui/react";
import { isEqual } from "lodash-es";
import { memo, useState, type ReactNode } from "react";
import type { MacroAction } from "../../model/types";
import { DelayActionCard } from "./DelayActionCard";
import { InsertActionMenu } from "./InsertActionMenu";
import { KeyActionCard } from "./KeyActionCard";
import { MouseButtonActionCard } from "./MouseButtonActionCard";
import { MouseMoveActionCard } from "./MouseMoveActionCard";
import { useRecording } from "./recording";
import { StepKind, type InsertRequest } from "./steps";

export interface MacroActionRowProps {
  index: number;
  action: MacroAction;
  actions: readonly MacroAction[];
  hoverAction: number;
  setHoverAction(index: number): void;
  insertAction(request: InsertRequest, index: number): void;
  removeAction(index: number): void;
  changeAction(step: MacroAction, index: number): void;
  onChange(steps: MacroAction[]): void;
}

function cardOf(action: MacroAction, onChange: (step: MacroAction) => void): ReactNode {
  switch (action.type) {
    case StepKind.KEY:
      return <KeyActionCard action={action} onChange={onChange} />;
    case StepKind.DELAY:
      return <DelayActionCard action={action} onChange={onChange} />;
    case StepKind.MOUSE_BUTTON:
      return <MouseButtonActionCard action={action} onChange={onChange} />;
    case StepKind.MOUSE_MOVE:
      return <MouseMoveActionCard action={action} onChange={onChange} />;
    default:
      return null;
  }
}

function RemoveIcon() {
  return (
    <Icon viewBox="0 0 24 24" boxSize="10px" fill="none" stroke="fg.onDark" strokeWidth={3} strokeLinecap="round">
      <path d="M6 6l12 12M18 6L6 18" />
    </Icon>
  );
}

function Row({ index, action, hoverAction, setHoverAction, insertAction, removeAction, changeAction }: MacroActionRowProps) {
  const recording = useRecording();
  // A menu or dialog opened from this row keeps its controls in place while the pointer is elsewhere.
  const [openCount, setOpenCount] = useState(0);
  const onOpenChange = (open: boolean) => setOpenCount((n) => Math.max(0, n + (open ? 1 : -1)));
  const shown = hoverAction === index || openCount > 0;
  const controls = { visibility: shown ? "visible" : "hidden" } as const;

  return (
    <Box
      data-testid="macro-step"
      data-index={index}
      data-step-type={action.type}
      data-step-id={String(action.id)}
      position="relative"
      onMouseEnter={() => setHoverAction(index)}
      onMouseLeave={() => setHoverAction(-1)}
    >
      {cardOf(action, (step) => changeAction(step, index))}
      <Box position="absolute" left="-14px" top="14px" zIndex={2} {...controls}>
        <InsertActionMenu
          data-testid="insert-before"
          onInsert={(request) => insertAction(request, index)}
          onOpenChange={onOpenChange}
          isDisabled={recording}
        />
      </Box>
      <Box position="absolute" right="-14px" top="14px" zIndex={2} {...controls}>
        <InsertActionMenu
          data-testid="insert-after"
          onInsert={(request) => insertAction(request, index + 1)}
          onOpenChange={onOpenChange}
          isDisabled={recording}
        />
      </Box>
      <IconButton
        aria-label="remove"
        data-testid="remove-step"
        icon={<RemoveIcon />}
        position="absolute"
        top="-0.5rem"
        right="-0.5rem"
        zIndex={3}
        minW="20px"
        w="20px"
        h="20px"
        borderRadius="50%"
        variant="destructive"
        onClick={() => removeAction(index)}
        {...controls}
      />
    </Box>
  );
}

/** Redrawn only when its index, its own step, or whether it is the hovered row changes. */
export const MacroActionRow = memo(Row, (before, after) => {
  if (before.index !== after.index) return false;
  if ((before.hoverAction === before.index) !== (after.hoverAction === after.index)) return false;
  const a = before.action;
  const b = after.action;
  if (a === b) return true;
  if (a.id !== b.id || a.type !== b.type || a.action !== b.action || a.webCode !== b.webCode || a.delay !== b.delay) return false;
  return isEqual(a, b);
});
