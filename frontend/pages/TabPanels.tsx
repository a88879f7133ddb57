// The panels of the device view's pages. Every page is created with the view
// (the selected one first, the others right after it) and stays alive while
// the view shows; only the selected one is visible.
import { Box } from "@chakra-ui/react";
import type { ComponentType } from "react";
import { useCreatedPanels } from "./common/useCreatedPanels";
import { PAGE_TABS, type PageTabKey } from "./pageTabs";

/** The selected page is drawn in the view's first frame, the others are created right after it. */
export function TabPanels({ selected, pages }: { selected: number; pages: Record<PageTabKey, ComponentType> }) {
  const isCreated = useCreatedPanels(selected);
  return (
    <Box h="100%" w="100%" data-testid="mouse-tabs">
      {PAGE_TABS.map((tab, index) => {
        const Page = pages[tab.key];
        return (
          <Box
            key={tab.key}
            role="tabpanel"
            h="100%"
            w="100%"
            pt={tab.key === "mouseconfig" ? 0 : undefined}
            display={index === selected ? "block" : "none"}
            data-testid={`panel-${tab.key}`}
          >
            {isCreated(index) ? <Page /> : null}
          </Box>
        );
      })}
    </Box>
  );
}
