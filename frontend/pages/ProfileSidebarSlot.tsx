// The device view's left column, where the profile sidebar goes.
import { Box } from "@chakra-ui/react";

/** Width of the profile column. */
export const PROFILE_COLUMN_WIDTH = "250px";

export function ProfileSidebarSlot() {
  return <Box as="aside" w={PROFILE_COLUMN_WIDTH} minW={PROFILE_COLUMN_WIDTH} h="100%" data-testid="profile-sidebar-slot" />;
}
