// Opening the device view on the simulated mouse, and reading what the pages
// wrote: the reports on the wire and the profile in local storage.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { installSimulatedMouse, type SimPageOptions, type SimulatedMousePage } from "../sim/playwright";
import { commandByte, CONNECT_COMMANDS } from "../sim/protocol";
import { artifactsDir, expect as baseExpect } from "./support/fixtures";

/**
 * Waits are for conditions only; the limits are generous because the machine
 * that runs these tests is shared and a page can take long to come up.
 */
export const expect = baseExpect.configure({ timeout: 20_000 });
export const PAGE_TEST_TIMEOUT_MS = 180_000;

/** A Windows browser: the key lists then offer the Windows groups, as in the desktop host. */
export const WINDOWS_USER_AGENT =
  "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/102.0.0.0 Safari/537.36";

export const PROFILES_KEY = "qv_mouse_profiles_20251124094022";

export type PageTab = "mousekey" | "mousedpi" | "mouseconfig" | "mousesetting";

/** Opens the device view with the mouse connected and read; the log then starts empty. */
export async function openDeviceView(page: Page, options: SimPageOptions = {}): Promise<SimulatedMousePage> {
  const sim = await installSimulatedMouse(page, { plugged: ["cable"], granted: ["cable"], ...options });
  await page.goto("/?productName=ZK%20VORSEL");
  await expect(page.getByTestId("mouse-keys-page")).toBeVisible();
  await expect.poll(() => sim.commands()).toEqual(CONNECT_COMMANDS);
  await sim.whenIdle();
  // The settings record has reached the profile: the connect flow is through.
  await expect.poll(() => storedProfiles(page).then((list) => list.length)).toBeGreaterThan(0);
  await sim.clearLog();
  return sim;
}

/**
 * Waits until the list's scan on showing and the one after its pause have both ended: each
 * listed interface is asked three times for its online state (0xED) in each scan. A card shows
 * after the first scan; a click or a log cleared while the second one runs would meet its requests.
 */
export async function listScansEnded(sim: SimulatedMousePage, interfaces: number): Promise<void> {
  await sim.waitForOutputs(2 * 3 * interfaces, commandByte("online"));
  await sim.whenIdle();
}

export async function showTab(page: Page, tab: PageTab): Promise<void> {
  await page.getByTestId(`tab-${tab}`).click();
  const pageIds: Record<PageTab, string> = {
    mousekey: "mouse-keys-page",
    mousedpi: "dpi-page",
    mouseconfig: "performance-page",
    mousesetting: "panel-mousesetting",
  };
  await expect(page.getByTestId(`panel-${tab}`)).toBeVisible();
  if (tab !== "mousesetting") await expect(page.getByTestId(pageIds[tab])).toBeVisible();
}

export interface StoredProfile {
  name: string;
  active: boolean;
  mouseKeys: Array<{ index: number; keyName: string; type: number; code1: number; code2: number; code3: number }>;
  defaultConfig: Record<string, number>;
}

/**
 * After the mouse went away from the device view: the page has gone back to a
 * fresh device list, a new document, which has loaded (storage read before the
 * navigation ends would be read in a page that is going away).
 */
export async function backAtTheList(page: Page): Promise<void> {
  await page.waitForURL((url) => url.pathname === "/" && url.search === "");
  await expect(page.getByTestId("device-select-page")).toBeVisible();
}

export async function storedProfiles(page: Page): Promise<StoredProfile[]> {
  const text = await page.evaluate((key) => localStorage.getItem(key), PROFILES_KEY);
  return text ? (JSON.parse(text) as StoredProfile[]) : [];
}

export async function activeProfile(page: Page): Promise<StoredProfile | undefined> {
  return (await storedProfiles(page)).find((profile) => profile.active);
}

/** Data bytes of the configuration writes of one command, oldest first. */
export async function writes(sim: SimulatedMousePage, command: number): Promise<number[][]> {
  return (await sim.outputs(command)).map((entry) => entry.bytes);
}

/** Waits for the `count`-th write of `command` since the log was cleared; its data bytes. */
export async function nthWrite(sim: SimulatedMousePage, command: number, count: number): Promise<number[]> {
  const list = await sim.waitForOutputs(count, command);
  return list[count - 1].bytes;
}

/** The four bytes of key-table slot `slot` in a 0x09 write. */
export const slotOf = (bytes: readonly number[], slot: number): number[] => bytes.slice(8 + 4 * slot, 12 + 4 * slot);

/** A 16-bit little-endian stage value of a 0x0F write (stage 0 to 5). */
export const stageValueOf = (bytes: readonly number[], stage: number): number => bytes[13 + 2 * stage] + 256 * bytes[14 + 2 * stage];

export function saveScreenshot(page: Page, name: string): Promise<Buffer> {
  mkdirSync(artifactsDir, { recursive: true });
  return page.screenshot({ path: join(artifactsDir, name) });
}

/** The text of the newest notice in a notice area ("top" or "top-right"). */
export function notice(page: Page, position: "top" | "top-right", text: string) {
  return page.locator(`[id="chakra-toast-manager-${position}"]`).getByText(text, { exact: true });
}

/**
 * Keeps the text of every notice that appears at the top, from the page's
 * load on: a check made after the byte and store checks may come after the
 * notice's few seconds on a busy machine, and must still see that it was
 * shown. `shownNotices(page, true)` also starts the record afresh.
 */
export async function recordNotices(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const shown: string[] = [];
    (window as unknown as { shownNotices: string[] }).shownNotices = shown;
    const AREA = '[id="chakra-toast-manager-top"]';
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (!(node instanceof Element)) continue;
          for (const element of [node, ...node.querySelectorAll("*")]) {
            const text = element.textContent?.replace(/\s+/g, " ").trim();
            if (text && element.closest(AREA) && !shown.includes(text)) shown.push(text);
          }
        }
      }
    }).observe(document, { childList: true, subtree: true });
  });
}

/** The notice texts recorded since the page loaded or since the last restart. */
export function shownNotices(page: Page, restart = false): Promise<string[]> {
  return page.evaluate((again) => {
    const shown = (window as unknown as { shownNotices: string[] }).shownNotices;
    const copy = [...shown];
    if (again) shown.length = 0;
    return copy;
  }, restart);
}

export const MACROS_KEY = "macro_20251124094022";

export interface StoredMacro {
  name: string;
  type: number;
  actions: Array<{ id: string | number; type: number; action: string; webCode?: string | number; delay?: number }>;
  cycle?: number;
  active?: boolean;
}

export async function storedMacros(page: Page): Promise<StoredMacro[]> {
  const text = await page.evaluate((key) => localStorage.getItem(key), MACROS_KEY);
  return text ? (JSON.parse(text) as StoredMacro[]) : [];
}

/** Stores `value` under `key` once per test, before the page's first start (reloads keep what the page stored since). */
export async function seedStored(page: Page, key: string, value: unknown): Promise<void> {
  await page.addInitScript(
    ({ key, text }) => {
      const mark = "seeded:" + key;
      if (sessionStorage.getItem(mark)) return;
      localStorage.setItem(key, text);
      sessionStorage.setItem(mark, "1");
    },
    { key, text: JSON.stringify(value) },
  );
}

/** The model's factory buttons and settings, as a stored profile holds them. */
export const FACTORY_KEYS = [
  { index: 0, keyValue: 0, keyName: "leftButton", lang: "102_left", type: 32, code1: 1, code2: 0, code3: 0 },
  { index: 1, keyValue: 1, keyName: "rightButton", lang: "104_right", type: 32, code1: 2, code2: 0, code3: 0 },
  { index: 2, keyValue: 2, keyName: "middleButton", lang: "105_middle", type: 32, code1: 4, code2: 0, code3: 0 },
  { index: 3, keyValue: 3, keyName: "backward", lang: "107_back", type: 32, code1: 8, code2: 0, code3: 0 },
  { index: 4, keyValue: 4, keyName: "forward", lang: "106_forward", type: 32, code1: 16, code2: 0, code3: 0 },
];
export const FACTORY_CONFIG = {
  report_rate: 3, dpi_index: 2, dpi_flag: 6, dpi_count: 6, dpi1_value: 800, dpi2_value: 1600, dpi3_value: 2400,
  dpi4_value: 3200, dpi5_value: 4800, dpi6_value: 12800, scroll_flag: 0, lod_value: 1, sensor_flag: 0,
  key_respond: 8, sleep_light: 20, wakeup_flag: 1, highspeed_mode: 0, lighting_effect: 0,
};
