// A private desktop for one whole-app test: its own X server (Xvfb picks a
// free display itself) and session bus, optionally a window manager and a tray
// host, and a private home with its own XDG folders. Nothing is shared with
// other tests or with other engineers' runs on this machine, and nothing that
// was started on the desktop outlives it.

import { spawn, execFile, type ChildProcess } from "node:child_process";
import { randomUUID } from "node:crypto";
import { mkdtemp, mkdir, readdir, readFile, rm } from "node:fs/promises";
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

// Every process started on a desktop carries the desktop's id in this variable,
// the ones that leave its process group too (a daemon that forks away).
const DESKTOP_MARK = "ZKV_TEST_DESKTOP";

export interface MarkedProcess {
  pid: number;
  command: string;
}

/** The running processes whose environment holds `name=value` (zombies have none). */
export async function processesMarked(name: string, value: string): Promise<MarkedProcess[]> {
  const entry = Buffer.from(`${name}=${value}\0`);
  const found: MarkedProcess[] = [];
  for (const pid of (await readdir("/proc")).filter((d) => /^\d+$/.test(d))) {
    try {
      const environ = await readFile(`/proc/${pid}/environ`);
      if (!environ.subarray(0, entry.length).equals(entry) && !environ.includes(Buffer.concat([Buffer.from([0]), entry]))) continue;
      const command = (await readFile(`/proc/${pid}/cmdline`)).toString().replace(/\0+$/, "").replace(/\0/g, " ");
      found.push({ pid: Number(pid), command });
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

export interface DesktopOptions {
  windowManager?: boolean;            // openbox
  trayHost?: "trayer" | "tint2";      // an XEmbed notification area
  screen?: string;                    // "WxHxD", default 1920x1080x24
}

export class Desktop {
  private children: ChildProcess[] = [];
  readonly id = randomUUID();
  display = "";
  /** The desktop's own session bus. */
  busAddress = "";
  screenWidth = 0;
  screenHeight = 0;

  private constructor(readonly home: AppHome) {}

  static async start(opts: DesktopOptions = {}): Promise<Desktop> {
    const desktop = new Desktop(await AppHome.create());
    try {
      await desktop.startX(opts.screen ?? "1920x1080x24");
      await desktop.startSessionBus();
      if (opts.windowManager) await desktop.startWindowManager();
      if (opts.trayHost) await desktop.startTrayHost(opts.trayHost);
    } catch (e) {
      await desktop.stop();
      throw e;
    }
    return desktop;
  }

  // The environment for programs on this desktop (display, session bus, private home).
  env(extra: Record<string, string> = {}): NodeJS.ProcessEnv {
    const env: NodeJS.ProcessEnv = { ...process.env, ...this.home.env(), DISPLAY: this.display, [DESKTOP_MARK]: this.id };
    delete env.WAYLAND_DISPLAY;
    // Without an address a program's first bus call starts a bus of its own
    // (dbus-launch), which forks away from everything the test ends.
    delete env.DBUS_SESSION_BUS_ADDRESS;
    if (this.busAddress) env.DBUS_SESSION_BUS_ADDRESS = this.busAddress;
    delete env.QTWEBENGINE_REMOTE_DEBUGGING;
    delete env.QTWEBENGINE_CHROMIUM_FLAGS;
    return { ...env, ...extra };
  }

  private async startX(screen: string) {
    const [w, h] = screen.split("x").map(Number);
    this.screenWidth = w;
    this.screenHeight = h;
    const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"], {
      env: { ...process.env, [DESKTOP_MARK]: this.id },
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

  // A session bus as a desktop session has one; no tray watcher runs on it, so
  // the program's tray icon is an XEmbed one, shown by the tray host.
  private async startSessionBus() {
    const bus = spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", "--nosyslog", "--print-address=3"], {
      env: this.env(),
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    });
    this.children.push(bus);
    let stderr = "";
    bus.stderr!.on("data", (d) => (stderr += d));
    this.busAddress = await new Promise<string>((resolve, reject) => {
      let out = "";
      (bus.stdio[3] as NodeJS.ReadableStream).on("data", (d) => {
        out += d;
        if (out.includes("\n")) resolve(out.trim());
      });
      bus.once("error", reject);
      bus.once("exit", (code) => reject(new Error(`dbus-daemon exited with ${code}: ${stderr}`)));
    });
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

  /**
   * Ends what the desktop started, then fails if anything started on it is
   * still running (a program's helper or a daemon that left its process
   * group); those are ended too.
   */
  async stop(): Promise<void> {
    for (const c of this.children.reverse()) await stopChild(c);
    this.children = [];
    let left: MarkedProcess[] = [];
    try {
      await waitFor(async () => (left = await processesMarked(DESKTOP_MARK, this.id)).length === 0, { timeout: 10_000, interval: 100 });
    } catch {
      for (const p of left) {
        try {
          process.kill(p.pid, "SIGKILL");
        } catch {
          /* gone meanwhile */
        }
      }
    }
    await this.home.remove();
    if (left.length > 0) {
      throw new Error(`still running after the desktop's end (now ended):\n${left.map((p) => `  ${p.pid} ${p.command}`).join("\n")}`);
    }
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
