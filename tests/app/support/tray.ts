// The program's tray icon and tray menu as X windows on a desktop with a
// tray host (XEmbed: trayer or tint2).

import { type Desktop, waitFor, windowGeometry, type WindowGeometry } from "./desktop";

// The program's X window class: its executable's name as the instance, its
// identifier (the application's name, which the desktop file matches) as
// the class.
const CLASS = "com\\.velhart\\.ZKVorsel";

async function visibleWindowsOfClass(desktop: Desktop): Promise<string[]> {
  const out = await desktop.run("xdotool", ["search", "--onlyvisible", "--class", CLASS]).catch(() => "");
  return out.split("\n").map((s) => s.trim()).filter(Boolean);
}

// The docked icon: a visible window of the program inside the tray host's
// panel (not the main window, not a menu).
export async function findTrayIcon(desktop: Desktop): Promise<{ id: string; geometry: WindowGeometry } | undefined> {
  const topLevel = new Set(
    [...(await desktop.run("xwininfo", ["-root", "-children"])).matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((m) => Number(m[1])),
  );
  for (const id of await visibleWindowsOfClass(desktop)) {
    if (topLevel.has(Number(id))) continue;   // a menu
    const name = await desktop.run("xprop", ["-id", id, "WM_NAME"]).catch(() => "");
    if (/"ZK Vorsel"/.test(name)) continue;   // the main window
    const geometry = await windowGeometry(desktop, id);
    if (geometry.mapState === "IsViewable" && geometry.width > 1 && geometry.width <= 64) return { id, geometry };
  }
  return undefined;
}

export async function waitForTrayIcon(desktop: Desktop) {
  return waitFor(() => findTrayIcon(desktop), { message: "the tray icon in the notification area" });
}

// The open tray menu: a mapped override-redirect window of the program
// straight under the root (the main window sits in the window manager's
// frame, the icon in the tray host's panel).
export async function findTrayMenu(desktop: Desktop): Promise<{ id: string; geometry: WindowGeometry } | undefined> {
  const out = await desktop.run("xwininfo", ["-root", "-children"]);
  for (const line of out.split("\n")) {
    const m = /^\s+(0x[0-9a-f]+) "[^"]*": \("zk-vorsel" "com\.velhart\.ZKVorsel"\)/.exec(line);
    if (!m) continue;
    const info = await desktop.run("xwininfo", ["-id", m[1]]).catch(() => "");
    if (!/Override Redirect State: yes/.test(info)) continue;
    const geometry = await windowGeometry(desktop, m[1]);
    if (geometry.mapState === "IsViewable" && geometry.width > 1) return { id: m[1], geometry };
  }
  return undefined;
}

// Two presses of a button on the icon closer together than the toolkit's
// double-click interval (400 ms unless the desktop sets another) are a double
// click, not two clicks: a person's separate clicks are further apart.
const CLICK_GAP_MS = 600;
const lastPress = new WeakMap<Desktop, { button: number; at: number }>();

export async function clickTrayIcon(desktop: Desktop, button: 1 | 2 | 3) {
  const { geometry: g } = await waitForTrayIcon(desktop);
  const last = lastPress.get(desktop);
  const wait = last && last.button === button ? last.at + CLICK_GAP_MS - Date.now() : 0;
  if (wait > 0) await new Promise((r) => setTimeout(r, wait));
  await desktop.run("xdotool", ["mousemove", String(g.x + Math.floor(g.width / 2)), String(g.y + Math.floor(g.height / 2)), "click", String(button)]);
  lastPress.set(desktop, { button, at: Date.now() });
}

// Closes the menu that is open or opening: a left press that brings a window up
// opens its menu only once the window has the focus, so an Escape sent before
// then would go elsewhere and the menu would open after it.
export async function closeTrayMenu(desktop: Desktop) {
  await waitFor(() => findTrayMenu(desktop), { message: "the tray menu to be open before it is closed" });
  await desktop.run("xdotool", ["key", "Escape"]);
  await waitFor(async () => (await findTrayMenu(desktop)) === undefined, { message: "the tray menu to close" });
}

// The window's pixels as the X server has them (xwd), for comparing two
// looks of the same menu.
export async function windowPixels(desktop: Desktop, id: string): Promise<Buffer> {
  const { execFile } = await import("node:child_process");
  return new Promise((resolve, reject) => {
    execFile("xwd", ["-silent", "-id", id], { env: desktop.env(), encoding: "buffer", maxBuffer: 64 << 20 }, (err, stdout) => {
      if (err) return reject(err);
      // Skip the header (its size is the first big-endian word) and the colour map.
      const headerSize = stdout.readUInt32BE(0);
      const colours = stdout.readUInt32BE(19 * 4);
      resolve(stdout.subarray(headerSize + colours * 12));
    });
  });
}
