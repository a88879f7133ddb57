// The device page's left column: create and import above the list of profiles.
import { Flex } from "@chakra-ui/react";
import { useEffect } from "react";
import { useDeviceState, useProfiles } from "../../context/DeviceContext";
import { ProfileList } from "./ProfileList";
import { ProfileToolbar } from "./ProfileToolbar";

export const PROFILE_SIDEBAR_WIDTH = "250px";

export function ProfileSidebar() {
  const profile = useProfiles();
  const { deviceId } = useDeviceState("deviceId");
  const empty = profile.profiles.length === 0;

  useEffect(() => {
    if (empty && deviceId) profile.initProfiles(deviceId);
  }, [empty, deviceId, profile]);

  return (
    <Flex
      as="aside"
      direction="column"
      w={PROFILE_SIDEBAR_WIDTH}
      minW={PROFILE_SIDEBAR_WIDTH}
      h="calc(100vh - 116px)"
      minH="708px"
      ml="10px"
      data-testid="profile-sidebar"
    >
      <ProfileToolbar />
      <ProfileList />
    </Flex>
  );
}
