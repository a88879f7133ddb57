// The device list and the device view in the real window, with the simulated
// mouse already granted: what only the host's app:// page shows (its address
// is app://localhost/index.html, where the history refuses a new path), and
// the host's own refusal of a mouse that this user may not open.

import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";

import type { CdpPage } from "./support/cdp";
import { expect, runApp, test as base, waitFor, type RunningApp } from "./support/fixtures";
import { centreOf, click } from "./support/pointer";
import { launchWithSimulator, simulatedMouseFixtures, type SimulatedMouseFixtures } from "./support/simulatedMouse";

const test = base.extend<SimulatedMouseFixtures & { shellApp: RunningApp }>({
  ...simulatedMouseFixtures({ plugged: ["cable"] }),
  shellApp: async ({ desktop, simSocket }, use, testInfo) => {
    // The cable and the receiver were granted on an earlier run.
    const folder = join(desktop.home.dataHome, "com.velhart.ZKVorsel");
    await mkdir(folder, { recursive: true });
    await writeFile(join(folder, "hid-permissions.json"), JSON.stringify({
      version: 1,
      devices: [
        { vendorId: 0xa8a4, productId: 0x2255, serialNumber: "SIM-CABLE-0001" },
        { vendorId: 0xa8a5, productId: 0x2255, serialNumber: "SIM-RECEIVER-0001" },
      ],
    }));
    await runApp({ launch: () => launchWithSimulator(desktop, simSocket) }, use, testInfo);
  },
});

// Which view the shell settled on: the device view on screen, or the list once
// it shows its cards (a mouse is always plugged in here; before its first scan
// the list counts none). The list may hold the device view hidden, prepared for
// the first connect.
function settledView(page: CdpPage) {
  return waitFor(
    () =>
      page.evaluate(() => {
        if (document.querySelector('[data-testid="device-view"]')?.getClientRects().length) return "device view";
        const count = document.querySelector('[data-testid="device-count"]')?.textContent ?? "";
        const cards = document.querySelectorAll('[data-testid="device-card"]').length;
        return cards > 0 && /^Found \d+ devices$/.test(count) ? `list: ${count}` : undefined;
      }),
    { message: "the device view or the device list with its cards" },
  );
}

test.describe("shell in the real window", () => {
  test("Home returns to the list for good: no page error, no product name left in the address", async ({ shellApp, sim }) => {
    const page = shellApp.mainPage;
    expect(await settledView(page)).toBe("list: Found 1 devices");
    await page.evaluate(() => {
      const w = window as any;
      w.__errors = [];
      window.addEventListener("error", (e) => w.__errors.push(String(e.message)));
      window.addEventListener("unhandledrejection", (e) => w.__errors.push(String(e.reason)));
    });

    await click(page, '[data-testid="device-card"]');
    await centreOf(page, '[data-testid="home-button"]');
    expect(await page.evaluate(() => location.pathname + location.search)).toBe("/index.html?productName=ZK%20VORSEL");

    await click(page, '[data-testid="home-button"]');
    await waitFor(() => page.evaluate(() => !document.querySelector('[data-testid="device-view"]')?.getClientRects().length), {
      message: "the device view to go",
    });
    expect(await settledView(page)).toBe("list: Found 1 devices");
    expect(await page.evaluate(() => (window as any).__errors)).toEqual([]);
    expect(await page.evaluate(() => location.href)).toBe("app://localhost/index.html");

    // Plugging in a permitted device reloads the list, which stays a list.
    await page.evaluate(() => ((window as any).__beforePlug = true));
    sim.plug("receiver");
    await waitFor(() => page.evaluate(() => (window as any).__beforePlug !== true && document.readyState === "complete"), {
      message: "the reload after the plug",
    });
    expect(await settledView(page)).toMatch(/^list: /);
    expect(await page.evaluate(() => location.search)).toBe("");
    expect(sim.violations).toEqual([]);
  });

  test("a first connect to a mouse that answers nothing: the prepared view shows, with the notice and no success", async ({ shellApp, sim }) => {
    const page = shellApp.mainPage;
    expect(await settledView(page)).toBe("list: Found 1 devices");
    // The list has prepared the view hidden, out of sight.
    await waitFor(() => page.evaluate(() => {
      const view = document.querySelector('[data-testid="device-view"]');
      return !!view && view.getClientRects().length === 0;
    }), { message: "the prepared device view" });
    sim.faults.noReply({ times: "always" });
    sim.log.clear();
    await click(page, '[data-testid="device-card"]');
    expect(await settledView(page)).toBe("device view");
    await waitFor(() => page.evaluate(() => document.body.innerText.includes("The mouse did not answer every request; some values may not be up to date")), {
      message: "the notice that the mouse did not answer",
    });
    expect(await page.evaluate(() => document.querySelectorAll('[data-testid="device-view"]').length)).toBe(1);
    expect(await page.evaluate(() => /successful/i.test(document.body.innerText))).toBe(false);
    expect(sim.log.commands().length).toBeGreaterThan(0);
    // The battery was not read: the status bar shows the start value, not a reading.
    expect(await page.evaluate(() => document.querySelector('[data-testid="battery-text"]')?.textContent)).toBe("10%");
    // The screenshot once the notice has come in.
    await waitFor(() => page.evaluate(() => [...document.querySelectorAll(".chakra-alert")].some((a) => getComputedStyle(a.closest("[style*=opacity]") ?? a).opacity === "1")), {
      message: "the notice drawn in full",
    });
    await mkdir(join("tests", "artifacts"), { recursive: true });
    await page.screenshot(join("tests", "artifacts", "app-first-connect-silent-mouse.png"));
  });

  test("a mouse that may not be opened: the notice names the rule, and the list stays", async ({ shellApp, sim }) => {
    const page = shellApp.mainPage;
    const refused = sim.faults.denyOpen({ physical: "cable", times: "always" });
    await page.reload();
    expect(await settledView(page)).toBe("list: Found 1 devices");
    // What the first page sent before the fault was armed does not count.
    sim.log.clear();
    await click(page, '[data-testid="device-card"]');
    const notice = await waitFor(
      () => page.evaluate(() => [...document.querySelectorAll(".chakra-alert")].map((e) => e.textContent ?? "").find((t) => t.includes("70-zk-vorsel.rules"))),
      { message: "the notice that the mouse could not be opened" },
    );
    expect(notice).toContain("The mouse could not be opened");
    expect(await settledView(page)).toMatch(/^list: /);
    expect(await page.evaluate(() => location.search)).toBe("");
    expect(sim.faults.hits(refused)).toBeGreaterThan(0);
    expect(sim.log.outputs().filter((entry) => !entry.note?.startsWith("rejected"))).toEqual([]);
  });
});
