// The settings page on the simulated mouse: the version gate, the firmware update
// (what reaches the mouse's flash, the progress, where a fault stops it, what a
// wrong image sends), and the factory restore.
import { readFileSync } from "node:fs";
import type { Page } from "@playwright/test";
import type { FaultSpec } from "../sim";
import type { SimulatedMousePage } from "../sim/playwright";
import { commandBytes } from "../sim/protocol";
import { test } from "./support/fixtures";
import { expect, openDeviceView, PAGE_TEST_TIMEOUT_MS, saveScreenshot, showTab } from "./devicePages";

test.use({ locale: "en-US", actionTimeout: 20_000 });
test.describe.configure({ timeout: PAGE_TEST_TIMEOUT_MS });

const IMAGE_PATH = "firmware/R731_A_3395_KOVAX_F904_260309_V2.2.5(1).bin";
const IMAGE = readFileSync(new URL(`../../frontend/public/${IMAGE_PATH}`, import.meta.url));
const UPDATE_OK = "Firmware upgrade successful! The device will automatically restart";
const UPDATE_FAILED = "Firmware upgrade failed, please try again";
const NO_IMAGE_NOTE = "This build of the program carries no firmware image, only a placeholder: an upgrade writes nothing to the mouse.";
/** A limit for a hung update: about 2,950 exchanges of at least 10 ms each take minutes on a loaded machine. */
const WHOLE_UPDATE_MS = 300_000;

const versionRow = (page: Page) => page.getByTestId("setting-row-mouseVersion");
const versionButton = (page: Page) => page.getByTestId("setting-button-mouseVersion");
const dialog = (page: Page) => page.getByTestId("firmware-update-dialog");

const noticesOf = new WeakMap<Page, string[]>();

/**
 * Keeps, on the test's side, every text that appears in the top notices from now
 * on, across reloads: a notice lasts three or five seconds, and on a busy machine
 * a check can come after it has gone (or after the page reloaded).
 */
async function recordNotices(page: Page): Promise<void> {
  const shown: string[] = [];
  noticesOf.set(page, shown);
  await page.exposeFunction("__noticeShown", (text: string) => void (shown.includes(text) || shown.push(text)));
  await page.addInitScript(() => {
    const area = '[id="chakra-toast-manager-top"]';
    const tell = (text: string) => (window as unknown as { __noticeShown(text: string): void }).__noticeShown(text);
    new MutationObserver((records) => {
      for (const record of records)
        for (const node of record.addedNodes) {
          if (!(node instanceof Element)) continue;
          for (const element of [node, ...node.querySelectorAll("*")]) {
            const text = element.textContent?.replace(/\s+/g, " ").trim();
            if (text && element.closest(area)) tell(text);
          }
        }
    }).observe(document, { childList: true, subtree: true });
  });
}

const noticesShown = (page: Page): string[] => [...(noticesOf.get(page) ?? [])];

/** Waits until a top notice with exactly this text has been shown. */
function noticeShown(page: Page, text: string, timeout?: number): Promise<void> {
  return expect.poll(() => noticesShown(page), { message: `the notice "${text}"`, timeout }).toContain(text);
}

async function openSettings(page: Page, options: Parameters<typeof openDeviceView>[1] = {}): Promise<SimulatedMousePage> {
  await recordNotices(page);
  const sim = await openDeviceView(page, { mouse: { firmwareVersion: "0.9.9" }, ...options });
  await showTab(page, "mousesetting");
  await expect(page.getByTestId("mouse-setting-page")).toBeVisible();
  return sim;
}

interface ShownProgress {
  message: string;
  value: string;
}

/** The page as it stood once the success notice was there. */
interface AtSuccess {
  href: string;
  /** The update dialog was still shown (it closes with the success). */
  dialogOpen: boolean;
}

/**
 * Records, from now on, every message and bar value the dialog shows, and the page
 * as it stood when the success notice appeared. Both reach the test as they happen:
 * the page reloads a few seconds after the notice, taking its own state with it.
 */
async function watchUpdate(page: Page): Promise<{ shown: ShownProgress[]; atSuccess(): AtSuccess | undefined }> {
  const shown: ShownProgress[] = [];
  let atSuccess: AtSuccess | undefined;
  await page.exposeFunction("__firmwareShown", (entry: ShownProgress) => void shown.push(entry));
  await page.exposeFunction("__firmwareAtSuccess", (state: AtSuccess) => void (atSuccess ??= state));
  await page.evaluate((okText: string) => {
    const w = window as unknown as { __firmwareShown(e: ShownProgress): void; __firmwareAtSuccess(s: AtSuccess): void };
    let last = "";
    let recorded = false;
    const look = () => {
      const message = document.querySelector('[data-testid="firmware-update-message"]')?.textContent ?? null;
      const value = document.querySelector('[data-testid="firmware-update-progress"] [role="progressbar"]')?.getAttribute("aria-valuenow") ?? null;
      if (message !== null && value !== null && `${message}|${value}` !== last) {
        last = `${message}|${value}`;
        w.__firmwareShown({ message, value });
      }
      // Once the notice is there and the dialog's last frame (its fade) has gone.
      const dialogOpen = document.querySelector('[data-testid="firmware-update-dialog"]') !== null;
      if (!recorded && !dialogOpen && document.getElementById("chakra-toast-manager-top")?.textContent?.includes(okText)) {
        recorded = true;
        w.__firmwareAtSuccess({ href: location.href, dialogOpen });
      }
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  }, UPDATE_OK);
  return { shown, atSuccess: () => atSuccess };
}

async function startUpdate(page: Page): Promise<void> {
  await versionButton(page).click();
  await expect(dialog(page)).toBeVisible();
  await page.getByTestId("firmware-update-confirm").click();
}

const updateOutputs = async (sim: SimulatedMousePage) => (await sim.log()).filter((e) => e.dir === "out" && e.device === "cable/update");

test.describe("firmware update", () => {
  test("a full update writes exactly the image, runs 0 → 100, and the mouse comes back with its new version", async ({ page }) => {
    test.setTimeout(PAGE_TEST_TIMEOUT_MS + WHOLE_UPDATE_MS);
    const sim = await openSettings(page, { logLimit: 8000 });
    await expect(versionRow(page)).toContainText("Mouse firmware version:0.9.9");
    await expect(versionRow(page)).toContainText("Detected latest version：V1.0.0，Please update");
    await expect(versionButton(page)).toHaveText("Upgrade");
    const watch = await watchUpdate(page);
    await startUpdate(page);
    await expect(page.getByTestId("firmware-update-confirm")).toHaveCount(0); // no button while it runs
    await saveScreenshot(page, "firmware-update-running.png");
    await page.keyboard.press("Escape");
    await expect(dialog(page)).toBeVisible(); // cannot be closed while it runs

    await noticeShown(page, UPDATE_OK, WHOLE_UPDATE_MS);
    // The mouse restarts at once, but the page stays to show the result: the dialog has
    // closed, and the notice, which says that the mouse restarts, is there to be read.
    await expect.poll(() => watch.atSuccess(), { message: "the page with the notice and without the dialog" }).toBeDefined();
    expect(watch.atSuccess()!.href).toContain("productName=");

    const summary = (await sim.updateSummary())!;
    expect(summary).toMatchObject({
      run: "01 02 03×39 05×2911 09",
      packetSize: 54,
      finish: { length: 157160, checksum: 0x927ea386, computed: 0x927ea386, ok: true },
      restarts: 1,
      stoppedMidFlash: false,
    });
    expect((await sim.flashImage(IMAGE.length))!.equals(IMAGE)).toBe(true);
    expect(await sim.violations()).toEqual([]);

    // Records reported in one go are drawn once: the dialog goes from the loading
    // text to the sequence's percents (the loaded and start records come in the same
    // turn as its first value), and the last ones (100, the success record) in the
    // same turn as the run's end, when the bar gives way to the buttons. The
    // updater's records themselves are checked in its unit tests.
    const messages = watch.shown.map((s) => s.message);
    expect(messages[0]).toBe("正在加载固件文件...");
    expect(messages).toContain("50%");
    expect(messages).toContain("95%");
    const percents = watch.shown.filter((s) => s.message.endsWith("%")).map((s) => Number(s.value));
    expect(percents).toEqual([...percents].sort((x, y) => x - y));

    // Once the notice has gone, the held return loads the start page with the device list; the mouse is back.
    await expect(page).toHaveURL(/\/$/, { timeout: 60_000 });
    await expect(page.getByTestId("device-card")).toHaveCount(1, { timeout: 60_000 });
    expect((await sim.summary()).firmwareVersion).toBe("2.2.5");
    await page.getByTestId("device-card").click();
    await showTab(page, "mousesetting");
    await expect(versionRow(page)).toContainText("Mouse firmware version:2.2.5");
    await expect(versionButton(page)).toHaveText("Latest");
    await expect(versionButton(page)).toBeDisabled();
  });

  const atPacket = (nth: number): Partial<FaultSpec> => ({ role: "update", command: 0x05, nth });
  const FAULTS: Array<{ name: string; faults: FaultSpec[]; stoppedAt: string }> = [
    { name: "no reply", faults: [{ kind: "noReply", ...atPacket(40) } as FaultSpec], stoppedAt: "packet 40 at 0x0001083A" },
    { name: "a reply long after its time-out", faults: [{ kind: "lateReply", delayMs: 5000, ...atPacket(25) } as FaultSpec], stoppedAt: "packet 25 at 0x00010510" },
    { name: "a wrong echo", faults: [{ kind: "wrongEcho", r1: 0x07, ...atPacket(12) } as FaultSpec], stoppedAt: "packet 12 at 0x00010252" },
    {
      name: "a report under another report id, arriving first with another echo",
      faults: [{ kind: "unsolicited", report: [0x00, 0x07], reportId: 12, ...atPacket(30) } as FaultSpec],
      stoppedAt: "packet 30 at 0x0001061E",
    },
    { name: "an unplug in the middle of the writes", faults: [{ kind: "unplug", ...atPacket(60) } as FaultSpec], stoppedAt: "packet 60 at 0x00010C72" },
    { name: "an erase without reply", faults: [{ kind: "noReply", role: "update", command: 0x03, nth: 4 }], stoppedAt: "erase of sector 3 at 0x00013000" },
  ];
  for (const { name, faults, stoppedAt } of FAULTS) {
    test(`${name}: the failure notice, and the mouse left where it stopped`, async ({ page }) => {
      const sim = await openSettings(page);
      for (const f of faults) await sim.fault(f);
      await startUpdate(page);
      await noticeShown(page, UPDATE_FAILED, 60_000);
      expect(await sim.updateSummary()).toMatchObject({ stoppedMidFlash: true, stoppedAt, restarts: 0 });
      expect(await sim.violations()).toEqual([]);
      if (name.includes("unplug")) {
        // The removal's reload waited for the result, then happened.
        await expect(page.getByTestId("device-select-page")).toBeVisible({ timeout: 30_000 });
        await expect(page.getByTestId("device-view")).toBeHidden();
        return;
      }
      // After a failure the dialog keeps its buttons and a new attempt can start.
      await expect(page.getByTestId("firmware-update-confirm")).toBeEnabled();
    });
  }

  test("a finish answered with a refusal (a damaged packet) by a mouse that stays listed: success, the dialog closes, and confirming again starts a new update", async ({ page }) => {
    test.setTimeout(PAGE_TEST_TIMEOUT_MS + WHOLE_UPDATE_MS);
    const sim = await openSettings(page);
    await sim.fault({ kind: "corrupt", role: "update", command: 0x05, nth: 1000 });
    await startUpdate(page);
    // The finish's reply is not examined: the finish went out, so the update counts as done.
    await noticeShown(page, UPDATE_OK, WHOLE_UPDATE_MS);
    expect(noticesShown(page)).not.toContain(UPDATE_FAILED);
    await expect(dialog(page)).toHaveCount(0);
    expect(await sim.updateSummary()).toMatchObject({ run: "01 02 03×39 05×2911 09", restarts: 0, finish: { ok: false } });
    expect(await sim.violations()).toEqual([]);

    // The mouse did not go away: once the notice has gone the page is still the device view.
    await expect(page.locator('[id="chakra-toast-manager-top"]')).not.toContainText(UPDATE_OK, { timeout: 30_000 });
    await expect(page.getByTestId("mouse-setting-page")).toBeVisible();
    expect(page.url()).toContain("productName=");

    // Confirming again starts a new update: a new run from the base address (one the mouse leaves unanswered).
    await sim.fault({ kind: "noReply", role: "update", command: 0x01 });
    const requests = (await sim.updateSummary())!.requests;
    await startUpdate(page);
    await noticeShown(page, UPDATE_FAILED, 60_000);
    expect(await sim.updateSummary()).toMatchObject({ requests: requests + 1, run: "01" });
    await expect(page.getByTestId("firmware-update-confirm")).toBeEnabled();
  });

  test("pointer reports reaching the update interface in the middle are ignored", async ({ page }) => {
    test.setTimeout(PAGE_TEST_TIMEOUT_MS + WHOLE_UPDATE_MS);
    const sim = await openSettings(page, { updateMode: "composite", logLimit: 8000 });
    // Movement whose bytes echo no command: taken for a reply, it would fail the step.
    await sim.fault({ kind: "unsolicited", role: "update", command: 0x05, nth: 100, times: 200, report: [0x01, 0x04, 0xfb, 0x00], reportId: 1 });
    await startUpdate(page);
    await noticeShown(page, UPDATE_OK, WHOLE_UPDATE_MS);
    // The mouse restarts; the reads wait until the held return has loaded the start page
    // (the list shows at the disconnect, before the new page has loaded).
    await expect(page).toHaveURL(/\/$/, { timeout: 60_000 });
    await expect(page.getByTestId("device-select-page")).toBeVisible({ timeout: 60_000 });
    expect((await sim.inputs()).filter((e) => e.device === "cable/update" && e.reportId === 1).length).toBeGreaterThan(0);
    expect((await sim.updateSummary())!.finish).toMatchObject({ ok: true });
    expect((await sim.flashImage(IMAGE.length))!.equals(IMAGE)).toBe(true);
  });

  for (const served of [
    { name: "missing (the start page answers instead)", route: "start page" as const },
    { name: "not found", route: 404 as const },
    { name: "another file of the same size", route: "other" as const },
  ]) {
    test(`an image that is ${served.name} sends nothing to the update collection`, async ({ page }) => {
      const sim = await openSettings(page);
      await page.route(`**/firmware/**`, async (route) => {
        if (served.route === 404) return route.fulfill({ status: 404, body: "not found" });
        if (served.route === "start page") return route.fulfill({ status: 200, contentType: "text/html", body: "<!doctype html><title>VMQ</title>" });
        const other = Buffer.from(IMAGE);
        other[5000] ^= 0xff;
        return route.fulfill({ status: 200, contentType: "application/octet-stream", body: other });
      });
      await startUpdate(page);
      await noticeShown(page, UPDATE_FAILED);
      if (served.route !== 404) {
        await noticeShown(page, "The firmware file is not the image packaged with the program; nothing was written to the mouse.");
      }
      expect(await updateOutputs(sim)).toEqual([]);
      expect((await sim.summary()).opened).not.toContain("cable/update");
    });
  }
});

test.describe("version gate", () => {
  // The tests' build packs the placeholder image: wherever the row invites an update, its note says so.
  const ROWS = [
    { plug: "cable", version: "0.9.9", button: "Upgrade", enabled: true, tip: "Detected latest version：V1.0.0，Please update", note: true },
    { plug: "cable", version: "1.0.0", button: "Latest", enabled: false, tip: "The firmware is already up to date, no update is needed", note: false },
    { plug: "cable", version: "2.2.5", button: "Latest", enabled: false, tip: "The firmware is already up to date, no update is needed", note: false },
    { plug: "receiver", version: "0.9.9", button: "Pending connection", enabled: false, tip: "Detected latest version：V1.0.0，Please update", note: true },
    { plug: "bluetooth", version: "0.9.9", button: "Pending connection", enabled: false, tip: "Detected latest version：V1.0.0，Please update", note: true },
    { plug: "bluetooth", version: "2.2.5", button: "Pending connection", enabled: false, tip: "The firmware is already up to date, no update is needed", note: false },
  ] as const;
  for (const row of ROWS) {
    test(`${row.plug}, firmware ${row.version}: ${row.button}`, async ({ page }) => {
      await openSettings(page, { plugged: [row.plug], granted: [row.plug], mouse: { firmwareVersion: row.version } });
      await expect(versionRow(page)).toContainText(`Mouse firmware version:${row.version}`);
      await expect(versionRow(page)).toContainText(row.tip);
      await expect(versionButton(page)).toHaveText(row.button);
      if (row.enabled) await expect(versionButton(page)).toBeEnabled();
      else await expect(versionButton(page)).toBeDisabled();
      if (row.note) await expect(page.getByTestId("firmware-image-note")).toHaveText(NO_IMAGE_NOTE);
      else await expect(page.getByTestId("firmware-image-note")).toHaveCount(0);
      if (!row.enabled) return;
      await versionButton(page).click();
      await expect(dialog(page)).toContainText(NO_IMAGE_NOTE);
    });
  }
});

test.describe("factory restore", () => {
  test("writes the settings, the lighting and the key table, in that order, then says so", async ({ page }) => {
    const sim = await openSettings(page);
    await page.getByTestId("setting-button-restoreFactorySetting").click();
    await expect(page.getByTestId("reset-dialog")).toContainText("This operation will clear all settings.");
    await page.getByTestId("reset-confirm").click();
    await noticeShown(page, "Mouse reset");
    await expect(page.getByTestId("reset-dialog")).toHaveCount(0);
    expect(await sim.commands()).toEqual(commandBytes("setConfig", "setLight", "setKeys"));
    expect(await sim.violations()).toEqual([]);
  });

  test("a refused write: the failure notice, the dialog stays, no success", async ({ page }) => {
    const sim = await openSettings(page);
    await sim.fault({ kind: "rejectWrite", command: 0x0f, times: "always" });
    await page.getByTestId("setting-button-restoreFactorySetting").click();
    await page.getByTestId("reset-confirm").click();
    await noticeShown(page, "Set failed");
    await expect(page.getByTestId("reset-dialog")).toBeVisible();
    expect(noticesShown(page)).not.toContain("Mouse reset");
    await saveScreenshot(page, "factory-restore-refused.png");
  });
});
