// The user's macros on the macro tab: a click binds the row's macro to the
// selected button, a drag carries it to a button box, the icons edit and delete.
import { Box, Flex, IconButton, Text } from "@chakra-ui/react";
import { useState, type DragEvent, type MouseEvent } from "react";
import { EditIcon, TrashIcon } from "../common/icons";
import { KEY_DRAG_TYPE } from "../keys/keyAssignment";
import { MacroEditor } from "./MacroEditor";
import { macroDragPayload, visibleRows } from "./macroListOps";
import type { MacroActions } from "./useMacroActions";

export interface MacroListProps {
  /** The panel's search text. */
  keyword: string;
  actions: MacroActions;
  /** A list operation is under way: rows take no clicks until it has ended. */
  busy?: boolean;
  /** Runs one list operation at a time. */
  run(operation: () => Promise<unknown>): void;
}

const iconStyle = { variant: "icon", minW: "20px", h: "20px" } as const;

export function MacroList({ keyword, actions, busy = false, run }: MacroListProps) {
  // The macro being edited, by its position in the whole list.
  const [editing, setEditing] = useState<number | null>(null);
  const rows = visibleRows(actions.userMacros, keyword);
  const edited = editing === null ? undefined : actions.userMacros.find((row) => row.position === editing)?.macro;

  const stop = (event: MouseEvent) => event.stopPropagation();

  return (
    <Box data-testid="macro-list" h="calc(100vh - 400px)" overflowY="auto">
      {rows.map(({ macro, position }) => (
        <Flex
          key={position}
          data-testid="macro-row"
          data-position={position}
          data-active={macro.active === true || undefined}
          aria-disabled={busy || undefined}
          draggable
          onDragStart={(event: DragEvent<HTMLElement>) => {
            event.dataTransfer.setData(KEY_DRAG_TYPE, macroDragPayload(macro, position));
            event.dataTransfer.effectAllowed = "copy";
          }}
          onClick={() => {
            if (!busy) run(() => actions.assignMacroToKey(position));
          }}
          align="center"
          justify="space-between"
          gap="8px"
          p="8px"
          mb="0.25rem"
          fontSize="13px"
          color="fg.panel"
          borderRadius="8px"
          cursor={busy ? "progress" : "pointer"}
          bg={macro.active ? "accent.marked" : "transparent"}
          _hover={macro.active ? undefined : { bg: "accent.rowHover" }}
        >
          <Text data-testid="macro-row-name" w="13rem" whiteSpace="pre" overflow="hidden" textOverflow="ellipsis">
            {macro.name}
          </Text>
          <Flex gap="8px" onClick={stop}>
            <IconButton
              aria-label="edit"
              data-testid="macro-row-edit"
              icon={<EditIcon boxSize="20px" />}
              {...iconStyle}
              isDisabled={busy}
              onClick={() => setEditing(position)}
            />
            <IconButton
              aria-label="delete"
              data-testid="macro-row-delete"
              icon={<TrashIcon boxSize="20px" />}
              {...iconStyle}
              isDisabled={busy}
              onClick={() => run(() => actions.removeMacroAndRestoreKeys(position))}
            />
          </Flex>
        </Flex>
      ))}
      {edited && editing !== null ? (
        <MacroEditor
          key={editing}
          macro={edited}
          isOpen
          acceptName={actions.acceptName}
          onChange={(macro) => actions.applyMacroEdit(editing, macro)}
          onClose={() => setEditing(null)}
        />
      ) : null}
    </Box>
  );
}
