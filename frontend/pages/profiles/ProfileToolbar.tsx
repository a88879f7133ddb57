// Create a profile from the current one, or import a profile file.
import { Button, Flex } from "@chakra-ui/react";
import { useRef, useState, type ChangeEvent } from "react";
import { useProfiles } from "../../context/DeviceContext";
import { PROFILE_LIMITS } from "../../context/profileNames";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { ImportIcon, PlusIcon } from "../common/icons";
import { CreateProfileDialog } from "./CreateProfileDialog";
import { useProfileActions } from "./useProfileActions";


/** What the two buttons share. */
const TOOLBAR_BUTTON = { w: "96px", h: "40px", fontSize: "14px", borderRadius: "8px" } as const;

export function ProfileToolbar() {
  const profile = useProfiles();
  const { t } = useAppTranslation();
  const actions = useProfileActions();
  const [creating, setCreating] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const full = profile.profiles.length >= PROFILE_LIMITS.maxProfiles;

  const onFileChosen = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Choosing the same file again starts a new import.
    event.target.value = "";
    if (!file) return;
    void actions.importFile(file);
  };

  return (
    <Flex justify="space-between" align="center" px="24px" py="14px" data-testid="profile-toolbar">
      <Button
        variant="primaryLit"
        {...TOOLBAR_BUTTON}
        leftIcon={<PlusIcon boxSize="14px" />}
        isDisabled={full}
        onClick={() => setCreating(true)}
        data-testid="profile-create"
      >
        {t("createConfig")}
      </Button>
      <Button
        {...TOOLBAR_BUTTON}
        variant="accentOutline"
        leftIcon={<ImportIcon boxSize="16px" />}
        isDisabled={full}
        onClick={() => input.current?.click()}
        data-testid="profile-import"
      >
        {t("import")}
      </Button>
      <input
        ref={input}
        id="import-file"
        type="file"
        accept=".json"
        hidden
        onChange={onFileChosen}
        data-testid="profile-import-input"
      />
      <CreateProfileDialog isOpen={creating} onClose={() => setCreating(false)} onCreate={actions.create} />
    </Flex>
  );
}
