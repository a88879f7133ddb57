// The four pages of the device view, each in its tab's panel.
import { memo, type ComponentType } from "react";
import { useDeviceState } from "../context/DeviceContext";
import { DpiPage } from "./dpi/DpiPage";
import { MouseKeysPage } from "./keys/MouseKeysPage";
import { PerformancePage } from "./performance/PerformancePage";
import { MouseSettingPage } from "./settings/MouseSettingPage";
import { selectedTabIndex, type PageTabKey } from "./pageTabs";
import { TabPanels } from "./TabPanels";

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
  return <TabPanels selected={selectedTabIndex(currentTab)} pages={TAB_PAGES} />;
}
