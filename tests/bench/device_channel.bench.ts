// The command channel against the simulated mouse answering after a fixed
// latency L: what one exchange costs above L, and how a full 2048-byte macro
// upload compares with its lower bound, (chunks + commit) × L.
//
// Each measured task is followed by its lower bound run the same way (timers of
// the same total latency), and after the bound's run a line gives the overhead
// of the measured task above it.
import { bench, describe } from "vitest";
import { createSimulatedHid, type SimulatedHid } from "../sim";
import { connectDevice } from "../../frontend/device/connect";
import { DEVICE_FILTERS } from "../../frontend/device/filters";
import { buildMacroArea, macroChunks } from "../../frontend/device/macroArea";
import type { MouseProtocol } from "../../frontend/device/protocol";

const LATENCIES_MS = [0, 2];

/** Five macros of 99 key records each: 68 + 4 × 495 = 2048 bytes, the whole area. */
const FULL_AREA = Array.from({ length: 5 }, (_, i) => ({
  name: "bench " + i,
  actions: Array.from({ length: 99 }, (_, j) => ({ type: 1, action: j % 2 ? "keyup" : "keydown", webCode: "KeyA" })),
}));
const UPLOAD_EXCHANGES = macroChunks(buildMacroArea(FULL_AREA).bytes).length + 1; // 37 chunks + commit

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Durations of one task's measured run (its warm-up is discarded). */
class Stat {
  total = 0;
  runs = 0;
  phases = 0;
  reset = () => {
    this.total = 0;
    this.runs = 0;
  };
  ended = () => ++this.phases;
  get mean() {
    return this.runs ? this.total / this.runs : 0;
  }
  async time(fn: () => Promise<unknown>): Promise<void> {
    const t0 = performance.now();
    await fn();
    this.total += performance.now() - t0;
    this.runs++;
  }
}

// One simulated mouse per latency, connected once, shared by the group's tasks.
const mice = new Map<number, Promise<{ sim: SimulatedHid; mouse: MouseProtocol }>>();
let installedLatency: number | undefined;
let restore: (() => void) | undefined;

function mouseAt(latency: number): Promise<{ sim: SimulatedHid; mouse: MouseProtocol }> {
  let ready = mice.get(latency);
  if (!ready) {
    ready = (async () => {
      const sim = createSimulatedHid({ plugged: ["cable"], granted: ["cable"], latencyMs: latency, logLimit: 200 });
      restore?.();
      restore = sim.install();
      installedLatency = latency;
      const mouse = await connectDevice(DEVICE_FILTERS);
      if (!mouse || !(await mouse.getMouseKeys())) throw new Error("the simulated mouse does not answer");
      return { sim, mouse };
    })();
    mice.set(latency, ready);
  }
  return ready;
}

for (const latency of LATENCIES_MS) {
  describe(`device channel, L = ${latency} ms`, () => {
    let current: MouseProtocol;
    let sim: SimulatedHid;
    const use = async (stat: Stat) => {
      ({ sim, mouse: current } = await mouseAt(latency));
      if (installedLatency !== latency) throw new Error("benchmarks of two latencies ran interleaved");
      stat.reset();
    };
    const report = (what: string, got: Stat, bound: Stat, boundText: string) => () => {
      if (bound.ended() < 2) return; // the warm-up ended, not the run
      console.log(
        `[L = ${latency} ms] ${what}: ${got.mean.toFixed(3)} ms; lower bound ${boundText}, ` +
          `measured ${bound.mean.toFixed(3)} ms; overhead above it ${(got.mean - bound.mean).toFixed(3)} ms` +
          `; protocol violations: ${sim.violations.length}`,
      );
    };

    const exchange = new Stat();
    const exchangeBound = new Stat();
    const upload = new Stat();
    const uploadBound = new Stat();

    bench("one exchange (key-table read)", () => exchange.time(() => current.getMouseKeys()), {
      setup: () => use(exchange),
    });
    bench("lower bound: one wait of L", () => exchangeBound.time(() => sleep(latency)), {
      setup: () => use(exchangeBound),
      teardown: report("one exchange", exchange, exchangeBound, `L = ${latency} ms`),
    });
    bench("2048-byte macro upload", () => upload.time(() => current.setMacro(FULL_AREA)), {
      setup: () => use(upload),
      iterations: 20,
      time: 0,
    });
    bench(
      "lower bound: (chunks + commit) waits of L",
      () =>
        uploadBound.time(async () => {
          for (let i = 0; i < UPLOAD_EXCHANGES; i++) await sleep(latency);
        }),
      {
        setup: () => use(uploadBound),
        teardown: report(
          `2048-byte macro upload (${UPLOAD_EXCHANGES} exchanges)`,
          upload,
          uploadBound,
          `${UPLOAD_EXCHANGES} × L = ${UPLOAD_EXCHANGES * latency} ms`,
        ),
        iterations: 20,
        time: 0,
      },
    );
  });
}
