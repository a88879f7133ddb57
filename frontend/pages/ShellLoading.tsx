// What stands in the content area while the shell is not ready to show.
import { Flex } from "@chakra-ui/react";

export function ShellLoading() {
  return (
    <Flex h="100%" align="center" justify="center" data-testid="shell-loading">
      Loading...
    </Flex>
  );
}
