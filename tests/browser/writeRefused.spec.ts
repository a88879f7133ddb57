// Every page action whose write the mouse refuses: the "Set failed" notice,
// the page back at what the mouse holds, and the stored profiles unchanged.
import type { Page } from "@playwright/test";
import type { SimPageOptions } from "../sim/playwright";
import { commandBytes } from "../sim/protocol";
import { test } from "./support/fixtures";
import {
  expect,
  notice,
  openDeviceView,
  PAGE_TEST_TIMEOUT_MS,
  showTab,
  storedProfiles,
  WINDOWS_USER_AGENT,
  type PageTab,
} from "./devicePages";

test.use({ locale: "en-US", userAgent: WINDOWS_USER_AGENT, actionTimeout: 20_000 });
test.describe.configure({ timeout: PAGE_TEST_TIMEOUT_MS });

const keyBox = (page: Page, index: number) => page.locator(`[data-testid="key-box"][data-index="${index}"]`);
const systemEntry = (page: Page, group: string, name: string) =>
  page.getByTestId("system-key-list").locator(`[data-testid="key-group"][data-group="${group}"] [data-testid="key-entry"][data-name="${name}"]`);
const stageInput = (page: Page, index: number) => page.getByTestId("dpi-stage-input").nth(index);
const thumb = (page: Page) => page.getByTestId("dpi-page").getByRole("slider");
/** The value of the chosen radio button inside a control. */
const chosen = (page: Page, testId: string) => page.getByTestId(testId).locator("input[type=radio]:checked").getAttribute("value");

/** The mouse holds Copy on the back button, so that a restore has something to undo. */
const BACK_IS_COPY: SimPageOptions = {
  mouse: { keys: [[0x20, 0x01, 0, 0], [0x20, 0x02, 0, 0], [0x20, 0x04, 0, 0], [0x10, 0x01, 0x06, 0], [0x20, 0x10, 0, 0]] },
};
const RECEIVER: SimPageOptions = { plugged: ["receiver"], granted: ["receiver"] };

interface Row {
  action: string;
  tab: PageTab;
  /** Commands whose writes the mouse refuses. */
  refuse: number[];
  options?: SimPageOptions;
  /** What the page shows of the value the action changes. */
  shown(page: Page): Promise<string | null>;
  act(page: Page): Promise<void>;
}

const ROWS: Row[] = [
  {
    action: "key page: click an action for the selected button",
    tab: "mousekey",
    refuse: commandBytes("setKeys"),
    shown: (page) => keyBox(page, 3).textContent(),
    act: async (page) => {
      await keyBox(page, 3).click();
      await systemEntry(page, "mouse", "forward").click();
    },
  },
  {
    action: "key page: drop an action on a button",
    tab: "mousekey",
    refuse: commandBytes("setKeys"),
    shown: (page) => keyBox(page, 2).textContent(),
    act: (page) =>
      keyBox(page, 2).evaluate((box) => {
        const transfer = new DataTransfer();
        transfer.setData("keyCode", JSON.stringify({ type: 0x30, keyName: "volumeUp", code1: 0xe9, code2: 0, code3: 0 }));
        box.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: transfer }));
      }),
  },
  {
    action: "key page: restore one button",
    tab: "mousekey",
    refuse: commandBytes("setKeys"),
    options: BACK_IS_COPY,
    shown: (page) => keyBox(page, 3).textContent(),
    act: async (page) => {
      await keyBox(page, 3).hover();
      await page.getByTestId("restore-popover").getByRole("button", { name: "Restore defaults" }).click();
    },
  },
  {
    action: "key page: reset every button",
    tab: "mousekey",
    refuse: commandBytes("setKeys"),
    options: BACK_IS_COPY,
    shown: (page) => keyBox(page, 3).textContent(),
    act: async (page) => {
      await page.getByTestId("restore-all").click();
      await page.getByTestId("restore-all-confirm").click();
    },
  },
  {
    action: "DPI page: type a stage value",
    tab: "mousedpi",
    refuse: commandBytes("setConfig"),
    shown: (page) => stageInput(page, 2).inputValue(),
    act: async (page) => {
      await stageInput(page, 2).fill("5000");
      await stageInput(page, 2).press("Enter");
    },
  },
  {
    action: "DPI page: move the slider",
    tab: "mousedpi",
    refuse: commandBytes("setConfig"),
    shown: (page) => thumb(page).getAttribute("aria-valuenow"),
    act: async (page) => {
      await thumb(page).focus();
      await page.keyboard.press("ArrowRight");
    },
  },
  {
    action: "DPI page: choose a stage",
    tab: "mousedpi",
    refuse: commandBytes("setConfig"),
    shown: (page) => chosen(page, "dpi-stages"),
    // A click, not `check`: the choice is undone again at once, which `check` would take for a failed click.
    act: (page) => page.getByTestId("dpi-stages").getByRole("radio").nth(4).click({ force: true }),
  },
  {
    action: "DPI page: restore the default stages",
    tab: "mousedpi",
    refuse: commandBytes("setConfig"),
    options: { mouse: { settings: { dpi: [400, 1600, 2400, 3200, 4800, 12800] } } },
    shown: (page) => stageInput(page, 0).inputValue(),
    act: (page) => page.getByTestId("dpi-restore").click(),
  },
  {
    action: "performance page: choose a lighting effect",
    tab: "mouseconfig",
    refuse: commandBytes("setLight", "setConfig"),
    options: RECEIVER,
    shown: (page) => page.getByTestId("lighting-menu").textContent(),
    act: async (page) => {
      await page.getByTestId("lighting-menu").click();
      await page.getByTestId("lighting-options").getByRole("menuitem", { name: "Red" }).click();
    },
  },
  {
    action: "performance page: choose a polling rate",
    tab: "mouseconfig",
    refuse: commandBytes("setConfig"),
    options: RECEIVER,
    shown: (page) => chosen(page, "polling-options"),
    act: (page) => page.getByTestId("polling-options").getByText("250", { exact: true }).click(),
  },
  {
    action: "performance page: choose the scroll direction",
    tab: "mouseconfig",
    refuse: commandBytes("setConfig"),
    options: RECEIVER,
    shown: (page) => chosen(page, "scroll-options"),
    act: (page) => page.getByTestId("scroll-options").getByText("Reverse", { exact: true }).click(),
  },
];

for (const row of ROWS) {
  test(`${row.action}, the write refused: "Set failed", the mouse's value shown, the profiles unchanged`, async ({ page }) => {
    const sim = await openDeviceView(page, row.options);
    await showTab(page, row.tab);
    const before = await row.shown(page);
    const profiles = await storedProfiles(page);
    const mouse = { keys: await sim.keys(), settings: await sim.settings() };
    for (const command of row.refuse) await sim.fault({ kind: "rejectWrite", command, times: "always" });

    await row.act(page);

    await expect(notice(page, "top", "Set failed").first()).toBeVisible();
    await expect.poll(() => row.shown(page)).toBe(before);
    await sim.whenIdle();
    expect(await storedProfiles(page)).toEqual(profiles);
    expect({ keys: await sim.keys(), settings: await sim.settings() }).toEqual(mouse);
    await expect(page.getByText(/^Have set/)).toHaveCount(0);
    expect(await sim.violations()).toEqual([]);
  });
}
