import { Box, Text } from "@chakra-ui/react";
import type { ReactNode } from "react";

export interface SettingCardProps {
  title: ReactNode;
  description: ReactNode;
  children?: ReactNode;
}

const FONT = '"Microsoft YaHei", sans-serif';

/** One setting: a title, a line on what it does, then its control. */
export function SettingCard({ title, description, children }: SettingCardProps) {
  return (
    <Box bg="accent.base" border="none" p="24px" borderRadius="12px" data-testid="setting-card">
      <Text color="fg.panel" fontFamily={FONT} fontSize="14px" fontWeight={700} mb="4px">
        {title}
      </Text>
      <Text color="fg.plain" opacity={0.8} fontFamily={FONT} fontSize="13px" fontWeight={400} mb="20px">
        {description}
      </Text>
      {children}
    </Box>
  );
}
