// The connection mode of the connected mouse: its picture and its name.
import { HStack, Image, Text } from "@chakra-ui/react";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { asset } from "./assets";
import { connectModeBadge } from "./connectModeBadges";

export function ConnectionModeBadge({ mode }: { mode: string }) {
  const { t } = useAppTranslation();
  const badge = connectModeBadge(mode);
  return (
    <HStack spacing={2} data-testid="connection-badge">
      <Image src={asset(badge.image)} alt={badge.alt} boxSize="24px" filter="invert(1)" />
      <Text as="span" fontSize="sm" fontWeight="medium" color="fg.plain">
        {t(badge.labelKey)}
      </Text>
    </HStack>
  );
}
