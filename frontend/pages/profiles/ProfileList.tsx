// The profiles, one row each: a click on a name switches to it; the row's menu
// renames, exports and deletes.
import { Box, Flex, Text, VStack } from "@chakra-ui/react";
import { useEffect, useRef, useState } from "react";
import { useProfiles } from "../../context/DeviceContext";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { DeleteProfileDialog, RenameProfileDialog, type ProfileTarget } from "./ProfileDialogs";
import { ProfileMenu } from "./ProfileMenu";
import { useProfileActions, useShownProfileName } from "./useProfileActions";

export function ProfileList() {
  const profile = useProfiles();
  const { t } = useAppTranslation();
  const actions = useProfileActions();
  const shownName = useShownProfileName();
  const [switching, setSwitching] = useState(false);
  const switchingNow = useRef(false);
  const [renaming, setRenaming] = useState<ProfileTarget | null>(null);
  const [deleting, setDeleting] = useState<ProfileTarget | null>(null);
  const [openMenu, setOpenMenu] = useState<number | null>(null);

  // Once the list is there, and at every language application after: translated
  // onboard names become the onboard name again.
  const loaded = profile.profiles.length > 0;
  useEffect(() => {
    if (loaded) actions.restoreOnboardNames();
  }, [actions, t, loaded]);

  const switchTo = (index: number) => {
    if (switchingNow.current || profile.profiles[index]?.active) return;
    switchingNow.current = true;
    setSwitching(true);
    actions
      .switchProfile(index)
      .catch((error: unknown) => console.error("Switching the profile failed:", error))
      .finally(() => {
        switchingNow.current = false;
        setSwitching(false);
      });
  };

  const askDelete = (index: number) => {
    const target = profile.profiles[index];
    if (!target) return;
    if (target.active) {
      actions.remove(index);
      return;
    }
    setDeleting({ index, name: target.name });
  };

  return (
    <VStack spacing="4px" align="stretch" overflowY="auto" flex="1" minH={0} data-testid="profile-list">
      {profile.profiles.map((entry, index) => {
        const active = entry.active;
        return (
          <Flex
            key={index}
            align="center"
            h="64px"
            px="24px"
            borderRadius="20px"
            bg={active ? "accent.base" : "transparent"}
            color={active ? "fg.panel" : "fg.plain"}
            fontWeight={active ? "bold" : "normal"}
            data-testid={`profile-row-${index}`}
            data-active={active}
          >
            <Flex flex="1" minW={0} align="center" gap="8px">
              {/* One line across the free width, cut only when it does not fit: a line clamp would
                  let the bold name of the active row wrap first and then cut it after its first word. */}
              <Text
                flex="1"
                minW={0}
                fontSize="14px"
                whiteSpace="nowrap"
                overflow="hidden"
                textOverflow="ellipsis"
                cursor="pointer"
                color="inherit"
                opacity={switching ? 0.5 : 1}
                onClick={() => switchTo(index)}
                title={shownName(entry.name)}
                data-testid={`profile-name-${index}`}
              >
                {shownName(entry.name)}
              </Text>
              {switching && (
                <Box as="span" fontSize="12px" flexShrink={0} data-testid={`profile-loading-${index}`}>
                  loading...
                </Box>
              )}
            </Flex>
            <ProfileMenu
              index={index}
              isOpen={openMenu === index}
              onOpenChange={(open) => setOpenMenu((current) => (open ? index : current === index ? null : current))}
              fixed={index === 0}
              onRename={() => setRenaming({ index, name: entry.name })}
              onExport={() => void actions.exportProfile(index)}
              onDelete={() => askDelete(index)}
            />
          </Flex>
        );
      })}
      <RenameProfileDialog target={renaming} onClose={() => setRenaming(null)} onRename={actions.rename} />
      <DeleteProfileDialog target={deleting} onClose={() => setDeleting(null)} onDelete={actions.remove} />
    </VStack>
  );
}
