// The frontend's frame inside the real host: the start script's storage,
// the title bar's buttons driving the real window, the blocked context menu.

import { expect, test, waitFor, xprop, type RunningApp } from "./support/fixtures";

async function buttonCentre(app: RunningApp, kind: string): Promise<[number, number]> {
  return app.mainPage.evaluate((k) => {
    const el = document.querySelector(`[data-kind="${k}"]`) as HTMLElement | null;
    if (!el) throw new Error(`no ${k} button`);
    const r = el.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2] as [number, number];
  }, kind);
}

async function shownIcon(app: RunningApp): Promise<string | null> {
  return app.mainPage.evaluate(() => {
    const svg = document.querySelector('[data-kind="maximize"] svg[data-icon], [data-kind="restore"] svg[data-icon]');
    return svg ? svg.getAttribute("data-icon") : null;
  });
}

test.describe("frame in the host", () => {
  test("a first start stores en_US and dark mode; the buttons are live", async ({ app }) => {
    const page = app.mainPage;
    await waitFor(() => page.evaluate(() => !!document.querySelector('[data-kind="minimize"]')), { message: "the title bar" });
    const state = await page.evaluate(() => ({
      lang: localStorage.getItem("lang"),
      htmlLang: document.documentElement.lang,
      mode: localStorage.getItem("chakra-ui-color-mode"),
      disabled: [...document.querySelectorAll("[data-kind]")].map((b) => b.getAttribute("aria-disabled")),
    }));
    expect(state).toEqual({ lang: "en_US", htmlLang: "en", mode: "dark", disabled: [null, null, null] });
  });

  test("the maximize button maximizes the real window, the icon flips to restore, and back", async ({ app, desktop }) => {
    const page = app.mainPage;
    await waitFor(async () => (await shownIcon(app)) === "maximize", { message: "the maximize icon" });
    const [x, y] = await buttonCentre(app, "maximize");
    await page.mouse.click(x, y);
    await waitFor(async () => (await app.invoke("plugin:window|is_maximized", { label: "main" })).value === true, {
      message: "the window to maximize",
    });
    expect(await xprop(desktop, app.windowId, "_NET_WM_STATE")).toContain("_NET_WM_STATE_MAXIMIZED_HORZ");
    await waitFor(async () => (await shownIcon(app)) === "restore", { message: "the restore icon after the resize event" });

    const [rx, ry] = await buttonCentre(app, "maximize").catch(() => buttonCentre(app, "restore"));
    await page.mouse.click(rx, ry);
    await waitFor(async () => (await app.invoke("plugin:window|is_maximized", { label: "main" })).value === false, {
      message: "the window to restore",
    });
    await waitFor(async () => (await shownIcon(app)) === "maximize", { message: "the maximize icon again" });
  });

  test("the minimize button iconifies the window", async ({ app, desktop }) => {
    await waitFor(() => app.mainPage.evaluate(() => !!document.querySelector('[data-kind="minimize"]')), { message: "the title bar" });
    const [x, y] = await buttonCentre(app, "minimize");
    await app.mainPage.mouse.click(x, y);
    await waitFor(async () => /window state: Iconic/.test(await xprop(desktop, app.windowId, "WM_STATE")), {
      message: "the window to be iconic",
    });
  });

  test("no context menu opens anywhere in the page", async ({ app }) => {
    const page = app.mainPage;
    await waitFor(() => page.evaluate(() => !!document.querySelector('[data-kind="minimize"]')), { message: "the title bar" });
    const prevented = await page.evaluate(() =>
      [document.body, document.querySelector("[data-kind=close]")!].map((el) => {
        const ev = new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2 });
        el.dispatchEvent(ev);
        return ev.defaultPrevented;
      }),
    );
    expect(prevented).toEqual([true, true]);
  });

  test("a stored zh_CN shows the Chinese texts and html lang zh", async ({ app }) => {
    const page = app.mainPage;
    await page.evaluate(() => localStorage.setItem("lang", "zh_CN"));
    await page.reload();
    await waitFor(
      () => page.evaluate(() => document.documentElement.lang === "zh" && !!document.querySelector('[aria-label="最小化"]')),
      { message: "the Chinese title bar" },
    );
  });
});
