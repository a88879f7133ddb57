// The device view: header, profile sidebar and the four pages.
import { Box, Flex } from "@chakra-ui/react";
import { memo } from "react";
import { asset } from "./assets";
import { MainHeader } from "./MainHeader";
import { MouseTabs } from "./MouseTabs";
import { ProfileSidebarSlot } from "./ProfileSidebarSlot";

// Its parts read the context themselves: the view renders once, not on each change of the shell's fields.
export const DeviceView = memo(function DeviceView() {
  return (
    <Flex
      direction="column"
      h="100%"
      w="100%"
      bgImage={`url(${asset("background.png")})`}
      bgRepeat="no-repeat"
      bgPosition="center"
      bgAttachment="fixed"
      bgSize="cover"
      data-testid="device-view"
    >
      <Box h="60px" w="100%" flexShrink={0} boxShadow="sm">
        <MainHeader />
      </Box>
      <Flex flex="1" minH={0} w="100%">
        <ProfileSidebarSlot />
        <Box flex="1" p={3} minW="1030px" overflow="hidden" data-testid="main-area">
          <MouseTabs />
        </Box>
      </Flex>
    </Flex>
  );
});
