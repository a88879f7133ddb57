// Renaming and deleting a profile.
import {
  Button,
  FormControl,
  FormErrorMessage,
  FormLabel,
  Input,
  Modal,
  ModalBody,
  ModalCloseButton,
  ModalContent,
  ModalFooter,
  ModalHeader,
  ModalOverlay,
  Text,
} from "@chakra-ui/react";
import { useEffect, useState } from "react";
import { useProfiles } from "../../context/DeviceContext";
import {
  MAX_PROFILE_NAME_LENGTH,
  profileNameErrorText,
  validateProfileRename,
  type ProfileNameError,
} from "../../context/profileNames";
import { useAppTranslation } from "../../i18n/useAppTranslation";

/** The profile a dialog acts on: its index and stored name. */
export interface ProfileTarget {
  index: number;
  name: string;
}

export interface RenameProfileDialogProps {
  target: ProfileTarget | null;
  onClose(): void;
  /** Renames; false when it was not stored (the dialog then stays open). */
  onRename(index: number, name: string): boolean;
}

export function RenameProfileDialog({ target, onClose, onRename }: RenameProfileDialogProps) {
  const profile = useProfiles();
  const { t } = useAppTranslation();
  const [name, setName] = useState("");
  const [error, setError] = useState<ProfileNameError | null>(null);

  useEffect(() => {
    if (!target) return;
    setName(target.name);
    setError(null);
  }, [target]);

  const change = (text: string) => {
    setName(text);
    if (target) setError(validateProfileRename(text, profile.profiles, target.index));
  };

  const confirm = () => {
    if (!target || error || name === "") return;
    if (onRename(target.index, name)) onClose();
  };

  return (
    <Modal isOpen={target !== null} onClose={onClose} size="lg" isCentered>
      <ModalOverlay />
      <ModalContent bg="surface.page" color="fg.plain" textAlign="center" data-testid="profile-rename-dialog">
        <ModalHeader textAlign="left">{t("rename")}</ModalHeader>
        <ModalCloseButton />
        <ModalBody>
          <FormControl isInvalid={error !== null}>
            <FormLabel color="fg.plain">{t("enterConfigName")}</FormLabel>
            <Input
              variant="profileName"
              value={name}
              onChange={(event) => change(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter") confirm();
              }}
              placeholder={t("enterConfigName")}
              minLength={1}
              maxLength={MAX_PROFILE_NAME_LENGTH}
              autoFocus
              data-testid="profile-rename-name"
            />
            <FormErrorMessage color="danger.error" data-testid="profile-rename-error">
              {error ? profileNameErrorText(error, t) : null}
            </FormErrorMessage>
          </FormControl>
        </ModalBody>
        <ModalFooter justifyContent="center" gap="12px">
          <Button
            variant="primary"
            w="100px"
            isDisabled={error !== null || name === ""}
            onClick={confirm}
            data-testid="profile-rename-ok"
          >
            {t("ok")}
          </Button>
          <Button variant="outlineGrey" w="100px" onClick={onClose} data-testid="profile-rename-cancel">
            {t("cancel")}
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}

export interface DeleteProfileDialogProps {
  target: ProfileTarget | null;
  onClose(): void;
  onDelete(index: number): void;
}

export function DeleteProfileDialog({ target, onClose, onDelete }: DeleteProfileDialogProps) {
  const { t } = useAppTranslation();
  return (
    <Modal isOpen={target !== null} onClose={onClose} size="lg" isCentered>
      <ModalOverlay />
      <ModalContent bg="surface.page" color="fg.plain" textAlign="center" data-testid="profile-delete-dialog">
        <ModalHeader>{t("delConfigFile")}</ModalHeader>
        <ModalCloseButton />
        <ModalBody>
          <Text as="span" color="fg.plain">
            {t("sureDelPre")}
          </Text>
          <Text as="span" fontWeight="bold" fontSize="lg" color="fg.plain" data-testid="profile-delete-name">
            {target?.name ?? ""}
          </Text>
          <Text as="span" color="fg.plain">
            {t("sureDelAfter")}
          </Text>
        </ModalBody>
        <ModalFooter justifyContent="center" gap="12px">
          <Button
            w="100px"
            variant="destructiveStrong"
            onClick={() => {
              if (!target) return;
              onDelete(target.index);
              onClose();
            }}
            data-testid="profile-delete-ok"
          >
            {t("delete")}
          </Button>
          <Button variant="outlineGrey" w="100px" onClick={onClose} data-testid="profile-delete-cancel">
            {t("cancel")}
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
