// The plus button that inserts a step: a mouse button, a key, a delay, or a
// mouse move entered in the move dialog.
import { Button, Icon, IconButton, Popover, PopoverContent, PopoverTrigger, Portal, useDisclosure } from "@chakra-ui/react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { MouseMoveDialog } from "./MouseMoveDialog";
import { newMoveStep, type InsertRequest } from "./steps";

export interface InsertActionMenuProps {
  onInsert(request: InsertRequest): void;
  /** Told when the menu or its dialog opens and closes, so that its row keeps it shown meanwhile. */
  onOpenChange?(open: boolean): void;
  isDisabled?: boolean;
  "data-testid"?: string;
}

function PlusIcon({ open }: { open: boolean }) {
  return (
    <Icon
      viewBox="0 0 24 24"
      boxSize="14px"
      color={open ? "highlight.base" : "fg.panel"}
      transform={open ? "rotate(45deg)" : "none"}
      transition="transform 150ms, color 150ms"
    >
      <path d="M12 4v16M4 12h16" stroke="currentColor" strokeWidth={2.5} strokeLinecap="round" fill="none" />
    </Icon>
  );
}

export function InsertActionMenu({ onInsert, onOpenChange, isDisabled, ...rest }: InsertActionMenuProps) {
  const { t } = useAppTranslation();
  const menu = useDisclosure({ onOpen: () => onOpenChange?.(true), onClose: () => onOpenChange?.(false) });
  const dialog = useDisclosure({ onOpen: () => onOpenChange?.(true), onClose: () => onOpenChange?.(false) });

  // The focus is not handed back to the plus button: a step just inserted may take it (a key or delay to enter).
  const pick = (request: InsertRequest) => {
    menu.onClose();
    onInsert(request);
  };

  return (
    <>
      <Popover isOpen={menu.isOpen} onOpen={menu.onOpen} onClose={menu.onClose} placement="bottom-start" returnFocusOnClose={false} isLazy>
        <PopoverTrigger>
          <IconButton
            data-testid={rest["data-testid"] ?? "insert-menu"}
            aria-label="+"
            aria-haspopup="menu"
            aria-expanded={menu.isOpen}
            icon={<PlusIcon open={menu.isOpen} />}
            size="xs"
            minW="22px"
            h="22px"
            variant="panelOutline"
            borderRadius="6px"
            isDisabled={isDisabled}
          />
        </PopoverTrigger>
        <Portal>
          <PopoverContent data-testid="insert-menu-list" role="menu" zIndex={1500} bg="surface.panel" borderColor="border.panel" w="13rem" py="4px" overflow="hidden">
            <Button role="menuitem" variant="menuItem" onClick={() => pick({ type: "mouse" })}>
              {t("insertMacroMouse")}
            </Button>
            <Button role="menuitem" variant="menuItem" onClick={() => pick({ type: "keyboard" })}>
              {t("insertMacroKeyboard")}
            </Button>
            <Button role="menuitem" variant="menuItem" onClick={() => pick({ type: "time" })}>
              {t("insertMacroDelay")}
            </Button>
            <Button
              role="menuitem"
              variant="menuItem"
              onClick={() => {
                menu.onClose();
                dialog.onOpen();
              }}
            >
              {t("insertMouseMove")}
            </Button>
          </PopoverContent>
        </Portal>
      </Popover>
      <MouseMoveDialog
        isOpen={dialog.isOpen}
        onClose={dialog.onClose}
        onConfirm={(webCode, delay) => onInsert(newMoveStep(webCode, delay))}
      />
    </>
  );
}
