// The look of the device view as the real browser computes it: the font stack,
// the dialogs' headers, the lighting menu's red items, and the tab strips'
// fading ends, wheel and scrolling into view.
import type { Locator, Page } from "@playwright/test";
import { test } from "./support/fixtures";
import { expect, openDeviceView, PAGE_TEST_TIMEOUT_MS, showTab, WINDOWS_USER_AGENT } from "./devicePages";

test.use({ locale: "en-US", userAgent: WINDOWS_USER_AGENT, actionTimeout: 20_000 });
test.describe.configure({ timeout: PAGE_TEST_TIMEOUT_MS });

const FONT_STACK = '"Microsoft YaHei", -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif';
const RED = "rgb(237, 31, 38)";

const css = (locator: Locator, property: string) =>
  locator.evaluate((element, name) => getComputedStyle(element).getPropertyValue(name), property);

test.describe("font stack", () => {
  const places: Array<[string, (page: Page) => Locator]> = [
    ["the root element", (page) => page.locator("html")],
    ["the body", (page) => page.locator("body")],
    ["a key tile", (page) => page.locator('[data-testid="key-box"][data-index="1"]')],
    ["a page tab's label", (page) => page.getByTestId("tab-mousedpi").locator("span")],
    ["a key list entry", (page) => page.getByTestId("key-entry").first()],
  ];
  test("the frame's stack reaches the body, the key tiles and the page texts", async ({ page }) => {
    await openDeviceView(page);
    for (const [name, place] of places) {
      expect(await css(place(page), "font-family"), name).toBe(FONT_STACK);
    }
    await expect(page.locator('[data-testid="key-box"][data-index="1"]')).toHaveCSS("font-size", "14px");
  });
});

// On a slow machine (the page's processor slowed down six times) the list was
// still hidden when the toolkit gave it the focus, and the focus went nowhere.
for (const slowdown of [1, 6]) {
  test(`opening the lighting menu shows only the current effect in red; the focus then turns an item red (processor ${slowdown}× slower)`, async ({ page }) => {
    await openDeviceView(page, { plugged: ["receiver"], granted: ["receiver"], mouse: { settings: { lighting_effect: 3 } } });
    await showTab(page, "mouseconfig");
    await expect(page.getByTestId("lighting-menu")).toHaveText("Blue");
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: slowdown });
    await page.getByTestId("lighting-menu").click();
    const options = page.getByTestId("lighting-options");
    const items = options.getByRole("menuitem");
    await expect(items).toHaveCount(10);
    // The menu has taken the focus: the opening is complete.
    await expect.poll(() => options.evaluate((list) => list.contains(document.activeElement))).toBe(true);
    const redItems = () =>
      items.evaluateAll((all, red) => all.filter((item) => getComputedStyle(item).color === red).map((item) => item.textContent), RED);
    expect(await redItems()).toEqual(["Blue"]);
    // The keyboard still reaches the items, and a focused one is red as well.
    await page.keyboard.press("ArrowDown");
    await expect(items.first()).toBeFocused();
    await expect.poll(redItems).toEqual(["Turn Off The Light", "Blue"]);
  });
}

test.describe("tab strips fade an end only while a tab is out of sight behind it", () => {
  // At the tests' window size in English the page tabs fit and the key panel's six tabs do not.
  const strips: Array<[string, (page: Page) => Locator, boolean]> = [
    ["the page tabs", (page) => page.locator(".page-tab-strip"), true],
    ["the key panel's tabs", (page) => page.getByTestId("key-tabs"), false],
  ];
  // Which ends fade, read from the mask: transparent at the start, at the end.
  const fadingEnds = (element: Locator) =>
    css(element, "-webkit-mask-image").then((mask) => {
      if (mask === "none") return "none";
      const stops = [...mask.matchAll(/rgba?\([^)]*\)/g)].map((m) => m[0]);
      const clear = (stop: string | undefined) => stop !== undefined && /rgba\([^)]*,\s*0\)/.test(stop);
      const start = clear(stops[0]);
      const end = clear(stops.at(-1));
      return start && end ? "both" : start ? "start" : end ? "end" : "none";
    });
  for (const [name, strip, fitsAsShown] of strips) {
    test(name, async ({ page }) => {
      await openDeviceView(page);
      const element = strip(page);
      const fits = () => element.evaluate((el) => el.scrollWidth <= el.clientWidth);
      const setWidth = (width: string) =>
        element.evaluate((el, w) => {
          el.style.width = w;
          el.style.minWidth = w ? "0" : "";
          el.style.flexShrink = w ? "0" : "";
        }, width);
      const scrollTo = (where: "start" | "middle" | "end") =>
        element.evaluate((el, to) => {
          const max = el.scrollWidth - el.clientWidth;
          el.scrollTo({ left: to === "start" ? 0 : to === "end" ? max : max / 2, behavior: "instant" as ScrollBehavior });
        }, where);
      expect(await fits()).toBe(fitsAsShown);
      await expect.poll(() => fadingEnds(element)).toBe(fitsAsShown ? "none" : "end");
      // Narrower than its tabs: the end with tabs behind it fades, and only that one.
      await setWidth("120px");
      expect(await fits()).toBe(false);
      for (const [where, ends] of [["start", "end"], ["middle", "both"], ["end", "start"]] as const) {
        await scrollTo(where);
        await expect.poll(() => fadingEnds(element), `scrolled to the ${where}`).toBe(ends);
      }
      // Room for every tab: no fade.
      await setWidth("1200px");
      expect(await fits()).toBe(true);
      await expect.poll(() => fadingEnds(element)).toBe("none");
    });
  }
});

test.describe("the key panel's tab strip", () => {
  const strip = (page: Page) => page.getByTestId("key-tabs");
  const tabOf = (page: Page, label: string) => strip(page).getByRole("tab", { name: label, exact: true });
  const scrollLeft = (page: Page) => strip(page).evaluate((el) => el.scrollLeft);

  /** Whether the tab shows whole, clear of a fading end of the strip. */
  const showsWhole = (page: Page, label: string) =>
    tabOf(page, label).evaluate((tab) => {
      const el = tab.parentElement!;
      const s = el.getBoundingClientRect();
      const t = tab.getBoundingClientRect();
      const max = el.scrollWidth - el.clientWidth;
      const fade = 0.1 * el.clientWidth;
      const startFades = el.scrollLeft > 0.5;
      const endFades = el.scrollLeft < max - 0.5;
      // A pixel either way: the strip's scroll range is whole pixels, its tabs' widths are not.
      return t.left >= s.left + (startFades ? fade : 0) - 1 && t.right <= s.right - (endFades ? fade : 0) + 1;
    });

  test("the wheel turns it sideways while the pointer is over it, both ways, and stops at its ends", async ({ page }) => {
    await openDeviceView(page);
    await expect.poll(() => showsWhole(page, "Fire key")).toBe(false);
    const box = (await strip(page).boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(0, 120);
    await expect.poll(() => scrollLeft(page)).toBeGreaterThan(0);
    // Turned on to the end: the last tabs show and the end no longer fades.
    for (let i = 0; i < 6; i++) await page.mouse.wheel(0, 120);
    await expect.poll(() => showsWhole(page, "Key combination")).toBe(true);
    await expect.poll(() => showsWhole(page, "Fire key")).toBe(true);
    // Back to the start.
    for (let i = 0; i < 8; i++) await page.mouse.wheel(0, -120);
    await expect.poll(() => scrollLeft(page)).toBe(0);
    // Over the list below, the wheel scrolls the list and leaves the strip alone.
    const list = (await page.getByTestId("system-key-list").boundingBox())!;
    await page.mouse.move(list.x + list.width / 2, list.y + 40);
    await page.mouse.wheel(0, 120);
    await page.mouse.wheel(0, -120);
    expect(await scrollLeft(page)).toBe(0);
  });

  test("a tab selected where it was half hidden is scrolled into view whole", async ({ page }) => {
    await openDeviceView(page);
    // Clicked along to the last tab and back, each on the part of it that shows: the tab beside
    // the selected one always peeks in, so a person finds every tab by clicking along.
    for (const label of ["Macro", "Fire key", "Key combination", "Instruction", "Keyboard", "System"]) {
      const part = await tabOf(page, label).evaluate((tab) => {
        const s = tab.parentElement!.getBoundingClientRect();
        const t = tab.getBoundingClientRect();
        const left = Math.max(t.left, s.left);
        const right = Math.min(t.right, s.right);
        return { x: (left + right) / 2, y: t.top + t.height / 2, shown: right - left };
      });
      expect(part.shown, `the part of ${label} that shows`).toBeGreaterThan(8);
      await page.mouse.click(part.x, part.y);
      await expect(tabOf(page, label)).toHaveAttribute("aria-selected", "true");
      await expect.poll(() => showsWhole(page, label), label).toBe(true);
    }
    expect(await scrollLeft(page)).toBe(0);
  });
});

test.describe("dialog headers are 48 px high, the title level with the close cross", () => {
  const dialogs: Array<[string, string, (page: Page) => Promise<Locator>]> = [
    [
      "the reset confirmation",
      "Prompt",
      async (page) => {
        await page.getByTestId("restore-all").click();
        return page.getByTestId("restore-all-dialog");
      },
    ],
    [
      "the profile creation",
      "Create configuration",
      async (page) => {
        await page.getByTestId("profile-create").click();
        return page.getByTestId("profile-create-dialog");
      },
    ],
  ];
  for (const [name, title, open] of dialogs) {
    test(name, async ({ page }) => {
      await openDeviceView(page, { mouse: { keys: [[0x20, 0x01, 0, 0], [0x10, 0x01, 0x06, 0], [0x20, 0x04, 0, 0], [0x20, 0x08, 0, 0], [0x20, 0x10, 0, 0]] } });
      const dialog = await open(page);
      const header = dialog.locator("header");
      await expect(header).toHaveText(title);
      await expect(header).toHaveCSS("height", "48px");
      await expect(header).toHaveCSS("font-size", "16px");
      await expect(header).toHaveCSS("padding-left", "24px");
      await expect(header).toHaveCSS("padding-right", "24px");
      const level = await dialog.evaluate((element) => {
        const head = element.querySelector("header")!.getBoundingClientRect();
        const title = document.createRange();
        title.selectNodeContents(element.querySelector("header")!);
        const text = title.getBoundingClientRect();
        const cross = element.querySelector("button[aria-label=Close]")!.getBoundingClientRect();
        const middle = (r: DOMRect) => r.top + r.height / 2;
        return { textTop: text.top - head.top, toCross: Math.abs(middle(text) - middle(cross)) };
      });
      // The title is clear of the top edge and level with the cross.
      expect(level.textTop).toBeGreaterThan(8);
      expect(level.toCross).toBeLessThanOrEqual(2);
    });
  }
});
