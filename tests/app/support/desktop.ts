// A private desktop for one whole-app test: its own X server (Xvfb picks a
// free display itself), optionally a window manager and a tray host, and a
// private home with its own XDG folders. Nothing is shared with other tests
// or with other engineers' runs on this machine.

import { spawn, execFile, type ChildProcess } from "node:child_process";
import { mkdtemp, mkdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const execFileP = promisify(execFile);

export interface WaitOptions {
  timeout?: number;
  interval?: number;
  message?: string;
}

// Polls `probe` until it returns something other than undefined/false/null.
export async function waitFor<T>(probe: () => Promise<T> | T, opts: WaitOptions = {}): Promise<NonNullable<T>> {
  const timeout = opts.timeout ?? 30_000;
  const interval = opts.interval ?? 50;
  const deadline = Date.now() + timeout;
  let last: unknown;
  for (;;) {
    try {
      const v = await probe();
      if (v !== undefined && v !== null && v !== false) return v as NonNullable<T>;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${timeout} ms waiting for ${opts.message ?? "a condition"}` +
        (last ? ` (last error: ${String(last)})` : ""));
    }
    await new Promise((r) => setTimeout(r, interval));
  }
}

function stopChild(child: ChildProcess | undefined, signal: NodeJS.Signals = "SIGTERM"): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
    child.once("exit", () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill(signal);
  });
}

// A private home: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR (mode 0700) in one temporary folder. A restarted app that
// gets the same home finds its data again.
export class AppHome {
  private constructor(readonly root: string) {}

  static async create(): Promise<AppHome> {
    const root = await mkdtemp(join(tmpdir(), "zkv-app-"));
    const home = new AppHome(root);
    for (const d of [home.home, home.dataHome, home.configHome, home.cacheHome]) await mkdir(d, { recursive: true });
    await mkdir(home.runtimeDir, { recursive: true, mode: 0o700 });
    return home;
  }

  get home() { return join(this.root, "home"); }
  get dataHome() { return join(this.root, "data"); }
  get configHome() { return join(this.root, "config"); }
  get cacheHome() { return join(this.root, "cache"); }
  get runtimeDir() { return join(this.root, "run"); }

  env(): Record<string, string> {
    return {
      HOME: this.home,
      XDG_DATA_HOME: this.dataHome,
      XDG_CONFIG_HOME: this.configHome,
      XDG_CACHE_HOME: this.cacheHome,
      XDG_RUNTIME_DIR: this.runtimeDir,
    };
  }

  async remove(): Promise<void> {
    await rm(this.root, { recursive: true, force: true });
  }
}

export interface DesktopOptions {
  windowManager?: boolean;            // openbox
  trayHost?: "trayer" | "tint2";      // an XEmbed notification area
  screen?: string;                    // "WxHxD", default 1920x1080x24
}

export class Desktop {
  private children: ChildProcess[] = [];
  display = "";
  screenWidth = 0;
  screenHeight = 0;

  private constructor(readonly home: AppHome) {}

  static async start(opts: DesktopOptions = {}): Promise<Desktop> {
    const desktop = new Desktop(await AppHome.create());
    try {
      await desktop.startX(opts.screen ?? "1920x1080x24");
      if (opts.windowManager) await desktop.startWindowManager();
      if (opts.trayHost) await desktop.startTrayHost(opts.trayHost);
    } catch (e) {
      await desktop.stop();
      throw e;
    }
    return desktop;
  }

  // The environment for programs on this desktop (display, private home).
  env(extra: Record<string, string> = {}): NodeJS.ProcessEnv {
    const env: NodeJS.ProcessEnv = { ...process.env, ...this.home.env(), DISPLAY: this.display };
    delete env.WAYLAND_DISPLAY;
    delete env.DBUS_SESSION_BUS_ADDRESS;   // no session bus: the tray is XEmbed
    delete env.QTWEBENGINE_REMOTE_DEBUGGING;
    delete env.QTWEBENGINE_CHROMIUM_FLAGS;
    return { ...env, ...extra };
  }

  private async startX(screen: string) {
    const [w, h] = screen.split("x").map(Number);
    this.screenWidth = w;
    this.screenHeight = h;
    const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"], {
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    });
    this.children.push(x);
    let stderr = "";
    x.stderr!.on("data", (d) => (stderr += d));
    const number = await new Promise<string>((resolve, reject) => {
      let out = "";
      const fd3 = x.stdio[3] as NodeJS.ReadableStream;
      fd3.on("data", (d) => {
        out += d;
        if (out.includes("\n")) resolve(out.trim());
      });
      x.once("exit", (code) => reject(new Error(`Xvfb exited with ${code}: ${stderr}`)));
    });
    this.display = ":" + number;
  }

  private async startWindowManager() {
    const wm = spawn("openbox", ["--sm-disable"], { env: this.env(), stdio: "ignore" });
    this.children.push(wm);
    await waitFor(async () => {
      const out = await this.run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]);
      return /window id #/.test(out);
    }, { message: "the window manager" });
  }

  private async startTrayHost(kind: "trayer" | "tint2") {
    const args = kind === "trayer"
      ? ["--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "200", "--heighttype", "pixel", "--height", "32", "--SetDockType", "true", "--transparent", "false"]
      : [];
    const tray = spawn(kind, args, { env: this.env(), stdio: "ignore" });
    this.children.push(tray);
    await waitFor(async () => {
      const out = await this.run("xprop", ["-root", "-notype"]).catch(() => "");
      const owner = await this.run("xdotool", ["search", "--classname", kind]).catch(() => "");
      return owner.trim().length > 0 && out.length > 0;
    }, { message: `the tray host ${kind}` });
  }

  // Runs an X client on this display and returns its output.
  async run(cmd: string, args: string[]): Promise<string> {
    const { stdout } = await execFileP(cmd, args, { env: this.env(), timeout: 15_000 });
    return stdout;
  }

  async stop(): Promise<void> {
    for (const c of this.children.reverse()) await stopChild(c);
    this.children = [];
    await this.home.remove();
  }
}

// ------------------------------------------------------------ X helpers --

export interface WindowGeometry {
  x: number;
  y: number;
  width: number;
  height: number;
  mapState: string;
}

export async function windowGeometry(desktop: Desktop, id: string): Promise<WindowGeometry> {
  const out = await desktop.run("xwininfo", ["-id", id]);
  const num = (label: string) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)?.[1]);
  return {
    x: num("Absolute upper-left X"),
    y: num("Absolute upper-left Y"),
    width: num("Width"),
    height: num("Height"),
    mapState: /Map State:\s+(\w+)/.exec(out)?.[1] ?? "",
  };
}

// The client windows whose name is exactly `name`.
export async function findWindows(desktop: Desktop, name: string): Promise<string[]> {
  const escaped = name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const out = await desktop.run("xdotool", ["search", "--name", `^${escaped}$`]).catch(() => "");
  return out.split("\n").map((s) => s.trim()).filter(Boolean);
}

export async function xprop(desktop: Desktop, id: string, property: string): Promise<string> {
  return desktop.run("xprop", ["-id", id, property]);
}
