// The device list and the device view in the built frontend, with the simulated
// mouse as the page's navigator.hid.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { VIEW_FACES } from "../../frontend/pages/viewFaces";
import { installSimulatedMouse, type SimPageOptions, type SimulatedMousePage } from "../sim/playwright";
import { commandByte, CONNECT_COMMANDS } from "../sim/protocol";
import { artifactsDir, expect as baseExpect, test } from "./support/fixtures";
import { listScansEnded } from "./devicePages";

test.use({ locale: "en-US" });
// Other suites share this machine: allow for a slow page, never for a wrong one.
test.describe.configure({ timeout: 90_000 });
const expect = baseExpect.configure({ timeout: 20_000 });

const ONLINE = commandByte("online");
const QUERY = "?productName=ZK%20VORSEL";
/** How long a request waits for its reply. */
const REPLY_WINDOW_MS = 500;

const cards = (page: Page) => page.getByTestId("device-card");
const count = (page: Page) => page.getByTestId("device-count");
const deviceView = (page: Page) => page.getByTestId("device-view");

/** Console lines the registry writes when the chooser was refused (one per scan of an empty list). */
function chooserRefusals(page: Page): { count: number } {
  const seen = { count: 0 };
  page.on("console", (message) => {
    if (message.text().startsWith("error") && message.text().includes("user gesture")) seen.count++;
  });
  return seen;
}

// Tests that depend on the chooser fix the gesture state themselves: every
// page.evaluate (and so every call into the simulation) gives the page a
// transient user activation, which the browser's own state would report.
async function open(page: Page, options: SimPageOptions, path = "/"): Promise<SimulatedMousePage> {
  const sim = await installSimulatedMouse(page, options);
  await page.goto(path);
  return sim;
}

/** The list once its scans have settled: `n` cards and the count line saying so. */
async function listShows(page: Page, n: number) {
  await expect(count(page)).toHaveText(`Found ${n} devices`);
  await expect(cards(page)).toHaveCount(n);
}

/** The list with `n` cards once both of its scans have ended (`listScansEnded`). */
async function listSettled(page: Page, sim: SimulatedMousePage, n: number, interfaces = n) {
  await listScansEnded(sim, interfaces);
  await listShows(page, n);
}

/** Clicks a card and waits until the connect has read everything and added its listeners. */
async function connectByCard(page: Page, sim: SimulatedMousePage, index = 0) {
  await sim.whenIdle();
  await sim.clearLog();
  await cards(page).nth(index).click();
  await expect(deviceView(page)).toBeVisible();
  await sim.waitForOutputs(CONNECT_COMMANDS.length);
  await expect(page.getByTestId("battery-text")).not.toHaveText("");
  await sim.whenIdle();
}

function saveScreenshot(page: Page, name: string) {
  mkdirSync(artifactsDir, { recursive: true });
  return page.screenshot({ path: join(artifactsDir, name) });
}

test.describe("device list", () => {
  test("with nothing permitted it finds 0 devices and opens no chooser", async ({ page }) => {
    const refusals = chooserRefusals(page);
    const sim = await open(page, { plugged: ["cable", "receiver"], granted: [], userGesture: false });
    // Both scans (at once and 300 ms later) asked for the chooser and were refused.
    await expect.poll(() => refusals.count).toBeGreaterThanOrEqual(2);
    await listShows(page, 0);
    expect((await sim.summary()).granted).toEqual([]);
    expect(await sim.commands()).toEqual([]);
  });

  test("add device opens the chooser, grants the mouse and shows its card", async ({ page }) => {
    const sim = await open(page, { plugged: ["cable"], granted: [], chooser: "first", userGesture: false });
    await listShows(page, 0);
    await sim.setUserGesture(true);
    await page.getByTestId("add-device").click();
    await listShows(page, 1);
    expect((await sim.summary()).granted).toContain("cable/config");
    await expect(cards(page).first()).toContainText("ZK VORSEL");
    await expect(cards(page).first().getByAltText("Product image")).toHaveAttribute("src", /products\/mouse\.png$/);
  });

  test("the add button's busy look comes and goes at once", async ({ page }) => {
    const sim = await open(page, { plugged: ["cable"], granted: [], chooser: "first", userGesture: false });
    await listShows(page, 0);
    // The button's opacity at each change of its busy state, taken before anything is drawn: a
    // fade would still show the look it comes from.
    await page.getByTestId("add-device").evaluate((button) => {
      const seen: string[] = [];
      (window as unknown as { busyLooks: string[] }).busyLooks = seen;
      new MutationObserver(() => {
        seen.push(`${button.hasAttribute("data-loading") ? "busy" : "idle"} ${getComputedStyle(button).opacity}`);
      }).observe(button, { attributeFilter: ["data-loading"] });
    });
    await sim.setUserGesture(true);
    await page.getByTestId("add-device").click();
    await listShows(page, 1);
    const seen = await page.evaluate(() => (window as unknown as { busyLooks: string[] }).busyLooks);
    expect(seen[0]).toBe("busy 0.4");
    expect(new Set(seen)).toEqual(new Set(["busy 0.4", "idle 1"]));
  });

  test("a cancelled chooser changes nothing", async ({ page }) => {
    const sim = await open(page, { plugged: ["cable"], granted: [], chooser: "cancel", userGesture: false });
    await listShows(page, 0);
    await sim.setUserGesture(true);
    await page.getByTestId("add-device").click();
    await expect(page.getByTestId("add-device")).toBeEnabled();
    await listShows(page, 0);
    expect((await sim.summary()).granted).toEqual([]);
  });

  for (const [powered, shown] of [
    [true, 1],
    [false, 0],
  ] as const) {
    test(`a receiver whose mouse is ${powered ? "on" : "off"} shows ${shown} card(s)`, async ({ page }) => {
      const sim = await open(page, { plugged: ["receiver"], granted: ["receiver"], mouse: { powered } });
      await sim.waitForOutputs(3, ONLINE);
      await sim.whenIdle();
      await listShows(page, shown);
    });
  }

  test("a wired mouse is listed whatever it answers to the online request", async ({ page }) => {
    const sim = await open(page, { plugged: ["cable"], granted: ["cable"] });
    await listShows(page, 1);
    await sim.fault({ kind: "noReply", command: ONLINE, times: "always" });
    await sim.whenIdle();
    await sim.clearLog();
    await page.reload();
    await sim.waitForOutputs(3, ONLINE);
    await sim.whenIdle();
    await listShows(page, 1);
    await expect(cards(page).first()).toHaveAttribute("data-mode", "有线连接");
  });

  test("plugging a permitted device in while the list shows reloads it", async ({ page }) => {
    const sim = await open(page, { plugged: [], granted: ["cable"] });
    await listShows(page, 0);
    await page.evaluate(() => ((window as unknown as { beforePlug: boolean }).beforePlug = true));
    const reloaded = page.waitForEvent("load");
    await sim.plug("cable");
    await reloaded;
    expect(await page.evaluate(() => (window as unknown as { beforePlug?: boolean }).beforePlug)).toBeUndefined();
    await listShows(page, 1);
  });

  test("screenshot of the device list", async ({ page }) => {
    await open(page, { plugged: ["cable"], granted: ["cable"] });
    await listShows(page, 1);
    await expect(cards(page).first().getByAltText("Product image")).toHaveJSProperty("complete", true);
    await saveScreenshot(page, "device-list.png");
  });
});

test.describe("connecting", () => {
  test("a card click sends exactly the connect requests and shows battery, charging and the badge", async ({ page }) => {
    const sim = await open(page, { plugged: ["receiver"], granted: ["receiver"], mouse: { battery: 64, charging: true } });
    await listSettled(page, sim, 1);
    await connectByCard(page, sim);

    expect(await sim.commands()).toEqual(CONNECT_COMMANDS);
    expect(new Set((await sim.outputs()).map((entry) => entry.device))).toEqual(new Set(["receiver/config"]));
    expect(page.url()).toMatch(/\?productName=ZK%20VORSEL$/);
    await expect(page.getByTestId("battery-text")).toHaveText("Charging");
    await expect(page.getByTestId("battery-icon")).toBeVisible();
    const badge = page.getByTestId("connection-badge");
    await expect(badge).toContainText("2.4G");
    await expect(badge.getByRole("img")).toHaveAttribute("alt", "2.4G");
    // The key page is selected for "home".
    await expect(page.getByTestId("tab-mousekey")).toHaveAttribute("aria-selected", "true");
    await expect(page.getByTestId("panel-mousekey")).toBeVisible();
    expect(await sim.violations()).toEqual([]);

    // The mouse's own battery report reaches the status bar.
    await sim.setBattery(18, false);
    await expect(page.getByTestId("battery-text")).toHaveText("20%");
    await expect(page.getByTestId("battery-indicator")).toHaveAttribute("data-color", "#EA5E56");
  });

  test("the list gives way to the device view in one step, with no empty page between", async ({ page }) => {
    const sim = await open(page, { plugged: ["cable"], granted: ["cable"] });
    await listShows(page, 1);
    // The device view's scripts load once the list is drawn; the shell has them once the page is idle.
    await expect
      .poll(() => page.evaluate(() => performance.getEntriesByType("resource").some((e) => e.name.includes("/static/DeviceView-"))))
      .toBe(true);
    await page.evaluate(() => new Promise((idle) => requestIdleCallback(() => requestIdleCallback(idle))));
    // What the content area holds after each change of the page, seen before the next frame.
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { contentSeen: string[] }).contentSeen = seen;
      new MutationObserver(() => {
        const list = document.querySelector('[data-testid="device-select-page"]') !== null;
        const view = document.querySelector('[data-testid="device-view"]') !== null;
        seen.push(list ? "list" : view ? "view" : "empty");
      }).observe(document.getElementById("root")!, { childList: true, subtree: true });
    });
    await connectByCard(page, sim);
    const seen = await page.evaluate(() => (window as unknown as { contentSeen: string[] }).contentSeen);
    expect(seen).toContain("view");
    expect(seen).not.toContain("empty");
  });

  test("while the list waits, the device view is prepared hidden, with nothing sent to the mouse", async ({ page }) => {
    const sim = await open(page, { plugged: ["cable"], granted: ["cable"] });
    await listSettled(page, sim, 1);
    await sim.clearLog();
    await expect(deviceView(page)).toBeAttached();
    await expect(deviceView(page)).toBeHidden();
    await page.evaluate(() => new Promise((idle) => requestIdleCallback(() => requestIdleCallback(idle))));
    expect(await sim.commands()).toEqual([]);
    await expect(page.getByTestId("device-select-page")).toBeVisible();
    await connectByCard(page, sim);
    await expect(deviceView(page)).toHaveCount(1);
    expect(await sim.commands()).toEqual(CONNECT_COMMANDS);
  });

  test("the device view's scripts load only after the list has shown what its first scan found", async ({ page }) => {
    // The time the count line first says what was found, on the page's clock.
    await page.addInitScript(() => {
      new MutationObserver((_, observer) => {
        if (!/^Found /.test(document.querySelector('[data-testid="device-count"]')?.textContent ?? "")) return;
        (window as unknown as { foundAt: number }).foundAt = performance.now();
        observer.disconnect();
      }).observe(document, { childList: true, subtree: true, characterData: true });
    });
    // A slow mouse: the scan takes a while, in which the page is idle.
    const sim = await open(page, { plugged: ["cable"], granted: ["cable"], latencyMs: 150 });
    await listSettled(page, sim, 1);
    await expect(deviceView(page)).toBeAttached();
    const { foundAt, loadedAt } = await page.evaluate(() => ({
      foundAt: (window as unknown as { foundAt: number }).foundAt,
      loadedAt: performance.getEntriesByType("resource").find((e) => e.name.includes("/static/DeviceView-"))!.startTime,
    }));
    expect(loadedAt).toBeGreaterThan(foundAt);
  });

  test("a page that is never idle still prepares the device view while the list waits", async ({ page }) => {
    // Every frame runs over its budget, as on a busy machine: the page has no idle time at all.
    await page.addInitScript(() => {
      const busyFrame = () => {
        const start = performance.now();
        while (performance.now() - start < 20);
        requestAnimationFrame(busyFrame);
      };
      requestAnimationFrame(busyFrame);
    });
    const sim = await open(page, { plugged: ["cable"], granted: ["cable"] });
    await listSettled(page, sim, 1);
    await expect(deviceView(page)).toBeAttached();
    await expect(deviceView(page)).toBeHidden();
    expect(await page.evaluate(() => performance.getEntriesByType("resource").some((e) => e.name.includes("/static/DeviceView-")))).toBe(true);
  });

  test("every face of the device view's first frame is looked up while the list waits", async ({ page }) => {
    // A face (size, weight, text rendering) that neither the list nor the warm-up draws is looked
    // up in the first connect's layout, a millisecond for each family of the font stack.
    const faces = (root: string) =>
      page.evaluate((selector) => {
        const seen = new Set<string>();
        for (const e of document.querySelectorAll(`${selector} *`)) {
          const ownText = [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim() !== "");
          if (!(ownText || e instanceof HTMLInputElement) || e.getClientRects().length === 0) continue;
          const style = getComputedStyle(e);
          const family = style.fontFamily === getComputedStyle(document.body).fontFamily ? "" : ` in ${style.fontFamily}`;
          seen.add(`${style.fontSize} ${style.fontWeight} ${style.textRendering}${family}`);
        }
        return [...seen];
      }, root);
    const sim = await open(page, { plugged: ["cable"], granted: ["cable"] });
    await listSettled(page, sim, 1);
    const warmed = new Set([
      ...(await faces('[data-testid="device-select-page"]')),
      ...VIEW_FACES.map((f) => `${f.size}px ${f.weight} ${f.rendering.toLowerCase()}`),
    ]);
    await connectByCard(page, sim);
    const missing = (await faces('[data-testid="device-view"]')).filter((face) => !warmed.has(face));
    expect(missing).toEqual([]);
  });

  test("with the cable and the receiver both listed, either card connects the cable", async ({ page }) => {
    const sim = await open(page, { plugged: ["cable", "receiver"], granted: ["cable", "receiver"] });
    await listSettled(page, sim, 2);
    const modes = await cards(page).evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-mode")));
    const receiverCard = modes.indexOf("2.4G连接");
    expect(receiverCard).toBeGreaterThanOrEqual(0);
    await connectByCard(page, sim, receiverCard);

    expect(await sim.commands()).toEqual(CONNECT_COMMANDS);
    expect(new Set((await sim.outputs()).map((entry) => entry.device))).toEqual(new Set(["cable/config"]));
    await expect(page.getByTestId("connection-badge")).toContainText("Wired");
    await expect(page.getByTestId("charge-icon")).toBeVisible();
  });

  test("a reload with the product name in the address connects by itself, without a scan", async ({ page }) => {
    const sim = await open(page, { plugged: ["cable"], granted: ["cable"], mouse: { battery: 92 } }, "/" + QUERY);
    await expect(deviceView(page)).toBeVisible();
    await sim.waitForOutputs(CONNECT_COMMANDS.length);
    await expect(page.getByTestId("battery-text")).toHaveText("90%");
    await sim.whenIdle();
    expect(await sim.commands()).toEqual(CONNECT_COMMANDS);
    await expect(page.getByTestId("connection-badge")).toContainText("Wired");
  });

  test("a mouse that answers nothing still reaches the device view, with a notice", async ({ page }) => {
    // The page's clock runs as usual; the reply windows that run out one after
    // the other are skipped rather than waited out.
    await page.clock.install();
    const sim = await open(page, { plugged: ["cable"], granted: ["cable"] });
    await listShows(page, 1);
    await sim.whenIdle();
    await sim.fault({ kind: "noReply", times: "always" });
    await cards(page).first().click();
    await expect(deviceView(page)).toBeVisible();
    const unanswered = page.getByText("The mouse did not answer every request; some values may not be up to date");
    await expect
      .poll(
        async () => {
          if (await unanswered.isVisible()) return true;
          await page.clock.fastForward(REPLY_WINDOW_MS);
          return false;
        },
        { intervals: [20], timeout: 20_000 },
      )
      .toBe(true);
    await expect(page.getByTestId("battery-text")).toHaveText("10%");
    await expect(page.getByTestId("main-header")).toContainText("ZK VORSEL");
  });

  test("nothing found behind the address leaves a usable list", async ({ page }) => {
    const sim = await open(page, { plugged: ["cable"], granted: [], userGesture: false }, "/" + QUERY);
    await listShows(page, 0);
    await expect(deviceView(page)).toBeHidden();
    // A device granted now can be opened with a click.
    await sim.setChooser("first");
    await sim.setUserGesture(true);
    await page.getByTestId("add-device").click();
    await listShows(page, 1);
    await cards(page).first().click();
    await expect(deviceView(page)).toBeVisible();
  });
});

test.describe("device view", () => {
  for (const unplugged of ["cable", "receiver"] as const) {
    test(`unplugging the ${unplugged} (a permitted device) returns to a fresh list`, async ({ page }) => {
      const sim = await open(page, { plugged: ["cable", "receiver"], granted: ["cable", "receiver"] });
      await listShows(page, 2);
      await connectByCard(page, sim);
      await sim.unplug(unplugged);
      await expect(page.getByTestId("device-select-page")).toBeVisible();
      await expect(page).toHaveURL(/\/$/);
      await listShows(page, 1);
    });
  }

  test("plugging a device in changes nothing", async ({ page }) => {
    const sim = await open(page, { plugged: ["cable"], granted: ["cable", "receiver"] });
    await listShows(page, 1);
    await connectByCard(page, sim);
    await page.evaluate(() => ((window as unknown as { beforePlug: boolean }).beforePlug = true));
    await sim.plug("receiver");
    await sim.whenIdle();
    await expect(deviceView(page)).toBeVisible();
    expect(await page.evaluate(() => (window as unknown as { beforePlug?: boolean }).beforePlug)).toBe(true);
  });

  test("tabs switch the page and the home button goes back to the list", async ({ page }) => {
    const sim = await open(page, { plugged: ["cable"], granted: ["cable"] });
    await listShows(page, 1);
    await connectByCard(page, sim);
    // Every page is created with the view, the hidden ones too.
    for (const key of ["mousekey", "mousedpi", "mouseconfig", "mousesetting"]) {
      await expect(page.getByTestId(`panel-${key}`).locator("*").first()).toBeAttached();
    }

    await page.getByTestId("tab-mousedpi").click();
    await expect(page.getByTestId("panel-mousedpi")).toBeVisible();
    await expect(page.getByTestId("panel-mousekey")).toBeHidden();
    await expect(page.getByTestId("tab-mousedpi").locator("img")).toHaveAttribute("src", /dpi_in\.svg$/);
    await expect(page.getByTestId("tab-mousekey").locator("img")).toHaveAttribute("src", /mouse_out\.svg$/);

    await page.getByTestId("home-button").click();
    await expect(page.getByTestId("device-select-page")).toBeVisible();
    await expect(page).toHaveURL(/\/$/);
    await listShows(page, 1);
  });

  test("the layout and a screenshot of the device view", async ({ page }) => {
    const sim = await open(page, { plugged: ["receiver"], granted: ["receiver"], mouse: { battery: 77 } });
    await listShows(page, 1);
    await connectByCard(page, sim);
    const header = await page.getByTestId("main-header").boundingBox();
    expect(header).toMatchObject({ x: 0, y: 60, height: 60, width: 1530 });
    const sidebar = await page.getByTestId("profile-sidebar").boundingBox();
    expect(sidebar).toMatchObject({ x: 10, y: 120, width: 250 });
    await expect(page.getByTestId("battery-text")).toHaveText("80%");
    await saveScreenshot(page, "device-view.png");
  });
});
