// A profile row's three-dot menu, open while the pointer is over its button or the menu.
import { Box, IconButton, VStack } from "@chakra-ui/react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { MoreIcon } from "../common/icons";
import { colorVar, SHADOWS } from "../../app/theme";


export interface ProfileMenuProps {
  index: number;
  isOpen: boolean;
  onOpenChange(open: boolean): void;
  /** Rename and Delete are offered only where the profile may be renamed and deleted. */
  fixed: boolean;
  onRename(): void;
  onExport(): void;
  onDelete(): void;
}

function MenuItem({ label, disabled, onPick, testId }: { label: string; disabled: boolean; onPick(): void; testId: string }) {
  return (
    <Box
      as="button"
      type="button"
      w="100%"
      textAlign="left"
      px="12px"
      py="6px"
      fontSize="12px"
      color="fg.plain"
      opacity={disabled ? 0.4 : 1}
      cursor={disabled ? "not-allowed" : "pointer"}
      _hover={disabled ? undefined : { bg: "surface.menuHover" }}
      aria-disabled={disabled}
      onClick={() => {
        if (!disabled) onPick();
      }}
      data-testid={testId}
    >
      {label}
    </Box>
  );
}

export function ProfileMenu({ index, isOpen, onOpenChange, fixed, onRename, onExport, onDelete }: ProfileMenuProps) {
  const { t } = useAppTranslation();
  const pick = (action: () => void) => () => {
    onOpenChange(false);
    action();
  };
  return (
    <Box position="relative" onMouseEnter={() => onOpenChange(true)} onMouseLeave={() => onOpenChange(false)}>
      <IconButton
        aria-label="menu"
        icon={<MoreIcon boxSize="16px" />}
        variant="ghostPlain"
        size="sm"
        // No wider than its dots: the row's name takes the rest.
        minW="20px"
        w="20px"
        onClick={() => onOpenChange(!isOpen)}
        data-testid={`profile-menu-button-${index}`}
      />
      {isOpen && (
        <VStack
          role="menu"
          spacing={0}
          position="absolute"
          top="100%"
          left={0}
          minW="120px"
          transform="translate(-67%, -15px)"
          mt="6px"
          py="4px"
          bg="surface.menu"
          color="fg.plain"
          borderRadius="6px"
          boxShadow={SHADOWS.menu}
          zIndex={10}
          data-testid={`profile-menu-${index}`}
          _before={{
            content: '""',
            position: "absolute",
            top: "-6px",
            right: "10px",
            borderLeft: "6px solid transparent",
            borderRight: "6px solid transparent",
            borderBottom: `6px solid ${colorVar("surface.menu")}`,
          }}
        >
          <MenuItem label={t("rename")} disabled={fixed} onPick={pick(onRename)} testId={`profile-rename-${index}`} />
          <MenuItem label={t("export")} disabled={false} onPick={pick(onExport)} testId={`profile-export-${index}`} />
          <MenuItem label={t("delete")} disabled={fixed} onPick={pick(onDelete)} testId={`profile-delete-${index}`} />
        </VStack>
      )}
    </Box>
  );
}
