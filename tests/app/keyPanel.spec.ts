// The key panel in the program's own web view, at the window's smallest size,
// where its fonts and its engine decide what fits: the tab strip under the
// wheel and under clicks, and the macro tab's three buttons in one row, in
// English and Chinese.

import { expect, runApp, test as base, waitFor, type RunningApp } from "./support/fixtures";
import { launchWithSimulator, simulatedMouseFixtures, type SimulatedMouseFixtures } from "./support/simulatedMouse";
import type { SimSocketServer } from "../sim/socket";
import { grantAndOpenStartPage } from "./support/devicePage";

const test = base.extend<SimulatedMouseFixtures & { lang: string; keyPage: RunningApp }>({
  ...simulatedMouseFixtures({ plugged: ["cable"] }),
  lang: ["en_US", { option: true }],
  /** The program on the key page in `lang`, the simulated mouse connected. */
  keyPage: async ({ desktop, simSocket, lang }, use, testInfo) =>
    runApp({ launch: () => launchWithSimulator(desktop, simSocket), prepare: (app) => openKeyPage(app, simSocket, lang) }, use, testInfo),
});

async function openKeyPage(app: RunningApp, socket: SimSocketServer, lang: string): Promise<void> {
  const page = app.mainPage;
  await grantAndOpenStartPage(app, socket, { beforeStart: () => page.evaluate((code) => localStorage.setItem("lang", code), lang) });
  await waitFor(() => page.evaluate(() => document.querySelectorAll('[data-testid="key-tabs"] [role="tab"]').length === 6), {
    message: "the key panel's tabs",
  });
}

interface StripState {
  scrollLeft: number;
  max: number;
  /** Each tab: the part of it that shows, and whether it shows whole and clear of a fading end. */
  tabs: Array<{ x: number; y: number; shown: number; whole: boolean; selected: boolean }>;
}

const stripState = (app: RunningApp) =>
  app.mainPage.evaluate((): StripState => {
    const strip = document.querySelector('[data-testid="key-tabs"]') as HTMLElement;
    const s = strip.getBoundingClientRect();
    const max = strip.scrollWidth - strip.clientWidth;
    const fade = 0.1 * strip.clientWidth;
    const startFades = strip.scrollLeft > 0.5;
    const endFades = strip.scrollLeft < max - 0.5;
    return {
      scrollLeft: strip.scrollLeft,
      max,
      tabs: [...strip.querySelectorAll('[role="tab"]')].map((tab) => {
        const t = tab.getBoundingClientRect();
        const left = Math.max(t.left, s.left);
        const right = Math.min(t.right, s.right);
        return {
          x: (left + right) / 2,
          y: t.top + t.height / 2,
          shown: right - left,
          whole: t.left >= s.left + (startFades ? fade : 0) - 1 && t.right <= s.right - (endFades ? fade : 0) + 1,
          selected: tab.getAttribute("aria-selected") === "true",
        };
      }),
    };
  });

test.describe("the key panel's tab strip in the web view", () => {
  test("English: the tabs do not fit; the wheel turns the strip, and a tab clicked where it peeks in is scrolled into view whole", async ({ keyPage: app }) => {
    const first = await stripState(app);
    expect(first.max).toBeGreaterThan(0);
    expect(first.tabs[4].whole).toBe(false);

    // The wheel over the strip turns it to its end, where the last tab shows whole.
    const over = first.tabs[1];
    await app.mainPage.mouse.move(over.x, over.y);
    for (let turn = 0; turn < 6; turn++) await app.mainPage.mouse.wheel(over.x, over.y, 0, 120);
    const turned = await waitFor(async () => {
      const state = await stripState(app);
      return state.scrollLeft >= state.max - 1 ? state : undefined;
    }, { message: "the strip turned to its end" });
    expect(turned.tabs[5].whole).toBe(true);
    // And back to its start.
    for (let turn = 0; turn < 8; turn++) await app.mainPage.mouse.wheel(over.x, over.y, 0, -120);
    await waitFor(async () => (await stripState(app)).scrollLeft === 0, { message: "the strip back at its start" });

    // Clicked along, each tab on the part of it that shows.
    for (const index of [3, 4, 5, 2, 1, 0]) {
      const before = await stripState(app);
      const tab = before.tabs[index];
      expect(tab.shown, `the part of tab ${index} that shows`).toBeGreaterThan(8);
      await app.mainPage.mouse.click(tab.x, tab.y);
      await waitFor(async () => {
        const state = await stripState(app);
        return state.tabs[index].selected && state.tabs[index].whole;
      }, { message: `tab ${index} selected and whole` });
    }
  });
});

test.describe("the macro tab's three buttons in one row", () => {
  for (const lang of ["en_US", "zh_CN"]) {
    test.describe(lang, () => {
      test.use({ lang });
      test("one row, no label cut", async ({ keyPage: app }) => {
        const macroTab = (await stripState(app)).tabs[3];
        await app.mainPage.mouse.click(macroTab.x, macroTab.y);
        const row = await waitFor(
          () =>
            app.mainPage.evaluate(() => {
              const buttons = ["macro-new", "macro-export", "macro-import"].map(
                (id) => document.querySelector(`[data-testid="${id}"]`) as HTMLElement | null,
              );
              if (buttons.some((b) => !b || b.getBoundingClientRect().width === 0)) return undefined;
              const panel = (document.querySelector('[data-testid="macro-tools"]') as HTMLElement).getBoundingClientRect();
              return buttons.map((b) => {
                const r = b!.getBoundingClientRect();
                const label = b!.querySelector("span:last-child") as HTMLElement;
                return {
                  top: Math.round(r.top),
                  inside: r.left >= panel.left - 0.5 && r.right <= panel.right + 0.5,
                  cut: label.scrollWidth > label.clientWidth + 0.5,
                  text: b!.textContent,
                };
              });
            }),
          { message: "the macro tab's buttons" },
        );
        expect(new Set(row.map((b) => b.top)).size, JSON.stringify(row)).toBe(1);
        expect(row.map((b) => [b.inside, b.cut])).toEqual([[true, false], [true, false], [true, false]]);
      });
    });
  }
});
