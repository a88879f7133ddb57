// One entry row of the Instruction list: the action's name and its key combination.
import { Flex, Text } from "@chakra-ui/react";
import type { KeyEntry } from "../../device/keyCatalog";
import { useAppTranslation } from "../../i18n/useAppTranslation";

export interface CommandKeyRowProps {
  keycode: KeyEntry;
  isSelected?: boolean;
  onClick?: () => void;
}

export function CommandKeyRow({ keycode, isSelected = false, onClick }: CommandKeyRowProps) {
  const { t } = useAppTranslation();
  return (
    <Flex align="center" gap="24px" color="fg.panel" onClick={onClick} data-selected={isSelected || undefined}>
      <Text as="span" w="120px" flexShrink={0} fontSize="13px" fontWeight={500}>
        {t(keycode.name)}
      </Text>
      {keycode.desc ? (
        <Text as="span" fontSize="12px">
          {t(keycode.desc)}
        </Text>
      ) : null}
    </Flex>
  );
}
