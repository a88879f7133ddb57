// Start-up benchmark of the desktop host against a bare web view, measured in
// the same run on a private X server:
//   start-up  process start -> first paint of the start page (the page's own
//             paint timing, on the same clock as the spawn time)
//   memory    resident memory of the program and its engine processes at
//             idle: the sum of RSS and the sum of PSS (shared pages split)
// Prints the medians of several alternating rounds and the host/bare ratios.
// A benchmark, not a test: it fails only when a program does not start.

import { spawn } from "node:child_process";
import { mkdtemp, mkdir, readdir, readFile, rm } from "node:fs/promises";
import { createServer } from "node:net";
import { cpus, loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import CDP from "chrome-remote-interface";

const build = resolve(process.env.ZKV_BUILD_DIR ?? "build");
const programs = {
  host: resolve(build, "src/zk-vorsel"),
  bare: resolve(build, "bench/bare_webview"),
};
const ROUNDS = Number(process.env.ZKV_BENCH_ROUNDS ?? 5);
const IDLE_MS = 3000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(probe, what, timeout = 60_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    try {
      const v = await probe();
      if (v) return v;
    } catch {
      /* not yet */
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

function freePort() {
  return new Promise((res, rej) => {
    const s = createServer();
    s.once("error", rej);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });
}

async function startX() {
  const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = await new Promise((res, rej) => {
    let out = "";
    x.stdio[3].on("data", (d) => {
      out += d;
      if (out.includes("\n")) res(":" + out.trim());
    });
    x.once("exit", (c) => rej(new Error(`Xvfb exited with ${c}`)));
  });
  return { x, display };
}

// The program's process group: the program and the engine's helpers.
async function groupMemory(pgid) {
  let rss = 0;
  let pss = 0;
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = await readFile(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[2]) !== pgid) continue;   // field 5: process group
      const rollup = await readFile(`/proc/${entry}/smaps_rollup`, "utf8");
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      /* gone meanwhile */
    }
  }
  return { rss: rss / 1024, pss: pss / 1024 };   // MiB
}

async function measure(name, display, root) {
  const home = join(root, `${name}-${Date.now()}`);
  for (const d of ["home", "data", "config", "cache"]) await mkdir(join(home, d), { recursive: true });
  await mkdir(join(home, "run"), { recursive: true, mode: 0o700 });
  const port = await freePort();
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: join(home, "home"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_RUNTIME_DIR: join(home, "run"),
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  };
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;

  const started = performance.timeOrigin + performance.now();
  const proc = spawn(programs[name], [], { env, stdio: "ignore", detached: true });
  let client;
  try {
    const target = await until(async () => {
      const list = await CDP.List({ host: "127.0.0.1", port });
      return list.find((t) => t.type === "page" && t.url !== "about:blank" && t.url !== "");
    }, `${name}: its page`);
    client = await CDP({ host: "127.0.0.1", port, target, local: true });
    const paint = await until(async () => {
      const { result } = await client.Runtime.evaluate({
        expression: `(() => { const p = performance.getEntriesByName("first-paint")[0];
                        return p ? performance.timeOrigin + p.startTime : 0; })()`,
        returnByValue: true,
      });
      return result.value;
    }, `${name}: the first paint`);
    await sleep(IDLE_MS);
    const memory = await groupMemory(proc.pid);
    return { startup: paint - started, ...memory };
  } finally {
    await client?.close().catch(() => {});
    try {
      process.kill(-proc.pid, "SIGTERM");
    } catch {
      /* gone */
    }
    await new Promise((r) => (proc.exitCode !== null ? r() : proc.once("exit", r)));
    try {
      process.kill(-proc.pid, "SIGKILL");
    } catch {
      /* none left */
    }
    await rm(home, { recursive: true, force: true });
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const root = await mkdtemp(join(tmpdir(), "zkv-bench-"));
const { x, display } = await startX();
const results = { host: [], bare: [] };
try {
  // One unmeasured start of each first: the page cache then holds both.
  for (const name of ["host", "bare"]) await measure(name, display, root);
  for (let i = 0; i < ROUNDS; ++i) {
    for (const name of i % 2 ? ["bare", "host"] : ["host", "bare"]) results[name].push(await measure(name, display, root));
  }
} finally {
  x.kill();
  await rm(root, { recursive: true, force: true });
}

const row = (name) => ({
  startup: median(results[name].map((r) => r.startup)),
  rss: median(results[name].map((r) => r.rss)),
  pss: median(results[name].map((r) => r.pss)),
});
const host = row("host");
const bare = row("bare");
const fmt = (v, unit) => `${v.toFixed(unit === "ms" ? 0 : 1)} ${unit}`;
console.log(`start-up benchmark, median of ${ROUNDS} rounds (Xvfb 1920x1080, load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores)`);
console.log(`                         host        bare web view   host/bare`);
console.log(`start -> first paint  ${fmt(host.startup, "ms").padStart(10)}  ${fmt(bare.startup, "ms").padStart(14)}   ${(host.startup / bare.startup).toFixed(2)}`);
console.log(`idle RSS (sum)        ${fmt(host.rss, "MiB").padStart(10)}  ${fmt(bare.rss, "MiB").padStart(14)}   ${(host.rss / bare.rss).toFixed(2)}`);
console.log(`idle PSS (sum)        ${fmt(host.pss, "MiB").padStart(10)}  ${fmt(bare.pss, "MiB").padStart(14)}   ${(host.pss / bare.pss).toFixed(2)}`);
