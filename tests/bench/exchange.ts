// One exchange through the real path: page code in the web view writes a
// request with navigator.hid, the host's HID bridge and service pass it to the
// simulated backend, the simulated mouse answers after L ms, and the reply
// comes back the same way as an input report. Timed in the page:
//   exchange     sendReport(...) until the reply's inputreport event
//   sendReport   until the promise of sendReport itself resolves
// The overhead of an exchange is its time above L. Where it goes is taken on
// the wall clock, which the page and the simulated mouse (in this process)
// both read: the way to the mouse (page, web engine, host, the simulator's
// socket), the mouse's own time above L (its model and timers), and the way
// back. The web engine's own road alone is engine_road's figure.
// Measured once more with the page drawing a new frame all the time (an
// element turning on every animation frame, as an animated progress bar
// would): the web engine's drawing shares the host's main thread. Both
// programs run side by side on one X server (each with its own home and
// simulated mouse) and take turns: each round runs one batch on each, in an
// order that changes from round to round.
//
//   ZKV_BENCH_ROUNDS     rounds (default 9) of BATCH exchanges per program
//   ZKV_BENCH_BASELINE   the build folder of an earlier version, with the ratios new/earlier
// A benchmark, not a test.

import {
  baselineBuild,
  build,
  executable,
  fmt,
  machineLine,
  median,
  printTable,
  quantile,
  ratioCell,
  removeTree,
  roundOrder,
  startX,
  tempRoot,
  until,
} from "./lib/run";
import { RunningProgram, Subject } from "./lib/webview";

const ROUNDS = Math.max(1, Number(process.env.ZKV_BENCH_ROUNDS ?? 9));
const BATCH = 60;
const CONDITIONS = [
  { label: "L = 0 ms", latency: 0, drawing: false },
  { label: "L = 2 ms", latency: 2, drawing: false },
  { label: "L = 2 ms, the page drawing every frame", latency: 2, drawing: true },
];
// A packaged page without device logic of its own: nothing but the benchmark talks to the mouse.
const QUIET_PAGE = "app://localhost/404.html";
const FILTERS = [{ usagePage: 0xff01, usage: 0x10 }];

/** N exchanges of the battery request from the page: per exchange, the whole time and sendReport's. */
const EXCHANGES = (n: number, drawing = false) => `(async () => {
  let drawing = ${drawing};
  if (drawing) {
    const box = document.body.appendChild(document.createElement("div"));
    box.style.cssText = "position:fixed;left:40px;top:40px;width:400px;height:400px;background:linear-gradient(#2a6f97,#d5df41)";
    let turn = 0;
    const draw = () => {
      if (!drawing) return box.remove();
      box.style.transform = "rotate(" + (turn += 3) + "deg)";
      requestAnimationFrame(draw);
    };
    requestAnimationFrame(draw);
  }
  const devices = await navigator.hid.getDevices();
  const d = devices.find((x) => x.collections.some((c) => c.usagePage === 0xff01));
  if (!d) throw new Error("no configuration interface");
  if (!d.opened) await d.open();
  const request = new Uint8Array(64);
  request.set([0x55, 0x30, 0xa5, 0x0b, 0x2e]);
  const whole = [];
  const send = [];
  const sentAt = [];
  const backAt = [];
  for (let i = 0; i < ${n}; i++) {
    const reply = new Promise((resolve) => d.addEventListener("inputreport", resolve, { once: true }));
    const t0 = performance.now();
    await d.sendReport(0, request);
    const t1 = performance.now();
    const event = await reply;
    const t2 = performance.now();
    if (event.data.getUint8(0) !== 0xaa || event.data.getUint8(1) !== 0x30) throw new Error("not the battery reply");
    whole.push(t2 - t0);
    send.push(t1 - t0);
    sentAt.push(performance.timeOrigin + t0);
    backAt.push(performance.timeOrigin + t2);
  }
  drawing = false;
  return { whole, send, sentAt, backAt };
})()`;

interface Batch {
  whole: number[];
  send: number[];
  /** Per exchange, on the wall clock: the page's write and its reply event. */
  sentAt: number[];
  backAt: number[];
  /** The same exchanges at the simulated mouse: the write's arrival and the reply's departure. */
  atMouse: number[];
  fromMouse: number[];
}

/** N exchanges, with the simulated mouse's own times of each. */
async function batch(subject: Subject, app: RunningProgram, n: number, drawing: boolean): Promise<Batch> {
  const atMouse: number[] = [];
  const fromMouse: number[] = [];
  subject.socket.onTraffic = (event, at) => (event === "write" ? atMouse : fromMouse).push(at);
  try {
    const page = await app.evaluate<Omit<Batch, "atMouse" | "fromMouse">>(EXCHANGES(n, drawing), 120_000);
    return { ...page, atMouse, fromMouse };
  } finally {
    subject.socket.onTraffic = undefined;
  }
}

async function prepare(subject: Subject, display: string): Promise<RunningProgram> {
  const app = await RunningProgram.start(subject, display);
  await app.goto(QUIET_PAGE);
  await until(() => app.evaluate(`document.readyState === "complete" && "hid" in navigator`), "the quiet page");
  subject.socket.chooser = "first";
  try {
    const granted = await app.evaluate<number>(
      `navigator.hid.requestDevice({ filters: ${JSON.stringify(FILTERS)} }).then((d) => d.length)`,
      60_000,
      true,
    );
    if (granted < 1) throw new Error(`${subject.name}: the mouse was not granted`);
  } finally {
    subject.socket.chooser = "cancel";
  }
  await app.evaluate(EXCHANGES(10)); // warm-up
  return app;
}

const root = await tempRoot();
const x = await startX();
const subjects: Subject[] = [];
const apps = new Map<string, RunningProgram>();
// results[condition][name] = per-round batches
const results = new Map<string, Record<string, Batch[]>>();
const loadBefore = machineLine();
try {
  const sim = { plugged: ["cable" as const], latencyMs: 0, logLimit: 200 };
  subjects.push(await Subject.create("host", executable(build), root, sim));
  if (baselineBuild) subjects.push(await Subject.create("before", executable(baselineBuild), root, sim));
  for (const s of subjects) apps.set(s.name, await prepare(s, x.display));
  for (const c of CONDITIONS) {
    const byName: Record<string, Batch[]> = Object.fromEntries(subjects.map((s) => [s.name, []]));
    results.set(c.label, byName);
    for (const s of subjects) s.sim.setLatency(c.latency);
    for (let round = 0; round < ROUNDS; round++) {
      for (const s of roundOrder(subjects, round)) {
        byName[s.name].push(await batch(s, apps.get(s.name)!, BATCH, c.drawing));
      }
    }
  }
  for (const s of subjects) {
    if (s.sim.violations.length) console.log(`${s.name}: protocol violations: ${JSON.stringify(s.sim.violations.slice(0, 3))}`);
  }
} finally {
  for (const app of apps.values()) await app.stop();
  for (const s of subjects) await s.dispose();
  await x.stop();
  await removeTree(root);
}

const names = subjects.map((s) => s.name);
console.log(`exchange benchmark: page -> host HID bridge -> simulated backend and back, ${ROUNDS} rounds of ${BATCH} exchanges`);
console.log(`machine: before ${loadBefore}; after ${machineLine()}`);
for (const { label, latency } of CONDITIONS) {
  const byName = results.get(label)!;
  const all = (n: string, key: "whole" | "send") => byName[n].flatMap((b) => b[key]);
  // Per exchange, a difference of wall-clock times; a batch whose counts do not match (a stray
  // write or report) is left out of these rows.
  const split = (n: string, part: (b: Batch, i: number) => number) =>
    byName[n].flatMap((b) =>
      b.atMouse.length === b.sentAt.length && b.fromMouse.length === b.sentAt.length ? b.sentAt.map((_, i) => part(b, i)) : [],
    );
  const toMouse = (b: Batch, i: number) => b.atMouse[i] - b.sentAt[i];
  const inMouse = (b: Batch, i: number) => b.fromMouse[i] - b.atMouse[i] - latency;
  const back = (b: Batch, i: number) => b.backAt[i] - b.fromMouse[i];
  console.log("");
  console.log(`${label} (ms, over all exchanges):`);
  printTable(
    ["", ...names],
    [
      ["exchange above L, median", ...names.map((n) => fmt(median(all(n, "whole")) - latency, 3))],
      ["exchange above L, 90th percentile", ...names.map((n) => fmt(quantile(all(n, "whole"), 0.9) - latency, 3))],
      ["sendReport alone, median", ...names.map((n) => fmt(median(all(n, "send")), 3))],
      ["  page -> simulated mouse, median", ...names.map((n) => fmt(median(split(n, toMouse)), 3))],
      ["  in the simulated mouse above L, median", ...names.map((n) => fmt(median(split(n, inMouse)), 3))],
      ["  simulated mouse -> page, median", ...names.map((n) => fmt(median(split(n, back)), 3))],
    ],
  );
}
if (baselineBuild) {
  console.log("");
  console.log(`ratios host/before (median of the ${ROUNDS} per-round ratios of batch medians, middle half in brackets):`);
  const rows: Array<[string, string]> = [];
  for (const { label, latency } of CONDITIONS) {
    const byName = results.get(label)!;
    const ratio = (key: "whole" | "send", minus: number) =>
      byName.host.map((b, i) => (median(b[key]) - minus) / (median(byName.before[i][key]) - minus));
    rows.push([`${label}: exchange above L`, ratioCell(ratio("whole", latency))]);
    rows.push([`${label}: sendReport alone`, ratioCell(ratio("send", 0))]);
  }
  printTable(["", "host/before"], rows);
}
