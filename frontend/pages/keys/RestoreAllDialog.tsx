// Asks before every button goes back to its factory action.
import {
  AlertDialog,
  AlertDialogBody,
  AlertDialogContent,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogOverlay,
  Button,
  Flex,
  Image,
  ModalCloseButton,
  Text,
} from "@chakra-ui/react";
import { useRef } from "react";
import { getBasePath } from "../../app/env";
import { useAppTranslation } from "../../i18n/useAppTranslation";

export interface RestoreAllDialogProps {
  isOpen: boolean;
  onClose(): void;
  onConfirm(): void;
}

export function RestoreAllDialog({ isOpen, onClose, onConfirm }: RestoreAllDialogProps) {
  const { t } = useAppTranslation();
  const cancelRef = useRef<HTMLButtonElement>(null);
  return (
    <AlertDialog isOpen={isOpen} leastDestructiveRef={cancelRef} onClose={onClose} isCentered>
      <AlertDialogOverlay />
      <AlertDialogContent data-testid="restore-all-dialog" maxW="400px" maxH="300px" bg="accent.base" color="fg.panel">
        <AlertDialogHeader flex="none" h="48px" px="24px" py={0} display="flex" alignItems="center" fontSize="16px">
          {t("tips")}
        </AlertDialogHeader>
        <ModalCloseButton color="fg.panel" top="8px" />
        <AlertDialogBody>
          <Flex direction="column" align="center" gap="12px">
            <Image src={getBasePath() + "svgs/icon_error.svg"} alt="" w="40px" h="40px" />
            <Text textAlign="center">{t("restAllDefaultComfirm")}</Text>
          </Flex>
        </AlertDialogBody>
        <AlertDialogFooter gap="12px">
          <Button
            data-testid="restore-all-confirm"
            w="80px"
            h="40px"
            variant="caution"
            onClick={onConfirm}
          >
            {t("reset")}
          </Button>
          <Button
            ref={cancelRef}
            data-testid="restore-all-cancel"
            w="80px"
            h="40px"
            variant="outlineNavySection"
            onClick={onClose}
          >
            {t("cancel")}
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
