import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { downloadFailedEvent, hostDragRegionAttribute, windowResizedEvent } from "../../frontend/host/wireNames";
import { artifactsDir, expect, test } from "./support/fixtures";

test.use({ locale: "en-US" });

const button = (page: Page, slot: "minimize" | "size" | "close") =>
  page.locator(`.title-bar__btn--${slot === "size" ? "maximize" : slot}`);


async function openLive(page: Page) {
  await page.goto("/");
  await expect(page.getByTestId("root-page")).toBeVisible();
}

function storedLanguage(page: Page) {
  return page.evaluate(() => localStorage.getItem("lang"));
}

async function hoverTooltip(page: Page, slot: "minimize" | "size" | "close") {
  await button(page, slot).hover();
  const tooltip = page.getByRole("tooltip");
  await expect(tooltip).toBeVisible();
  return tooltip;
}

function saveScreenshot(page: Page, name: string) {
  mkdirSync(artifactsDir, { recursive: true });
  return page.screenshot({ path: join(artifactsDir, name) });
}

test.describe("boot", () => {
  test("empty storage in a plain browser: English, dark", async ({ page }) => {
    await openLive(page);
    expect(await storedLanguage(page)).toBe("en_US");
    await expect(page.locator("html")).toHaveAttribute("lang", "en");
    await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");
    await expect(page.locator("body")).toHaveClass(/chakra-ui-dark/);
    expect(await page.evaluate(() => localStorage.getItem("chakra-ui-color-mode"))).toBe("dark");
    await expect(await hoverTooltip(page, "minimize")).toHaveText("Minimize");
  });

  test("empty storage in the host: en_US stored and sent to the tray", async ({ page, fakeHost }) => {
    const host = await fakeHost();
    await openLive(page);
    expect(await storedLanguage(page)).toBe("en_US");
    await expect(page.locator("html")).toHaveAttribute("lang", "en");
    await expect.poll(() => host.callsTo("update_tray_language")).toContainEqual({
      cmd: "update_tray_language",
      args: { lang: "en_US" },
    });
  });

  test("stored zh_CN shows Chinese texts", async ({ page }) => {
    await page.addInitScript(() => localStorage.setItem("lang", "zh_CN"));
    await openLive(page);
    await expect(page.locator("html")).toHaveAttribute("lang", "zh");
    await expect(await hoverTooltip(page, "minimize")).toHaveText("最小化");
    await expect(await hoverTooltip(page, "close")).toHaveText("关闭");
    expect(await storedLanguage(page)).toBe("zh_CN");
  });

  test("stored zh: Chinese texts and document lang zh", async ({ page, fakeHost }) => {
    const host = await fakeHost();
    await page.addInitScript(() => localStorage.setItem("lang", "zh"));
    await openLive(page);
    await expect(page.locator("html")).toHaveAttribute("lang", "zh");
    await expect(await hoverTooltip(page, "size")).toHaveText("最大化");
    await expect.poll(() => host.callsTo("update_tray_language")).toContainEqual({
      cmd: "update_tray_language",
      args: { lang: "zh" },
    });
  });

  test("stored ja_JP: English texts, the code kept, no Japanese pack fetched", async ({ page, fakeHost }) => {
    const host = await fakeHost();
    await page.addInitScript(() => localStorage.setItem("lang", "ja_JP"));
    // The page's own requests, those its cache answers included.
    const requested: string[] = [];
    page.on("request", (request) => requested.push(new URL(request.url()).pathname));
    await openLive(page);
    await expect(page.locator("html")).toHaveAttribute("lang", "en");
    await expect(await hoverTooltip(page, "minimize")).toHaveText("Minimize");
    expect(await storedLanguage(page)).toBe("ja_JP");
    expect(requested.filter((path) => /\/static\/index-/.test(path))).toHaveLength(1);
    expect(requested.filter((path) => /ja_JP|zh_CN/.test(path))).toEqual([]);
    await expect.poll(() => host.callsTo("update_tray_language")).toContainEqual({
      cmd: "update_tray_language",
      args: { lang: "ja_JP" },
    });
  });

  for (const code of ["constructor", "__proto__", "toString", "hasOwnProperty", "valueOf"]) {
    test(`stored ${code} counts as no stored code: English, en_US stored and sent`, async ({ page, fakeHost }) => {
      const errors: string[] = [];
      page.on("pageerror", (error) => errors.push(String(error)));
      const host = await fakeHost();
      await page.addInitScript((stored) => localStorage.setItem("lang", stored), code);
      await openLive(page);
      await expect(await hoverTooltip(page, "minimize")).toHaveText("Minimize");
      expect(await storedLanguage(page)).toBe("en_US");
      await expect.poll(() => host.callsTo("update_tray_language")).toContainEqual({
        cmd: "update_tray_language",
        args: { lang: "en_US" },
      });
      expect((await host.callsTo("update_tray_language")).filter((call) => call.args.lang !== "en_US")).toEqual([]);
      expect(errors).toEqual([]);
    });
  }

  test("boots in the host without console errors", async ({ page, fakeHost }) => {
    const errors: string[] = [];
    page.on("console", (message) => {
      if (message.type() === "error") errors.push(message.text());
    });
    page.on("pageerror", (error) => errors.push(String(error)));
    const host = await fakeHost();
    await openLive(page);
    // Live: the title bar listens for resizes, the page for downloads the host could not write.
    await expect
      .poll(async () => (await host.callsTo("plugin:event|listen")).map((call) => call.args.event).sort())
      .toEqual([downloadFailedEvent, windowResizedEvent].sort());
    await hoverTooltip(page, "close");
    expect(errors).toEqual([]);
  });

  test("a rejected tray update is only a console warning", async ({ page, fakeHost }) => {
    const warnings: string[] = [];
    page.on("console", (message) => {
      if (message.type() === "warning") warnings.push(message.text());
    });
    await fakeHost({ rejections: { update_tray_language: null } });
    await openLive(page);
    await expect.poll(() => warnings.some((text) => text.includes("tray language"))).toBe(true);
    await expect(await hoverTooltip(page, "minimize")).toHaveText("Minimize");
  });
});

test.describe("browser language with empty storage", () => {
  test.use({ locale: "zh-TW" });

  test("any Chinese browser language gives zh_CN outside the host", async ({ page }) => {
    await openLive(page);
    expect(await storedLanguage(page)).toBe("zh_CN");
    await expect(page.locator("html")).toHaveAttribute("lang", "zh");
    await expect(await hoverTooltip(page, "minimize")).toHaveText("最小化");
  });

  test("the host ignores the browser language", async ({ page, fakeHost }) => {
    await fakeHost();
    await openLive(page);
    expect(await storedLanguage(page)).toBe("en_US");
    await expect(page.locator("html")).toHaveAttribute("lang", "en");
  });
});

test.describe("title bar in the host", () => {
  test("asks for the window state and listens for resizes on show", async ({ page, fakeHost }) => {
    const host = await fakeHost();
    await openLive(page);
    await expect.poll(() => host.callsTo("plugin:window|is_maximized")).toContainEqual({
      cmd: "plugin:window|is_maximized",
      args: { label: "main" },
    });
    const listens = (await host.callsTo("plugin:event|listen")).filter((call) => call.args.event !== downloadFailedEvent);
    expect(listens).toHaveLength(1);
    expect(listens[0].args).toMatchObject({ event: windowResizedEvent, target: { kind: "Window", label: "main" } });
    await expect(page.locator(".title-bar")).toHaveAttribute(hostDragRegionAttribute, "true");
  });

  test("the buttons send the window commands", async ({ page, fakeHost }) => {
    const host = await fakeHost();
    await openLive(page);
    await expect(page.locator(".title-bar")).toHaveClass(/title-bar--host/);
    await button(page, "minimize").click();
    await button(page, "size").click();
    await button(page, "close").click();
    const windowCommands = async () =>
      (await host.calls()).filter((c) => /^plugin:window\|(minimize|maximize|unmaximize|close)$/.test(c.cmd));
    await expect.poll(windowCommands).toEqual([
      { cmd: "plugin:window|minimize", args: { label: "main" } },
      { cmd: "plugin:window|maximize", args: { label: "main" } },
      { cmd: "plugin:window|close", args: { label: "main" } },
    ]);
  });

  test("the icon follows the resize event, and only it", async ({ page, fakeHost }) => {
    const host = await fakeHost();
    await openLive(page);
    await expect.poll(() => host.listenerCount(windowResizedEvent)).toBe(1);
    const size = button(page, "size");
    await expect(size).toHaveAttribute("data-kind", "maximize");

    // Maximizing through the host (button, double press or system) changes nothing until the window resizes.
    await host.setResponse("plugin:window|is_maximized", true);
    await size.click();
    await expect.poll(() => host.callsTo("plugin:window|maximize")).toHaveLength(1);
    await expect(size).toHaveAttribute("data-kind", "maximize");

    await host.emit(windowResizedEvent, { width: 1920, height: 1080 });
    await expect(size).toHaveAttribute("data-kind", "restore");
    // The press keeps the tooltip shut until the pointer has left the button: leave, then come back.
    await page.mouse.move(700, 400);
    await expect(await hoverTooltip(page, "size")).toHaveText("Restore");
    await size.click();
    await expect.poll(() => host.callsTo("plugin:window|unmaximize")).toHaveLength(1);

    await host.setResponse("plugin:window|is_maximized", false);
    await host.emit(windowResizedEvent, { width: 1530, height: 865 });
    await expect(size).toHaveAttribute("data-kind", "maximize");
  });

  test("a failing window command is logged and the button stays usable", async ({ page, fakeHost }) => {
    const errors: string[] = [];
    page.on("console", (message) => {
      if (message.type() === "error") errors.push(message.text());
    });
    const host = await fakeHost({ rejections: { "plugin:window|minimize": "refused" } });
    await openLive(page);
    await button(page, "minimize").click();
    await expect.poll(() => errors.some((text) => text.startsWith("Failed to minimize window:"))).toBe(true);
    await button(page, "minimize").click();
    await expect.poll(() => host.callsTo("plugin:window|minimize")).toHaveLength(2);
  });

  test("the context menu is blocked everywhere in the page", async ({ page, fakeHost }) => {
    await fakeHost();
    await openLive(page);
    await page.evaluate(() => {
      (window as unknown as { menuBlocked: boolean[] }).menuBlocked = [];
      window.addEventListener("contextmenu", (e) =>
        (window as unknown as { menuBlocked: boolean[] }).menuBlocked.push(e.defaultPrevented),
      );
    });
    await page.mouse.click(700, 400, { button: "right" });
    await page.mouse.click(300, 30, { button: "right" });
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { menuBlocked: boolean[] }).menuBlocked))
      .toEqual([true, true]);
  });

  test("has the frame's geometry", async ({ page, fakeHost }) => {
    await fakeHost();
    await openLive(page);
    const bar = await page.locator(".title-bar").boundingBox();
    expect(bar).toMatchObject({ x: 0, y: 0, height: 60, width: 1530 });
    const logo = await page.locator(".title-bar__logo").boundingBox();
    expect(logo).toMatchObject({ x: 20, width: 101, height: 40 });
    const boxes = await Promise.all((["minimize", "size", "close"] as const).map((s) => button(page, s).boundingBox()));
    expect(boxes.map((b) => [b!.x, b!.width, b!.height])).toEqual([
      [1530 - 138, 46, 60],
      [1530 - 92, 46, 60],
      [1530 - 46, 46, 60],
    ]);
    await expect(button(page, "close")).toHaveCSS("opacity", "1");
    await expect(button(page, "close")).toHaveCSS("cursor", "pointer");
    const content = await page.locator(".app-content").boundingBox();
    expect(content).toMatchObject({ y: 60, height: 865 - 60 });
  });
});

test.describe("title bar outside the host", () => {
  test("the buttons are inert at half opacity", async ({ page }) => {
    // A command bridge without the host's API object: the page is not in the host
    // and must not use it.
    await page.addInitScript(() => {
      const calls: string[] = [];
      Object.defineProperty(window, "bridgeCalls", { value: calls });
      Object.defineProperty(window, "hostBridgeInternals", {
        value: { invoke: (cmd: string) => (calls.push(cmd), Promise.resolve(null)) },
      });
    });
    await openLive(page);
    for (const slot of ["minimize", "size", "close"] as const) {
      await expect(button(page, slot)).toHaveCSS("opacity", "0.5");
      await expect(button(page, slot)).toHaveCSS("cursor", "not-allowed");
      // aria-disabled: a real press still reaches the button, which must do nothing with it.
      await button(page, slot).click({ force: true });
    }
    await expect(button(page, "size")).toHaveAttribute("data-kind", "maximize");
    await expect(page.locator(".title-bar")).toHaveAttribute(hostDragRegionAttribute, "false");
    expect(await page.evaluate(() => (window as unknown as { bridgeCalls: string[] }).bridgeCalls)).toEqual([]);
  });

  test("the browser's context menu stays", async ({ page }) => {
    await openLive(page);
    const prevented = await page.evaluate(() => {
      const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    });
    expect(prevented).toBe(false);
  });
});

test.describe("pages before and without scripts", () => {
  test.use({ javaScriptEnabled: false });

  test("the start page shows the title bar and Loading...", async ({ page }) => {
    await page.goto("/");
    await expect(page.locator(".title-bar")).toBeVisible();
    await expect(page.locator(".title-bar__btn")).toHaveCount(3);
    await expect(button(page, "minimize")).toHaveCSS("opacity", "0.5");
    await expect(page.locator(".app-content")).toHaveText("Loading...");
  });
});

test.describe("not-found page", () => {
  test("shows 404 inside the same frame", async ({ page }) => {
    await page.goto("/404");
    await expect(page).toHaveTitle("404: This page could not be found.");
    await expect(page.getByRole("heading", { name: "404" })).toBeVisible();
    await expect(page.getByText("This page could not be found.")).toBeVisible();
    await expect(page.locator(".title-bar")).toBeVisible();
    await expect(page.locator("html")).toHaveAttribute("data-theme", "dark");
  });
});

test.describe("screenshots", () => {
  for (const lang of ["en_US", "zh_CN"]) {
    test(`frame in ${lang}`, async ({ page, fakeHost }) => {
      await fakeHost();
      await page.addInitScript((code) => localStorage.setItem("lang", code), lang);
      await openLive(page);
      await hoverTooltip(page, "size");
      await saveScreenshot(page, `frame-${lang}.png`);
    });
  }

  test("frame outside the host", async ({ page }) => {
    await openLive(page);
    await saveScreenshot(page, "frame-browser.png");
  });
});
