// The four pages of the device view, in tab order.

export type PageTabKey = "mousekey" | "mousedpi" | "mouseconfig" | "mousesetting";

export interface PageTab {
  key: PageTabKey;
  /** Pack key of the tab's label. */
  labelKey: string;
  /** Icons (relative to the base path) when not selected and when selected. */
  icon: string;
  selectedIcon: string;
}

export const PAGE_TABS: readonly PageTab[] = [
  { key: "mousekey", labelKey: "keySetting", icon: "svgs/mouse_out.svg", selectedIcon: "svgs/mouse_in.svg" },
  { key: "mousedpi", labelKey: "dpiSetting", icon: "svgs/dpi_out.svg", selectedIcon: "svgs/dpi_in.svg" },
  { key: "mouseconfig", labelKey: "performanceSetting", icon: "svgs/performance_out.svg", selectedIcon: "svgs/performance_in.svg" },
  { key: "mousesetting", labelKey: "otherSetting", icon: "svgs/setting_out.svg", selectedIcon: "svgs/setting_in.svg" },
];

/** Position of the page that `currentTab` selects: its tab, or the first for anything else ("home" included). */
export function selectedTabIndex(currentTab: string): number {
  const index = PAGE_TABS.findIndex((tab) => tab.key === currentTab);
  return index < 0 ? 0 : index;
}
