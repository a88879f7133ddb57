// The real executable on a private desktop, driven over the web view's
// loopback debugging port (see cdp.ts) and X tools.

import { spawn, type ChildProcess } from "node:child_process";
import { writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { getPriority } from "node:os";
import { resolve } from "node:path";
import { CdpPage } from "./cdp";
import { type Desktop, findWindows, waitFor, windowGeometry } from "./desktop";

export const buildDir = resolve(process.env.ZKV_BUILD_DIR ?? "build");
export const executable = resolve(buildDir, "src/zk-vorsel");
export const WINDOW_TITLE = "ZK Vorsel";

export async function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

export interface LaunchOptions {
  args?: string[];
  env?: Record<string, string>;
  debugging?: boolean;          // open the loopback debugging port (default true)
  waitForWindow?: boolean;      // default true when debugging
}

export interface Exit {
  code: number | null;
  signal: NodeJS.Signals | null;
}

export class RunningApp {
  page?: CdpPage;
  windowId = "";
  stdout = "";
  stderr = "";
  readonly exited: Promise<Exit>;
  private exit?: Exit;

  constructor(readonly desktop: Desktop, readonly proc: ChildProcess, readonly port: number) {
    proc.stdout?.on("data", (d) => (this.stdout += d));
    proc.stderr?.on("data", (d) => (this.stderr += d));
    this.exited = new Promise((res) => {
      proc.once("exit", (code, signal) => {
        this.exit = { code, signal };
        res(this.exit);
      });
    });
  }

  get running() { return this.exit === undefined; }

  // Evaluates in the start page (fails when the app was started without debugging).
  get mainPage(): CdpPage {
    if (!this.page) throw new Error("no page: the app was started without the debugging port");
    return this.page;
  }

  async connect(): Promise<void> {
    const url = `http://127.0.0.1:${this.port}`;
    await waitFor(async () => {
      if (!this.running) throw new Error(`the app exited: ${JSON.stringify(this.exit)}\n${this.stderr}`);
      const r = await fetch(`${url}/json/version`);
      return r.ok;
    }, { message: "the debugging port" });
    this.page = await waitFor(() => CdpPage.connect(this.port), { message: "the page" });
    await waitFor(() => this.page!.evaluate(() => document.readyState === "complete" && typeof (window as any).hostApi === "object"), {
      message: "the start page with the host API",
    });
  }

  async findWindow(): Promise<string> {
    this.windowId = await waitFor(async () => {
      for (const id of await findWindows(this.desktop, WINDOW_TITLE)) {
        const g = await windowGeometry(this.desktop, id);
        if (g.mapState === "IsViewable") return id;
      }
      return undefined;
    }, { message: "the mapped main window" });
    return this.windowId;
  }

  // Sends a bridge call from the page; resolves with {ok, value}.
  async invoke(cmd: string, args: unknown = {}): Promise<{ ok: boolean; value: unknown }> {
    return this.mainPage.evaluate(
      ([c, a]: [string, unknown]) => (window as any).hostBridgeInternals.invoke(c, a).then(
        (value: unknown) => ({ ok: true, value }),
        (value: unknown) => ({ ok: false, value }),
      ),
      [cmd, args] as [string, unknown],
    );
  }

  async waitForExit(timeout = 30_000): Promise<Exit> {
    return waitFor(() => this.exit, { timeout, message: "the app to exit" });
  }

  async stop(): Promise<Exit> {
    await this.page?.close();
    this.page = undefined;
    if (this.running && this.proc.pid) {
      try {
        process.kill(-this.proc.pid, "SIGTERM");
      } catch {
        /* already gone */
      }
      const timer = setTimeout(() => {
        try {
          process.kill(-this.proc.pid!, "SIGKILL");
        } catch {
          /* gone */
        }
      }, 10_000);
      await this.exited;
      clearTimeout(timer);
    }
    // Engine helpers of this process group that outlived it.
    try {
      if (this.proc.pid) process.kill(-this.proc.pid, "SIGKILL");
    } catch {
      /* none left */
    }
    return this.exit!;
  }
}

/**
 * Gives the program the priority that the tests run at (the test run raises
 * it for the tests that hold the program to a device's reply windows). The
 * program runs in a session of its own, and where the kernel groups a
 * session's processes for its scheduler (autogroup), it weighs the session as
 * a whole against the others, whatever nice value the program inherited.
 */
function keepPriority(proc: ChildProcess): void {
  if (!proc.pid) return;
  try {
    writeFileSync(`/proc/${proc.pid}/autogroup`, String(getPriority()));
  } catch {
    // no grouping, the program gone already, or not ours to raise
  }
}

// Starts the executable on the desktop (its own process group, so stop()
// takes the engine's helper processes along).
export async function launchApp(desktop: Desktop, opts: LaunchOptions = {}): Promise<RunningApp> {
  const debugging = opts.debugging ?? true;
  const port = debugging ? await freePort() : 0;
  const env = desktop.env({
    ...(debugging ? { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` } : {}),
    // The evaluations run as user gestures, during which the start page's
    // device scan may open the HID chooser: answer it with a cancel, unless
    // a test says otherwise.
    ZKV_HID_CHOOSER: "cancel",
    ...(opts.env ?? {}),
  });
  const proc = spawn(executable, opts.args ?? [], {
    env,
    cwd: desktop.home.home,
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  keepPriority(proc);
  const app = new RunningApp(desktop, proc, port);
  if (debugging) {
    try {
      await app.connect();
      if (opts.waitForWindow ?? true) await app.findWindow();
    } catch (e) {
      await app.stop();
      throw new Error(`${String(e)}\n--- app stderr ---\n${app.stderr}`);
    }
  }
  return app;
}
