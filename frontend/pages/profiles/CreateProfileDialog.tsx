// Naming a new profile, a copy of the current one.
import {
  Button,
  Input,
  InputGroup,
  InputRightElement,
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
  validateProfileName,
  type ProfileNameError,
} from "../../context/profileNames";
import { useAppTranslation } from "../../i18n/useAppTranslation";

export interface CreateProfileDialogProps {
  isOpen: boolean;
  onClose(): void;
  /** Creates the profile; false when it was not stored (the dialog then stays open). */
  onCreate(name: string): boolean;
}

export function CreateProfileDialog({ isOpen, onClose, onCreate }: CreateProfileDialogProps) {
  const profile = useProfiles();
  const { t } = useAppTranslation();
  const [name, setName] = useState("");
  const [error, setError] = useState<ProfileNameError | null>(null);

  useEffect(() => {
    if (!isOpen) return;
    setName("");
    setError(null);
  }, [isOpen]);

  const change = (text: string) => {
    setName(text);
    setError(validateProfileName(text, profile.profiles));
  };

  const confirm = () => {
    const failed = validateProfileName(name, profile.profiles);
    setError(failed);
    if (failed) return;
    if (!onCreate(name)) return;
    setError(null);
    onClose();
  };

  return (
    <Modal isOpen={isOpen} onClose={onClose} isCentered>
      <ModalOverlay />
      <ModalContent minW="500px" h="260px" bg="surface.page" color="fg.plain" data-testid="profile-create-dialog">
        {/* The toolkit gives a header no flex basis: in a dialog of fixed height that dropped the 48 px to the title's line. */}
        <ModalHeader flex="none" h="48px" px="24px" py={0} display="flex" alignItems="center" fontSize="16px">
          {t("createConfigName")}
        </ModalHeader>
        <ModalCloseButton top="8px" data-testid="profile-create-close" />
        <ModalBody px="24px" pt="24px" pb={0} flex="1" minH={0}>
          <Text color="fg.plain" fontSize="14px" lineHeight="20px" mb="16px">
            {t("createConfigTip")}
          </Text>
          <InputGroup>
            <Input
              variant="profileName"
              value={name}
              onChange={(event) => change(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter") confirm();
              }}
              placeholder={t("enterConfigName")}
              maxLength={MAX_PROFILE_NAME_LENGTH}
              fontSize="14px"
              h="40px"
              pr="45px"
              _placeholder={{ color: "fg.disabled" }}
              isInvalid={error !== null}
              autoFocus
              data-testid="profile-create-name"
            />
            <InputRightElement h="40px" w="45px">
              <Text fontSize="14px" color={error ? "danger.error" : "fg.subtle"} data-testid="profile-create-count">
                {name.length}/{MAX_PROFILE_NAME_LENGTH}
              </Text>
            </InputRightElement>
          </InputGroup>
          <Text fontSize="12px" lineHeight="16px" color="danger.error" minH="16px" mt="4px" data-testid="profile-create-error">
            {error ? profileNameErrorText(error, t) : ""}
          </Text>
        </ModalBody>
        <ModalFooter justifyContent="center" gap="12px" px="24px" pt={0} pb="24px" flexShrink={0}>
          <Button
            variant="primary"
            w="120px"
            h="40px"
            fontSize="16px"
            onClick={confirm}
            data-testid="profile-create-ok"
          >
            {t("ok")}
          </Button>
          <Button
            variant="outlineGreyMenu"
            w="120px"
            h="40px"
            fontSize="16px"
            onClick={onClose}
            data-testid="profile-create-cancel"
          >
            {t("cancel")}
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
