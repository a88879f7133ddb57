// The tray icon, close-to-hide and the second-start hand-over, with a real
// tray host (trayer, XEmbed) and window manager (openbox) on a private X
// server.

import {
  expect,
  findWindows,
  launchApp,
  test,
  waitFor,
  windowGeometry,
  xprop,
  WINDOW_TITLE,
  type Desktop,
  type RunningApp,
} from "./support/fixtures";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";

import { clickTrayIcon, closeTrayMenu, findTrayIcon, findTrayMenu, waitForTrayIcon, windowPixels } from "./support/tray";

const mapState = async (app: RunningApp) => (await windowGeometry(app.desktop, app.windowId)).mapState;
const wmState = async (app: RunningApp) => /window state: (\w+)/.exec(await xprop(app.desktop, app.windowId, "WM_STATE"))?.[1];
const isActive = async (app: RunningApp) =>
  Number(/# (0x[0-9a-f]+)/.exec(await app.desktop.run("xprop", ["-root", "_NET_ACTIVE_WINDOW"]))?.[1]) === Number(app.windowId);

async function waitHidden(app: RunningApp) {
  await waitFor(async () => (await mapState(app)) === "IsUnMapped", { message: "the window to be hidden" });
}
async function waitShown(app: RunningApp) {
  await waitFor(async () => (await mapState(app)) === "IsViewable" && (await wmState(app)) === "Normal", {
    message: "the window to be shown",
  });
}
// A round trip through the program's main thread (the bridge answers there).
async function settle(app: RunningApp) {
  await app.invoke("plugin:window|is_maximized", { label: "main" });
}

async function openMenu(desktop: Desktop, button: 1 | 3) {
  await clickTrayIcon(desktop, button);
  return waitFor(() => findTrayMenu(desktop), { message: "the tray menu" });
}

// The menu's look once it has settled, with the pointer away from it. (Its
// text cannot be read back from the X server; its pixels tell two labels
// apart.)
async function menuLook(desktop: Desktop): Promise<Buffer> {
  const menu = await openMenu(desktop, 3);
  await desktop.run("xdotool", ["mousemove", "5", "5"]);
  let previous: Buffer = Buffer.alloc(0);
  const look = await waitFor(async () => {
    const now = await windowPixels(desktop, menu.id);
    const stable = now.equals(previous) ? now : undefined;
    previous = now;
    return stable;
  }, { message: "the menu to settle" });
  await closeTrayMenu(desktop);
  return look;
}

async function chooseQuit(desktop: Desktop) {
  const { geometry: g } = await openMenu(desktop, 3);
  await desktop.run("xdotool", ["mousemove", String(g.x + Math.floor(g.width / 2)), String(g.y + Math.floor(g.height / 2)), "click", "1"]);
}

test.describe("with a tray host", () => {
  test.use({ desktopOptions: { windowManager: true, trayHost: "trayer" } });

  test("closing hides the window and keeps the program; a left click brings the same page back", async ({ app, desktop }) => {
    await waitForTrayIcon(desktop);
    await app.mainPage.evaluate(() => ((window as any).__pageState = "kept"));

    const closes: [string, () => Promise<unknown>][] = [
      ["the frontend's close button", () => app.invoke("plugin:window|close", { label: "main" })],
      ["Alt+F4", () => desktop.run("xdotool", ["key", "--clearmodifiers", "alt+F4"])],
      ["the window manager's close", () => desktop.run("wmctrl", ["-c", WINDOW_TITLE])],
    ];
    for (const [how, close] of closes) {
      await waitFor(() => isActive(app), { message: `the window to have the focus before ${how}` });
      await close();
      await waitHidden(app);
      expect(app.running, how).toBe(true);
      expect(await findTrayIcon(desktop), how).toBeDefined();

      await clickTrayIcon(desktop, 1);   // a left press also opens the menu
      await waitShown(app);
      await waitFor(() => isActive(app), { message: "the window to take the focus" });
      await waitFor(() => findTrayMenu(desktop), { message: "the menu opened by the left press" });
      await closeTrayMenu(desktop);
      expect(await app.mainPage.evaluate(() => (window as any).__pageState), how).toBe("kept");
    }
  });

  test("a left click restores a minimised window; a right click only opens the menu", async ({ app, desktop }) => {
    await waitForTrayIcon(desktop);
    await app.invoke("plugin:window|minimize", { label: "main" });
    await waitFor(async () => (await wmState(app)) === "Iconic", { message: "the window to be minimised" });
    await clickTrayIcon(desktop, 1);
    await waitShown(app);
    await closeTrayMenu(desktop);

    await app.invoke("plugin:window|close", { label: "main" });
    await waitHidden(app);
    await openMenu(desktop, 3);
    await settle(app);
    expect(await mapState(app)).toBe("IsUnMapped");
    await closeTrayMenu(desktop);

    // Middle clicks change nothing either.
    await clickTrayIcon(desktop, 2);
    await settle(app);
    expect(await mapState(app)).toBe("IsUnMapped");
    expect(await findTrayMenu(desktop)).toBeUndefined();
  });

  test.describe("a title-bar tooltip does not stay after the window was minimised by its button and brought back", () => {
    // Whether the pointer rested on the button until its tooltip showed before the press.
    for (const rested of [true, false]) {
      test(rested ? "the tooltip was showing at the press" : "the press came before the tooltip", async ({ app, desktop }) => {
        await waitForTrayIcon(desktop);
        const page = app.mainPage;
        const tooltips = () => page.evaluate(() => [...document.querySelectorAll('[role="tooltip"]')].map((t) => t.textContent));
        const button = await waitFor(
          () =>
            page.evaluate(() => {
              const r = document.querySelector('[data-kind="minimize"]')?.getBoundingClientRect();
              return r && r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : undefined;
            }),
          { message: "the minimize button" },
        );
        await page.mouse.move(button.x, button.y);
        if (rested) await waitFor(async () => (await tooltips()).includes("Minimize"), { message: "the tooltip under the resting pointer" });
        await page.mouse.down(button.x, button.y);
        await page.mouse.up(button.x, button.y);
        await waitFor(async () => (await wmState(app)) === "Iconic", { message: "the window to be minimised" });
        // The focus stayed where it was: the button took none from the press.
        expect(await page.evaluate(() => document.activeElement?.getAttribute("data-kind") ?? null)).toBeNull();

        await clickTrayIcon(desktop, 1);
        await waitShown(app);
        await closeTrayMenu(desktop);
        await waitFor(() => page.evaluate(() => document.hasFocus()), { message: "the window's focus back" });
        // Longer than the tooltip's delay: one that a focus or a pending rest would open has opened.
        await page.evaluate(() => new Promise((done) => setTimeout(done, 1000)));
        await waitFor(async () => (await tooltips()).length === 0, { timeout: 5_000, message: "no tooltip over the page" });
      });
    }
  });

  test("Quit ends the program with 0 and takes the icon away; a new start right after is the first instance", async ({ app, desktop }) => {
    await waitForTrayIcon(desktop);
    await chooseQuit(desktop);
    expect(await app.waitForExit()).toEqual({ code: 0, signal: null });
    await waitFor(async () => (await findTrayIcon(desktop)) === undefined, { message: "the icon to leave the tray" });

    const again = await launchApp(desktop);
    try {
      await waitForTrayIcon(desktop);
      expect(again.running).toBe(true);
      expect(await findWindows(desktop, WINDOW_TITLE)).toHaveLength(1);
    } finally {
      await again.stop();
    }
  });

  test("update_tray_language relabels the Quit item, which still quits", async ({ app, desktop }) => {
    // Seven looks at the opened menu, each waiting for the menu to be drawn: on a
    // loaded machine this takes minutes, so the limit is for a hung test only.
    test.setTimeout(360_000);
    await waitForTrayIcon(desktop);
    // A packaged page without the frontend, whose own components relabel the
    // item whenever they are shown.
    await app.mainPage.goto("app://localhost/index.txt");

    const relabel = async (lang: string) =>
      expect(await app.invoke("update_tray_language", { lang })).toEqual({ ok: true, value: null });
    await relabel("zh");
    const chinese = await menuLook(desktop);   // "退出"
    await relabel("ja");
    const japanese = await menuLook(desktop);  // "終了"
    expect(japanese.equals(chinese)).toBe(false);
    await relabel("en");
    const english = await menuLook(desktop);   // "Quit"
    expect(english.equals(chinese) || english.equals(japanese)).toBe(false);

    // The same code gives the same look again; an unknown one the fallback.
    await relabel("ja_JP");
    expect((await menuLook(desktop)).equals(japanese)).toBe(true);
    await relabel("EN");
    expect((await menuLook(desktop)).equals(chinese)).toBe(true);
    await relabel("ja");

    const missing = await app.invoke("update_tray_language", {});
    expect(missing.ok).toBe(false);
    expect(String(missing.value)).toContain("`lang`");
    expect((await menuLook(desktop)).equals(japanese)).toBe(true);

    await chooseQuit(desktop);
    expect(await app.waitForExit()).toEqual({ code: 0, signal: null });
  });

  test("a second start brings the hidden window back and exits 0; a minimised window stays minimised", async ({ app, desktop }) => {
    await waitForTrayIcon(desktop);
    await app.invoke("plugin:window|close", { label: "main" });
    await waitHidden(app);

    const second = await launchApp(desktop, { debugging: false, args: ["--some", "a|b"] });
    expect(await second.waitForExit()).toEqual({ code: 0, signal: null });
    await waitShown(app);
    await waitFor(() => isActive(app), { message: "the window to take the focus" });
    expect(await findWindows(desktop, WINDOW_TITLE)).toHaveLength(1);
    expect(app.running).toBe(true);

    await app.invoke("plugin:window|minimize", { label: "main" });
    await waitFor(async () => (await wmState(app)) === "Iconic", { message: "the window to be minimised" });
    const third = await launchApp(desktop, { debugging: false });
    expect(await third.waitForExit()).toEqual({ code: 0, signal: null });
    // The running instance answered only after it had shown and focused.
    await settle(app);
    expect(await wmState(app)).toBe("Iconic");
    expect(await isActive(app)).toBe(false);
  });
});

test.describe("without a tray host", () => {
  test("closing minimises the window instead of hiding it", async ({ app }) => {
    await app.invoke("plugin:window|close", { label: "main" });
    await waitFor(async () => (await wmState(app)) === "Iconic", { message: "the window to be minimised" });
    expect(app.running).toBe(true);
    expect(await mapState(app)).not.toBe("IsViewable");
  });
});

test.describe("single instance", () => {
  test("two starts at the same instant leave exactly one running instance", async ({ desktop }) => {
    const [a, b] = await Promise.all([launchApp(desktop, { debugging: false }), launchApp(desktop, { debugging: false })]);
    try {
      const gone = await Promise.race([a.exited.then(() => a), b.exited.then(() => b)]);
      expect(await gone.waitForExit()).toEqual({ code: 0, signal: null });
      const kept = gone === a ? b : a;
      await waitFor(async () => (await findWindows(desktop, WINDOW_TITLE)).length === 1, { message: "the one window" });
      expect(kept.running).toBe(true);
      expect(await findWindows(desktop, WINDOW_TITLE)).toHaveLength(1);
    } finally {
      await a.stop();
      await b.stop();
    }
  });

  test("a second start whose running instance does not answer gives up after a bound, with one line", async ({ app, desktop }) => {
    // The running instance is stopped: it holds its lock and its socket takes
    // the message, but nothing answers.
    process.kill(app.proc.pid!, "SIGSTOP");
    try {
      const second = await launchApp(desktop, { debugging: false });
      expect(await second.waitForExit(60_000)).toEqual({ code: 101, signal: null });
      const lines = second.stderr.trim().split("\n").filter((l) => !l.includes("sandbox is switched off"));
      expect(lines).toHaveLength(1);
      expect(lines[0]).toMatch(
        new RegExp(`^error while running the application: .*the instance with process id ${app.proc.pid} uses the data folder .* but did not answer within 10 s$`),
      );
    } finally {
      process.kill(app.proc.pid!, "SIGCONT");
    }
    expect(app.running).toBe(true);
    expect(await findWindows(desktop, WINDOW_TITLE)).toHaveLength(1);
  });

  test("the instance lock guards the data folder: a start with another runtime directory hands over to the running one", async ({ app, desktop }) => {
    await app.mainPage.evaluate(() => localStorage.setItem("zkv-one-folder", "first"));
    await app.invoke("plugin:window|hide", { label: "main" });
    await waitHidden(app);
    const otherRuntime = join(desktop.home.root, "run-other");
    await mkdir(otherRuntime, { mode: 0o700 });
    const second = await launchApp(desktop, { debugging: false, env: { XDG_RUNTIME_DIR: otherRuntime } });
    expect(await second.waitForExit()).toEqual({ code: 0, signal: null });
    await waitShown(app);
    expect(await findWindows(desktop, WINDOW_TITLE)).toHaveLength(1);
    expect(await app.mainPage.evaluate(() => localStorage.getItem("zkv-one-folder"))).toBe("first");
  });

  test("an instance that crashed does not block the next start", async ({ app, desktop }) => {
    process.kill(-app.proc.pid!, "SIGKILL");
    await app.waitForExit();
    const next = await launchApp(desktop);
    try {
      expect(next.running).toBe(true);
      expect(await next.mainPage.url()).toBe("app://localhost/index.html");
    } finally {
      await next.stop();
    }
  });
});
