// Asks before a firmware update and shows its progress. While the update runs
// it has no button and cannot be closed.

import {
  AlertDialog,
  AlertDialogBody,
  AlertDialogContent,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogOverlay,
  Button,
  Progress,
  Text,
} from "@chakra-ui/react";
import { useRef } from "react";
import type { UpdateProgress } from "../../firmware/FirmwareUpdater";

/**
 * Whether the dialog shows two progress records alike: the same message, the
 * same whole percent on the bar, the same status. The write reports a new
 * fraction of a percent for every packet, some three thousand in a run; a
 * record that changes nothing on screen need not draw the page again.
 */
export function sameProgressShown(a: UpdateProgress, b: UpdateProgress): boolean {
  return a.message === b.message && a.status === b.status && Math.trunc(a.percent) === Math.trunc(b.percent);
}

export interface FirmwareUpdateDialogProps {
  isOpen: boolean;
  onClose(): void;
  onConfirm(): void;
  isUpdating: boolean;
  updateProgress: UpdateProgress;
  title: string;
  confirmText: string;
  cancelText: string;
  description: string;
  /** A line above the question that the user should read before confirming, if any. */
  note?: string | null;
}

export function FirmwareUpdateDialog({
  isOpen,
  onClose,
  onConfirm,
  isUpdating,
  updateProgress,
  title,
  confirmText,
  cancelText,
  description,
  note = null,
}: FirmwareUpdateDialogProps) {
  const confirmRef = useRef<HTMLButtonElement>(null);
  const close = () => {
    if (!isUpdating) onClose();
  };
  return (
    <AlertDialog
      isOpen={isOpen}
      leastDestructiveRef={confirmRef}
      onClose={close}
      isCentered
      closeOnOverlayClick={!isUpdating}
      closeOnEsc={!isUpdating}
    >
      <AlertDialogOverlay />
      <AlertDialogContent data-testid="firmware-update-dialog" maxW="500px" bg="surface.page" border="none" color="fg.onAccent">
        <AlertDialogHeader fontSize="lg" fontWeight="bold" textAlign="center" color="fg.onAccent">
          {title}
        </AlertDialogHeader>
        <AlertDialogBody textAlign="center" color="fg.onAccent">
          {note ? (
            <Text fontSize="sm" fontWeight="bold" mb={3} data-testid="firmware-update-note">
              {note}
            </Text>
          ) : null}
          <Text>{description}</Text>
          {isUpdating ? (
            <>
              <Text fontSize="sm" mt={4} mb={2} data-testid="firmware-update-message">
                {updateProgress.message}
              </Text>
              <Progress
                data-testid="firmware-update-progress"
                value={Math.trunc(updateProgress.percent)}
                size="lg"
                hasStripe
                colorScheme="blue"
                borderRadius="4px"
              />
            </>
          ) : null}
        </AlertDialogBody>
        <AlertDialogFooter justifyContent="center" gap="12px" minH="24px">
          {isUpdating ? null : (
            <>
              <Button variant="accentVivid" onClick={onClose} data-testid="firmware-update-cancel">
                {cancelText}
              </Button>
              <Button
                ref={confirmRef}
                variant="accentVivid"
                onClick={onConfirm}
                data-testid="firmware-update-confirm"
              >
                {confirmText}
              </Button>
            </>
          )}
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
