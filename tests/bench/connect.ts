// Connect benchmark in the real web view: a click on the device card of the
// simulated mouse (behind the host's HID bridge, answering after L = 2 ms) to
// the device view complete on screen, that is the first frame after what the
// view shows has everything the five connect exchanges read (the battery, the
// button table, the settings record). The time runs from the click's event
// time to the next animation frame after that state, both on the page's clock.
//
// What "complete" looks like is learned once per program: after an unmeasured
// connect, once the mouse has answered everything and the view has stopped
// changing, the texts of the battery, the connection badge and the key boxes
// and the values of the DPI stage fields, those of them on screen (a hidden
// tab's are not), are taken as the finished view. The simulated mouse holds
// settings and buttons unlike the factory's, so that the finished view
// differs from what the device view shows before it has read the mouse.
//
// Each start of a program measures its first connect, then goes back to the
// device list and connects again WARM times (the warm figure is their median).
// Rounds alternate the programs.
//
//   ZKV_BENCH_ROUNDS     rounds (default 9)
//   ZKV_BENCH_BASELINE   the build folder of an earlier version, measured in the
//                        same rounds, with the ratios new/earlier
// A benchmark, not a test.

import {
  baselineBuild,
  build,
  executable,
  fmt,
  machineLine,
  median,
  printTable,
  ratioCell,
  removeTree,
  roundOrder,
  sleep,
  startX,
  tempRoot,
  until,
} from "./lib/run";
import { commandByte, CONNECT_COMMANDS, encodeSettings, factoryKeyTable } from "../sim";
import { RunningProgram, Subject } from "./lib/webview";

const ROUNDS = Math.max(1, Number(process.env.ZKV_BENCH_ROUNDS ?? 9));
const WARM = 3;
const LATENCY_MS = 2;
const CARD = '[data-testid="device-card"]';
const ONLINE_QUERY = commandByte("online");

// Two states of the mouse that differ from each other and from the factory
// in the battery, the button table and the settings. Connects alternate
// between them, so the profile stored by the last connect never already shows
// what the mouse holds: the view is complete only once the mouse is read.
const STATES = [
  {
    battery: 57,
    keys: [
      [0x20, 0x01, 0, 0],
      [0x20, 0x02, 0, 0],
      [0x20, 0x04, 0, 0],
      [0x10, 0x00, 0x05, 0],
      [0x30, 0xe2, 0x00, 0],
    ],
    settings: { dpi: [700, 1300, 2100, 3300, 5100, 9900], dpi_index: 1 },
  },
  {
    battery: 83,
    keys: [
      [0x20, 0x01, 0, 0],
      [0x20, 0x04, 0, 0],
      [0x20, 0x02, 0, 0],
      [0x10, 0x00, 0x06, 0],
      [0x30, 0xe9, 0x00, 0],
    ],
    settings: { dpi: [600, 1200, 1800, 2600, 4400, 8800], dpi_index: 3 },
  },
];

/** Puts the simulated mouse into state `i` (as if it had been set up elsewhere). */
function setMouse(subject: Subject, i: number): void {
  const next = STATES[i];
  const state = subject.sim.mouse.state;
  const keys = factoryKeyTable();
  next.keys.forEach((slot, k) => keys.splice(4 * k, 4, ...slot));
  state.keys = keys;
  state.settings = encodeSettings(next.settings);
  state.battery = next.battery;
  state.charging = false;
}

// What the device view shows of the mouse, as one text (null while there is no
// device view). Only what is on screen counts: elements of a hidden tab have no
// layout box.
const SIGNATURE = `(() => {
  const view = document.querySelector('[data-testid="device-view"]');
  if (!view) return null;
  const shown = (e) => e.getClientRects().length > 0;
  const texts = [...view.querySelectorAll('[data-testid="battery-text"], [data-testid="connection-badge"], [data-testid="key-box"]')]
    .filter(shown)
    .map((e) => e.textContent);
  const values = [...view.querySelectorAll('[data-testid="dpi-stage-input"]')].filter(shown).map((e) => e.value);
  return JSON.stringify([texts, values]);
})`;

interface Connects {
  first: number;
  warm: number;
}

/** Arms the watch in the page: resolves with the time from the next click to the frame after the finished view. */
function armWatch(finished: string): string {
  return `(() => {
    const signature = ${SIGNATURE};
    const want = ${JSON.stringify(finished)};
    window.__connectTime = new Promise((resolve) => {
      let start = null;
      document.addEventListener("click", (e) => { start = e.timeStamp; }, { capture: true, once: true });
      const tick = () => {
        if (start !== null && signature() === want) {
          requestAnimationFrame(() => resolve(performance.now() - start));
          return;
        }
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    return true;
  })()`;
}

/** The list once it has scanned: one card, the mouse quiet. */
async function listReady(app: RunningProgram, subject: Subject): Promise<void> {
  await until(() => app.evaluate(`document.querySelectorAll(${JSON.stringify(CARD)}).length === 1`), "the device card");
  await subject.sim.whenIdle();
  await sleep(400); // the list's second scan
  await subject.sim.whenIdle();
}

/** Grants the mouse through the add button and the chooser, once per home. */
async function grant(app: RunningProgram, subject: Subject): Promise<void> {
  subject.socket.chooser = "first";
  try {
    await app.clickOn('[data-testid="add-device"]', "the add button");
    await until(() => app.evaluate(`document.querySelectorAll(${JSON.stringify(CARD)}).length === 1`), "the granted mouse's card");
  } finally {
    subject.socket.chooser = "cancel";
  }
}

async function backToList(app: RunningProgram): Promise<void> {
  await app.clickOn('[data-testid="home-button"]', "the home button");
  await until(() => app.evaluate(`!!document.querySelector('[data-testid="device-select-page"]')`), "the device list");
}

/** Learns the finished view: after a connect, the view once the mouse is quiet and nothing changes for a second. */
async function learnFinished(app: RunningProgram, subject: Subject): Promise<string> {
  subject.sim.log.clear();
  await app.clickOn(CARD, "the device card");
  await until(() => subject.sim.log.commands().length >= 5, "the connect's five requests");
  await subject.sim.whenIdle();
  let last = "";
  let stableSince = Date.now();
  for (;;) {
    const now = (await app.evaluate<string | null>(`(${SIGNATURE})()`)) ?? "";
    if (now !== last) {
      last = now;
      stableSince = Date.now();
    } else if (now && Date.now() - stableSince > 1000) {
      return now;
    }
    await sleep(100);
  }
}

/** The program's finished views, one per mouse state, and the state the mouse is in. */
interface Views {
  finished: string[];
  state: number;
}

/** A connect with the mouse switched to its other state; the time to the finished view. */
async function timedConnect(app: RunningProgram, subject: Subject, views: Views): Promise<number> {
  views.state = 1 - views.state;
  setMouse(subject, views.state);
  await app.evaluate(armWatch(views.finished[views.state]));
  subject.sim.log.clear();
  await app.clickOn(CARD, "the device card");
  const ms = await app.evaluate<number>("window.__connectTime", 60_000);
  // The list's online query (0xED) of a scan that was still due may come
  // before the card's connect; it is not one of the connect's requests.
  const commands = subject.sim.log
    .commands()
    .filter((c) => c !== ONLINE_QUERY)
    .slice(0, 5);
  if (JSON.stringify(commands) !== JSON.stringify(CONNECT_COMMANDS)) {
    throw new Error(`${subject.name}: the view was complete after the requests ${JSON.stringify(commands)}`);
  }
  await subject.sim.whenIdle();
  return ms;
}

async function oneStart(subject: Subject, display: string, views: Views): Promise<Connects> {
  const app = await RunningProgram.start(subject, display);
  try {
    await listReady(app, subject);
    const first = await timedConnect(app, subject, views);
    const warm: number[] = [];
    for (let i = 0; i < WARM; i++) {
      await sleep(200); // the connect's own 100 ms pause and listeners
      await backToList(app);
      await listReady(app, subject);
      warm.push(await timedConnect(app, subject, views));
    }
    return { first, warm: median(warm) };
  } finally {
    await app.stop();
  }
}

const root = await tempRoot();
const x = await startX();
const subjects: Subject[] = [];
const views = new Map<string, Views>();
const results: Record<string, Connects[]> = {};
const loadBefore = machineLine();
try {
  const sim = { plugged: ["cable" as const], latencyMs: LATENCY_MS };
  subjects.push(await Subject.create("host", executable(build), root, sim));
  if (baselineBuild) subjects.push(await Subject.create("before", executable(baselineBuild), root, sim));
  // Unmeasured: grant the mouse, learn the finished view of each state.
  for (const s of subjects) {
    const app = await RunningProgram.start(s, x.display);
    try {
      await until(() => app.evaluate(`!!document.querySelector('[data-testid="add-device"]')`), "the add button");
      await grant(app, s);
      const finished: string[] = [];
      for (let i = 0; i < STATES.length; i++) {
        if (i > 0) await backToList(app);
        await listReady(app, s);
        setMouse(s, i);
        finished.push(await learnFinished(app, s));
      }
      if (new Set(finished).size !== finished.length) throw new Error(`${s.name}: the two mouse states look the same`);
      views.set(s.name, { finished, state: STATES.length - 1 });
    } finally {
      await app.stop();
    }
    results[s.name] = [];
  }
  for (let round = 0; round < ROUNDS; round++) {
    for (const s of roundOrder(subjects, round)) results[s.name].push(await oneStart(s, x.display, views.get(s.name)!));
  }
  for (const s of subjects) {
    if (s.sim.violations.length) console.log(`${s.name}: protocol violations: ${JSON.stringify(s.sim.violations.slice(0, 3))}`);
  }
} finally {
  for (const s of subjects) await s.dispose();
  await x.stop();
  await removeTree(root);
}

const names = subjects.map((s) => s.name);
console.log(`connect benchmark: ${ROUNDS} rounds, card click -> device view complete, simulated mouse at L = ${LATENCY_MS} ms`);
console.log(`(5 exchanges, ${5 * LATENCY_MS} ms of device time; warm = median of ${WARM} connects after the first)`);
console.log(`machine: before ${loadBefore}; after ${machineLine()}`);
console.log("");
console.log("medians (ms):");
printTable(
  ["", ...names],
  [
    ["first connect", ...names.map((n) => fmt(median(results[n].map((r) => r.first))))],
    ["warm connect", ...names.map((n) => fmt(median(results[n].map((r) => r.warm))))],
  ],
);
if (baselineBuild) {
  const ratios = (key: keyof Connects) => results.host.map((r, i) => r[key] / results.before[i][key]);
  console.log("");
  console.log(`ratios host/before (median of the ${ROUNDS} per-round ratios, middle half in brackets):`);
  printTable(
    ["", "host/before"],
    [
      ["first connect", ratioCell(ratios("first"))],
      ["warm connect", ratioCell(ratios("warm"))],
    ],
  );
}
