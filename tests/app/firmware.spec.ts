// The firmware update in the real program: the packaged image on the host's own
// scheme, and the simulated mouse's update collection through the host's HID
// bridge and simulated backend.

import { createHash } from "node:crypto";
import { readFile } from "node:fs/promises";
import type { TestInfo } from "@playwright/test";

import type { SimSocketServer } from "../sim/socket";
import type { CdpPage } from "./support/cdp";
import { connectFlowRead, grantAndOpenStartPage, QUIET_PAGE } from "./support/devicePage";
import { centreOf, click, testId, type Reach } from "./support/pointer";
import { expect, runApp, test as base, waitFor, type Desktop, type RunningApp } from "./support/fixtures";
import { launchWithSimulator, simulatedMouseFixtures, type SimulatedMouseFixtures } from "./support/simulatedMouse";

const IMAGE_PATH = "firmware/R731_A_3395_KOVAX_F904_260309_V2.2.5(1).bin";
const ARTIFACTS = new URL("../artifacts/", import.meta.url);
const UPDATE_OK = "Firmware upgrade successful! The device will automatically restart";
const UPDATE_FAILED = "Firmware upgrade failed, please try again";
/** No new request reaching the mouse for this long means the update hangs. */
const STALL_LIMIT_MS = 60_000;
/** The test's own limit: for a run that keeps moving but never ends. */
const UPDATE_LIMIT_MS = 1_800_000;

// The update's controls, waited for shown and enabled for as long as an update's steps may take.
const UPDATE_CONTROL: Reach = { enabled: true, timeout: 60_000 };
const controlAt = (page: CdpPage, id: string) => centreOf(page, testId(id), UPDATE_CONTROL);
const clickControl = (page: CdpPage, id: string) => click(page, testId(id), UPDATE_CONTROL);

const pageText = (page: CdpPage) => page.evaluate(() => document.body.innerText);

/** The program on the device view's settings page, the simulated cable granted and connected. */
async function openSettingsPage(app: RunningApp, socket: SimSocketServer): Promise<void> {
  const page = app.mainPage;
  await grantAndOpenStartPage(app, socket);
  await waitFor(() => connectFlowRead(app), { message: "the connect flow's settings record in the profile", timeout: 60_000 });
  // A press on the tab while the device view is still being put up can be
  // lost with the view it landed on; pressing the tab again is harmless.
  await waitFor(
    async () => {
      await clickControl(page, "tab-mousesetting");
      return waitFor(() => page.evaluate(() => !!document.querySelector('[data-testid="mouse-setting-page"]')), { timeout: 5_000 }).catch(() => false);
    },
    { message: "the settings page", timeout: 60_000 },
  );
  await controlAt(page, "mouse-setting-page");
}

/** The program on a page with no device logic of its own, so that only the test talks to the mouse. */
async function quietApp(app: RunningApp): Promise<void> {
  await app.mainPage.goto(QUIET_PAGE);
  await waitFor(() => app.mainPage.evaluate(() => document.readyState === "complete" && "hid" in navigator));
}

/** Runs the test body with the program on the simulator, brought to where `prepare` takes it. */
function withApp(prepare: (app: RunningApp, socket: SimSocketServer) => Promise<void>) {
  return ({ desktop, simSocket }: { desktop: Desktop; simSocket: SimSocketServer }, use: (app: RunningApp) => Promise<void>, testInfo: TestInfo) =>
    runApp({ launch: () => launchWithSimulator(desktop, simSocket), prepare: (app) => prepare(app, simSocket) }, use, testInfo);
}

const test = base.extend<SimulatedMouseFixtures & { hidApp: RunningApp }>({
  ...simulatedMouseFixtures({ plugged: ["cable"] }),
  hidApp: withApp(quietApp),
});

// The loader answers each request as soon as it has it, as a real one does: an update
// counts every answer against a reply window of 100 or 200 ms, and a reply timer of the
// simulator's own that a loaded machine fires late would be the simulator's fault.
const oldMouse = base.extend<SimulatedMouseFixtures & { settingsPage: RunningApp }>({
  ...simulatedMouseFixtures({ plugged: ["cable"], latencyMs: 0, mouse: { firmwareVersion: "0.9.9" } }),
  settingsPage: withApp(openSettingsPage),
});

test.describe("firmware update in the program", () => {
  test("the packaged image reaches the page whole over XMLHttpRequest; a missing file is answered by the start page", async ({ hidApp }) => {
    const shipped = await readFile(new URL(`../../frontend/public/${IMAGE_PATH}`, import.meta.url));
    const got = await hidApp.mainPage.evaluate(async (path: string) => {
      const get = (url: string) =>
        new Promise<{ status: number; type: string; length: number; sha: string }>((resolve, reject) => {
          const xhr = new XMLHttpRequest();
          xhr.open("GET", url);
          xhr.responseType = "arraybuffer";
          xhr.onload = async () => {
            const bytes = new Uint8Array(xhr.response as ArrayBuffer);
            const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
            resolve({
              status: xhr.status,
              type: xhr.getResponseHeader("content-type") ?? "",
              length: bytes.length,
              sha: Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join(""),
            });
          };
          xhr.onerror = () => reject(new Error("xhr failed"));
          xhr.send();
        });
      const base = new URL("index.html", location.href).href.replace(/index\.html$/, "");
      return { image: await get(base + path), missing: await get(base + "firmware/nothing_here.bin") };
    }, IMAGE_PATH);
    expect(got.image).toMatchObject({ status: 200, length: 157160, sha: createHash("sha256").update(shipped).digest("hex") });
    expect(got.missing.status).toBe(200);
    expect(got.missing.type).toContain("text/html");
    expect(got.missing.length).not.toBe(157160);
  });

  test("the update collection through the host's HID bridge: marked simulated, its ids declared, the loader answering", async ({ hidApp, simSocket, sim }) => {
    simSocket.chooser = "first";
    const reply = await hidApp.mainPage.evaluate(async () => {
      const hid = (navigator as any).hid;
      await hid.requestDevice({ filters: [{ usagePage: 0xff01, usage: 0x10, vendorId: 0xa8a4, productId: 0x2255 }] });
      const devices = await hid.getDevices();
      const update = devices.find((d: any) => d.collections.some((c: any) => c.usagePage === 0xff06));
      await update.open();
      const got = new Promise<{ reportId: number; bytes: number[] }>((resolve) =>
        update.addEventListener("inputreport", (ev: any) =>
          resolve({ reportId: ev.reportId, bytes: Array.from(new Uint8Array(ev.data.buffer, ev.data.byteOffset, ev.data.byteLength)) }),
        ),
      );
      const request = new Uint8Array(63);
      request[0] = 0x01; // base address
      await update.sendReport(11, request);
      return {
        simulated: devices.map((d: any) => d.simulated),
        inputReports: update.collections.map((c: any) => c.inputReports.map((r: any) => r.reportId)),
        ...(await got),
      };
    });
    simSocket.chooser = "cancel";
    expect(reply.simulated).toEqual([true, true]);
    expect(reply.inputReports).toEqual([[11]]);
    expect(reply.reportId).toBe(11);
    expect(reply.bytes.slice(0, 7)).toEqual([0x00, 0x01, 0x06, 0x00, 0x00, 0x00, 0x01]);
    expect(sim.update.summary()).toMatchObject({ requests: 1, run: "01" });
    expect(sim.violations).toEqual([]);
  });
});

oldMouse.describe("the settings page in the program", () => {
  // Tagged @alone: the test run starts it on its own, above every other suite in
  // priority where it may raise it (beside the other whole-app tests), otherwise once
  // only the browser tests are left (scripts/test.sh). Its 41 exchanges with a 100 ms
  // reply window are the update's own; a machine that the other suites load four times
  // over its cores stalls any process, the simulated mouse included, for longer than
  // that now and then.
  oldMouse("a full update through the host's HID bridge: the image in the flash, the success shown, then the reload", { tag: "@alone" }, async ({ settingsPage, sim }) => {
    oldMouse.setTimeout(UPDATE_LIMIT_MS + 120_000);
    const page = settingsPage.mainPage;
    expect(await pageText(page)).toContain("Mouse firmware version:0.9.9");
    await clickControl(page, "setting-button-mouseVersion");
    // Nearly 3,000 exchanges: how long they take depends on the machine, so the run
    // counts as hung only when the flash stops moving, not after a fixed time.
    await page.evaluate(() => {
      const w = window as any;
      w.__updateLog = [];
      for (const level of ["warn", "error"] as const) {
        const original = console[level].bind(console);
        console[level] = (...args: unknown[]) => {
          w.__updateLog.push(args.map(String).join(" "));
          original(...args);
        };
      }
    });
    await clickControl(page, "firmware-update-confirm");
    await waitFor(async () => (await pageText(page)).includes("%"), { message: "the progress", timeout: 60_000 });
    await page.screenshot(new URL("app-firmware-update-running.png", ARTIFACTS).pathname);
    let flashed = -1;
    let movedAt = Date.now();
    let text = await pageText(page);
    while (!text.includes(UPDATE_OK) && !text.includes(UPDATE_FAILED)) {
      const requests = sim.update.summary()?.requests ?? 0;
      if (requests !== flashed) [flashed, movedAt] = [requests, Date.now()];
      expect(Date.now() - movedAt, `the update stalled after ${flashed} requests`).toBeLessThan(STALL_LIMIT_MS);
      await new Promise((resolve) => setTimeout(resolve, 500));
      text = await pageText(page);
    }
    // On a failure, what the updater said last.
    const said = text.includes(UPDATE_OK) ? [] : await page.evaluate(() => ((window as any).__updateLog as string[]).slice(-4));
    expect(text.includes(UPDATE_OK), `the update failed: ${said.join(" | ")}`).toBe(true);
    // The dialog closes with the success; the notice, which says that the mouse restarts, stays to be read.
    await waitFor(
      () => page.evaluate(() => !document.querySelector('[data-testid="firmware-update-dialog"]') && document.body.innerText),
      { message: "the dialog to close" },
    );
    expect(await pageText(page)).toContain(UPDATE_OK);
    expect(await page.url()).toContain("productName");
    await page.screenshot(new URL("app-firmware-update-done.png", ARTIFACTS).pathname);
    const shipped = await readFile(new URL(`../../frontend/public/${IMAGE_PATH}`, import.meta.url));
    expect(Buffer.from(sim.update.image(shipped.length)!).equals(shipped)).toBe(true);
    expect(sim.update.summary()).toMatchObject({ run: "01 02 03×39 05×2911 09", restarts: 1, stoppedMidFlash: false });
    expect(sim.violations).toEqual([]);
    // The mouse restarted; once the notice has gone the page starts afresh on the device list.
    await waitFor(async () => !(await page.url()).includes("productName"), { message: "the held reload", timeout: 60_000 });
    await waitFor(async () => (await pageText(page)).includes("ZK VORSEL"), { message: "the mouse back in the list", timeout: 60_000 });
    expect(sim.mouse.versionText).toBe("2.2.5");
  });

  // The build of the tests packs the placeholder: the page says so before anyone starts an update.
  for (const lang of [
    { code: "en_US", note: "This build of the program carries no firmware image, only a placeholder: an upgrade writes nothing to the mouse." },
    { code: "zh_CN", note: "此版本程序未附带固件映像（只有占位文件），升级不会向鼠标写入任何数据。" },
  ]) {
    oldMouse(`a build without a firmware image says so on the page and in the dialog before the update starts (${lang.code})`, async ({ settingsPage, sim }) => {
      const page = settingsPage.mainPage;
      if (lang.code !== "en_US") {
        await page.evaluate((code: string) => localStorage.setItem("lang", code), lang.code);
        await page.reload();
        await clickControl(page, "tab-mousesetting");
        await controlAt(page, "mouse-setting-page");
      }
      // The row as a user first meets it: enabled, the version below the reference.
      await controlAt(page, "setting-button-mouseVersion");
      // The page can show its first frame before the language pack has come
      // (the English text stands in meanwhile): the note is in the page's
      // language once the pack is there.
      const note = () => page.evaluate(() => document.querySelector('[data-testid="firmware-image-note"]')?.textContent ?? null);
      await waitFor(async () => (await note()) === lang.note, { message: `the note in ${lang.code}` });
      await page.screenshot(new URL(`app-firmware-no-image-row-${lang.code}.png`, ARTIFACTS).pathname);
      expect(await note()).toBe(lang.note);
      await clickControl(page, "setting-button-mouseVersion");
      await controlAt(page, "firmware-update-confirm");
      // The dialog fades in: the picture waits for its last frame.
      await waitFor(
        () => page.evaluate(() => {
          const e = document.querySelector('[data-testid="firmware-update-dialog"]');
          if (!e) return false;
          const style = getComputedStyle(e);
          return style.opacity === "1" && /^(none|matrix\(1, 0, 0, 1, 0, 0\))$/.test(style.transform);
        }),
        { message: "the dialog fully shown" },
      );
      await page.screenshot(new URL(`app-firmware-no-image-dialog-${lang.code}.png`, ARTIFACTS).pathname);
      const inDialog = await page.evaluate(() => document.querySelector('[data-testid="firmware-update-dialog"]')?.textContent ?? "");
      expect(inDialog).toContain(lang.note);
      expect(sim.log.outputs().filter((e) => e.device === "cable/update")).toEqual([]);
    });
  }

  oldMouse("writes refused and the mouse silent: the page says so, never success", async ({ settingsPage, sim }) => {
    const page = settingsPage.mainPage;
    sim.faults.add({ kind: "rejectWrite", role: "update", times: "always" });
    sim.faults.add({ kind: "noReply", role: "update", times: "always" });
    await clickControl(page, "setting-button-mouseVersion");
    await clickControl(page, "firmware-update-confirm");
    await waitFor(async () => (await pageText(page)).includes(UPDATE_FAILED), { message: "the failure notice", timeout: 60_000 });
    expect(await pageText(page)).not.toContain(UPDATE_OK);
    await page.screenshot(new URL("app-firmware-update-refused.png", ARTIFACTS).pathname);
    expect(sim.log.outputs().filter((e) => e.device === "cable/update" && !e.note?.startsWith("rejected"))).toEqual([]);

    await clickControl(page, "firmware-update-cancel");
    // The dialog fades out; a click before it has gone lands on its overlay.
    await waitFor(() => page.evaluate(() => !document.querySelector('[data-testid="firmware-update-dialog"]')), { message: "the dialog to close" });
    sim.faults.add({ kind: "rejectWrite", role: "config", command: 0x0f, times: "always" });
    await clickControl(page, "setting-button-restoreFactorySetting");
    await clickControl(page, "reset-confirm");
    await waitFor(async () => (await pageText(page)).includes("Set failed"), { message: "the write failure notice" });
    expect(await pageText(page)).not.toContain("Mouse reset");
    await page.screenshot(new URL("app-factory-restore-refused.png", ARTIFACTS).pathname);
  });
});
