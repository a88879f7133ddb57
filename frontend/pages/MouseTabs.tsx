// The four pages of the device view. All of them are created when the view
// shows and stay alive while it shows; only the selected one is visible.
import { Box } from "@chakra-ui/react";
import { memo, type ComponentType } from "react";
import { useDeviceState } from "../context/DeviceContext";
import { DpiPage } from "./dpi/DpiPage";
import { MouseKeysPage } from "./keys/MouseKeysPage";
import { PerformancePage } from "./performance/PerformancePage";
import { MouseSettingPage } from "./settings/MouseSettingPage";
import { PAGE_TABS, selectedTabIndex, type PageTabKey } from "./pageTabs";

/**
 * The page component of each tab, each rendering only on the context fields it
 * reads (not when the tab strip or another page changes). Each page module
 * replaces its entry here:
 * "mousekey" the key page, "mousedpi" the DPI page, "mouseconfig" the
 * performance page, "mousesetting" the settings page.
 */
export const TAB_PAGES: Record<PageTabKey, ComponentType> = {
  mousekey: memo(MouseKeysPage),
  mousedpi: memo(DpiPage),
  mouseconfig: memo(PerformancePage),
  mousesetting: memo(MouseSettingPage),
};

export function MouseTabs() {
  const { currentTab } = useDeviceState("currentTab");
  const selected = selectedTabIndex(currentTab);
  return (
    <Box h="100%" w="100%" data-testid="mouse-tabs">
      {PAGE_TABS.map((tab, index) => {
        const Page = TAB_PAGES[tab.key];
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
            <Page />
          </Box>
        );
      })}
    </Box>
  );
}
