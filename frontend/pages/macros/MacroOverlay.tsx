// The pieces both macro overlays share: the frame over the page below the
// title bar with its header bar, the Reset popover and the Exit question.
import {
  Box,
  Button,
  Flex,
  Modal,
  ModalBody,
  ModalCloseButton,
  ModalContent,
  ModalFooter,
  ModalHeader,
  ModalOverlay,
  Popover,
  PopoverArrow,
  PopoverBody,
  PopoverContent,
  PopoverFooter,
  PopoverTrigger,
  Portal,
  Text,
  useDisclosure,
} from "@chakra-ui/react";
import { isEqual } from "lodash-es";
import { useRef, useState, type ReactNode } from "react";
import type { Macro } from "../../model/types";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { colorVar } from "../../app/theme";

/** Height of the frame's title bar, which the overlays leave uncovered. */
export const TITLE_BAR_HEIGHT = "60px";

export function MacroOverlayFrame({ header, actions, children, testId }: { header: ReactNode; actions: ReactNode; children: ReactNode; testId: string }) {
  return (
    <Box
      data-testid={testId}
      position="fixed"
      top={TITLE_BAR_HEIGHT}
      left={0}
      right={0}
      bottom={0}
      zIndex={1200}
      bg="accent.base"
      color="fg.panel"
      overflowY="auto"
    >
      <Flex mx="40px" my="1rem" pb="1rem" align="center" justify="space-between" borderBottom={`1px solid ${colorVar("border.panel")}`} minH="44px">
        <Box>{header}</Box>
        <Flex gap="12px" align="center">
          {actions}
        </Flex>
      </Flex>
      {children}
    </Box>
  );
}

/** Reset with its question: the popover's Reset calls `onReset`. */
export function ResetButton({ onReset, isDisabled, visibility }: { onReset(): void; isDisabled?: boolean; visibility?: "visible" | "hidden" }) {
  const { t } = useAppTranslation();
  const popover = useDisclosure();
  return (
    <Popover isOpen={popover.isOpen} onOpen={popover.onOpen} onClose={popover.onClose} placement="bottom-end">
      <PopoverTrigger>
        <Button data-testid="macro-reset" variant="editorHeader" isDisabled={isDisabled} visibility={visibility}>
          {t("reset")}
        </Button>
      </PopoverTrigger>
      <Portal>
        <PopoverContent data-testid="macro-reset-popover" bg="surface.page" color="fg.panel" borderColor="border.faint" zIndex={1500} w="300px">
          <PopoverArrow bg="surface.page" />
          <PopoverBody>
            <Text>{t("resetMarco")}</Text>
          </PopoverBody>
          <PopoverFooter display="flex" justifyContent="flex-end" gap="8px" borderTop="none">
            <Button data-testid="macro-reset-cancel" size="sm" variant="outlineNavy" onClick={popover.onClose}>
              {t("cancel")}
            </Button>
            <Button
              data-testid="macro-reset-confirm"
              size="sm"
              variant="danger"
              onClick={() => {
                popover.onClose();
                onReset();
              }}
            >
              {t("reset")}
            </Button>
          </PopoverFooter>
        </PopoverContent>
      </Portal>
    </Popover>
  );
}

/**
 * Exit of a macro overlay, the same in both: it closes at once when nothing
 * would be lost (the macro is as last saved, or as the overlay opened with it
 * when nothing was saved yet) and asks first otherwise, also after a save.
 * `current` is the overlay's macro as it stands; `saved` tells what a Save
 * handed over.
 */
export function useOverlayExit(current: Macro, onClose: () => void) {
  // What leaving keeps: the opening state, then each saved macro.
  const kept = useRef(current);
  const [asking, setAsking] = useState(false);
  return {
    asking,
    exit: () => (isEqual(current, kept.current) ? onClose() : setAsking(true)),
    saved: (macro: Macro) => {
      kept.current = macro;
    },
    stopAsking: () => setAsking(false),
  };
}

/** The question before leaving an overlay with something unsaved. */
export function ExitDialog({
  isOpen,
  size = "sm",
  onSaveExit,
  onDirectExit,
  onCancel,
}: {
  isOpen: boolean;
  size?: "sm" | "lg";
  onSaveExit(): void;
  onDirectExit(): void;
  onCancel(): void;
}) {
  const { t } = useAppTranslation();
  return (
    <Modal isOpen={isOpen} onClose={onCancel} isCentered size={size}>
      <ModalOverlay />
      <ModalContent data-testid="macro-exit-dialog" bg="accent.base" color="fg.panel">
        <ModalHeader>{t("tips")}</ModalHeader>
        <ModalCloseButton data-testid="macro-exit-close" />
        <ModalBody>
          <Text>{t("isSave")}</Text>
        </ModalBody>
        <ModalFooter gap="8px">
          <Button data-testid="macro-exit-cancel" variant="outlineNavy" onClick={onCancel}>
            {t("cancel")}
          </Button>
          <Button data-testid="macro-exit-direct" variant="editorHeader" onClick={onDirectExit}>
            {t("directExit")}
          </Button>
          <Button data-testid="macro-exit-save" variant="inverse" onClick={onSaveExit}>
            {t("saveExit")}
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
