// The empty header bar at the top of the device list.
import { Box } from "@chakra-ui/react";

export function HomeHeader() {
  return <Box as="header" px={8} py={5} data-testid="home-header" />;
}
