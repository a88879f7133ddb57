// The simulated mouse in a real browser page: navigator.hid replaced by the init
// script, the user-gesture rule of the chooser, exchanges from page code, and the
// state kept across the reloads that plugging and unplugging cause.
import { expect, type Page } from "@playwright/test";
import { test } from "./support/fixtures";
import type { FakeHid } from "../sim";
import { installSimulatedMouse } from "../sim/playwright";

/** navigator.hid inside the page, as the simulation provides it. */
type Nav = { hid: FakeHid };

const ORIGIN = "http://sim.test";

// A tiny page with the calls an app makes, and the app's habit of reloading on plug.
const PAGE = `<!doctype html><html><body>
<button id="add">Add device</button>
<script>
  window.events = [];
  window.added = null;
  // What an app sees when it asks for the chooser at page load, with no gesture.
  window.atLoad = navigator.hid.requestDevice({ filters: [{ usagePage: 0xff01, usage: 0x10 }] }).then(() => "resolved", (e) => e.name);
  document.getElementById("add").addEventListener("click", async () => {
    try {
      const list = await navigator.hid.requestDevice({ filters: [{ usagePage: 0xff01, usage: 0x10 }] });
      window.added = list.map((d) => d.vendorId.toString(16) + "/" + d.productId.toString(16));
    } catch (e) {
      window.added = e.name;
    }
  });
  navigator.hid.addEventListener("connect", (e) => { sessionStorage.setItem("reloads", String(Number(sessionStorage.getItem("reloads") || 0) + 1)); location.reload(); });
  navigator.hid.addEventListener("disconnect", (e) => window.events.push("disconnect " + e.device.productId.toString(16)));
  window.exchange = async (bytes, timeoutMs = 500) => {
    const [device] = await navigator.hid.getDevices();
    if (!device.opened) await device.open();
    const reply = new Promise((resolve) => {
      const t = setTimeout(() => resolve(null), timeoutMs);
      device.oninputreport = (e) => { clearTimeout(t); resolve(Array.from(new Uint8Array(e.data.buffer))); };
    });
    const data = new Uint8Array(64);
    data.set(bytes);
    await device.sendReport(0, data);
    return reply;
  };
</script></body></html>`;

async function serve(page: Page) {
  await page.route(`${ORIGIN}/**`, (route) => route.fulfill({ status: 200, contentType: "text/html", body: PAGE }));
}

test.beforeEach(async ({ page }) => {
  await serve(page);
});

test("navigator.hid is the simulation and lists the permitted devices", async ({ page }) => {
  await installSimulatedMouse(page, { plugged: ["cable", "receiver"], granted: ["receiver"] });
  await page.goto(`${ORIGIN}/`);
  const listed = await page.evaluate(async () => (await (navigator as unknown as Nav).hid.getDevices()).map((d) => [d.vendorId, d.productId, d.collections[0].usagePage]));
  expect(listed).toEqual([[0xa8a5, 0x2255, 0xff01]]);
});

test("the chooser opens only inside a real user gesture", async ({ page }) => {
  const sim = await installSimulatedMouse(page, { plugged: ["cable"] });
  await page.goto(`${ORIGIN}/`);
  expect(await page.evaluate(() => window.atLoad)).toBe("SecurityError");
  expect((await sim.summary()).granted).toEqual([]);
  await page.click("#add");
  await page.waitForFunction(() => window.added !== null);
  expect(await page.evaluate(() => window.added)).toEqual(["a8a4/2255"]);
  expect((await sim.summary()).granted).toContain("cable/config");
});

test("a request from the page gets the mouse's reply, and the test reads the log", async ({ page }) => {
  const sim = await installSimulatedMouse(page, { granted: ["cable"], mouse: { battery: 66, charging: true } });
  await page.goto(`${ORIGIN}/`);
  const reply = await page.evaluate(() => window.exchange([0x55, 0x30, 0xa5, 0x0b, 0x2e]));
  expect(reply!.slice(0, 10)).toEqual([0xaa, 0x30, 0xa5, 0x0b, 0x2e, 0, 0, 0, 66, 1]);
  const log = await sim.log();
  expect(log.map((e) => [e.dir, e.device, e.length, e.command, e.note ?? ""])).toEqual([
    ["out", "cable/config", 64, 0x30, ""],
    ["in", "cable/config", 64, 0x30, "reply"],
  ]);
  expect(await sim.violations()).toEqual([]);
});

test("faults armed from the test act in the page", async ({ page }) => {
  const sim = await installSimulatedMouse(page, { granted: ["cable"] });
  await page.goto(`${ORIGIN}/`);
  const id = await sim.fault({ kind: "noReply", command: 0x0e });
  expect(await page.evaluate(() => window.exchange([0x55, 0x0e, 0xa5, 0x0b, 0x2e], 300))).toBeNull();
  expect(await sim.faultHits(id)).toBe(1);
  const wrong = await page.evaluate(() => window.exchange([0x55, 0x0e, 0xa5, 0x0b, 0x2c]));
  expect(wrong![1]).toBe(0x0e);
  expect((await sim.violations()).map((v) => v.kind)).toEqual(["fixed"]);
});

test("plugging reloads the app; the mouse, its memory and the log survive, device objects do not", async ({ page }) => {
  const sim = await installSimulatedMouse(page, { plugged: ["cable"], granted: ["cable", "receiver"] });
  await page.goto(`${ORIGIN}/`);
  await page.evaluate(async () => {
    await window.exchange([0x55, 0x21, 0x01, 0x00, 0x03, 0, 0, 0, 0, 0, 6]);
    const [d] = await (navigator as unknown as Nav).hid.getDevices();
    (d as unknown as { mark: number }).mark = 1;
  });
  const reloaded = page.waitForEvent("load");
  await sim.plug("receiver");
  await reloaded;
  await page.waitForFunction(() => sessionStorage.getItem("reloads") === "1");
  const after = await sim.summary();
  expect(after.plugged).toEqual(["cable", "receiver"]);
  expect(after.lighting).toBe(6);
  expect(after.opened).toEqual([]);
  expect(await page.evaluate(async () => (await (navigator as unknown as Nav).hid.getDevices()).map((d) => (d as unknown as { mark?: number }).mark ?? 0))).toEqual([0, 0, 0]);
  expect((await sim.outputs()).map((e) => e.command)).toEqual([0x21]);
});

test("unplugging sends the page a disconnect event with the device", async ({ page }) => {
  const sim = await installSimulatedMouse(page, { plugged: ["bluetooth"], granted: ["bluetooth"] });
  await page.goto(`${ORIGIN}/`);
  await sim.unplug("bluetooth");
  await page.waitForFunction(() => window.events.length > 0);
  expect(await page.evaluate(() => window.events)).toEqual(["disconnect 2265"]);
});

test("a fresh install in a new page starts from its own configuration", async ({ browser }) => {
  for (const battery of [11, 22]) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await serve(page);
    const sim = await installSimulatedMouse(page, { granted: ["cable"], mouse: { battery } });
    await page.goto(`${ORIGIN}/`);
    expect((await sim.summary()).battery).toBe(battery);
    await context.close();
  }
});

declare global {
  interface Window {
    events: string[];
    added: string[] | string | null;
    atLoad: Promise<string>;
    exchange(bytes: number[], timeoutMs?: number): Promise<number[] | null>;
  }
}
