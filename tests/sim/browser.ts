// Entry of the browser bundle: installs the simulated mouse as navigator.hid in a page
// and exposes the control object window.__qvSim. Configured by window.__qvSimConfig,
// which the init script sets before this code runs. The simulation's state lives in
// the tab's session storage, so a reload (plugging and unplugging reload the app) keeps
// the mouse, its memory, the grants, the armed faults and the log.
import type { BusSnapshot, SimLogEntry, SimViolation } from "./bus";
import type { PhysicalName } from "./devices";
import type { FaultSpec } from "./faults";
import { SimulatedHid, type SimulatedHidOptions } from "./index";
import type { DecodedSlot } from "./keys";
import type { DecodedMacro } from "./macro-area";
import type { MouseState } from "./mouse";
import type { DecodedSettings } from "./settings";
import type { FlashSummary } from "./update";

/** What a test can configure from outside the page: every option that is plain JSON. */
export interface BrowserSimConfig extends Omit<SimulatedHidOptions, "updateEngine" | "chooser"> {
  chooser?: "first" | "cancel" | PhysicalName[];
  /** Ties stored state to one install; a new token starts afresh. */
  token?: string;
  /** Session-storage key (default "__qvSim"). */
  storageKey?: string;
}

interface Stored {
  token: string;
  bus: BusSnapshot;
  userGesture: boolean | "browser";
  chooser: "first" | "cancel" | PhysicalName[];
}

export interface SimSummary {
  plugged: PhysicalName[];
  granted: string[];
  opened: string[];
  firmwareVersion: string;
  battery: number;
  charging: boolean;
  powered: boolean;
  lighting: number;
  commits: number;
  uploadUnderWay: boolean;
}

/** The control object window.__qvSim. Every method takes and returns plain JSON. */
export interface SimControl {
  summary(): SimSummary;
  mouseState(): MouseState;
  log(): SimLogEntry[];
  outputs(command?: number): SimLogEntry[];
  inputs(): SimLogEntry[];
  commands(): Array<number | null>;
  violations(): SimViolation[];
  clearLog(): void;
  plug(name: PhysicalName): boolean;
  unplug(name: PhysicalName): boolean;
  grant(target: string): void;
  revoke(target: string): void;
  setLatency(ms: number | Partial<Record<"cable" | "receiver" | "bluetooth", number>>): void;
  setUserGesture(active: boolean | "browser"): void;
  setChooser(choice: "first" | "cancel" | PhysicalName[]): void;
  setBattery(level: number, charging?: boolean): void;
  pressDpiButton(): void;
  setDpiStage(index: number): void;
  setReportRate(index: number): void;
  setPowered(on: boolean): void;
  sendVersion(): void;
  sendStatu(): void;
  sendMouseStatus(): void;
  sendMatch(): void;
  sendRaw(target: string, bytes: number[], reportId?: number): boolean;
  fault(spec: FaultSpec): number;
  faultHits(id: number): number;
  clearFaults(): void;
  macros(): DecodedMacro[];
  stagedMacros(): DecodedMacro[];
  keys(): DecodedSlot[];
  settings(): DecodedSettings;
  /** The update collection's flash: where the last run stands. */
  updateSummary(): FlashSummary | null;
  /** The first `length` bytes of the flash from the base address, base64. */
  flashImage(length?: number): string | null;
  whenIdle(): Promise<void>;
  /** Forgets the stored state; the next page load starts from the configuration again. */
  forget(): void;
}

declare global {
  interface Window {
    __qvSim?: SimControl;
    __qvSimConfig?: BrowserSimConfig;
  }
}

function sessionStore(): Storage | null {
  try {
    const s = window.sessionStorage;
    s.getItem("__qvSim_probe");
    return s;
  } catch {
    return null; // opaque origins (about:blank, data:) have none
  }
}

const clone = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

const PERSIST_EVERY_MS = 1000;

export function installSimulatedHidInPage(config: BrowserSimConfig = {}): SimControl {
  const key = config.storageKey ?? "__qvSim";
  const token = config.token ?? "default";
  const store = sessionStore();
  let saved: Stored | null = null;
  try {
    const raw = store?.getItem(key);
    if (raw) {
      const parsed = JSON.parse(raw) as Stored;
      if (parsed.token === token) saved = parsed;
    }
  } catch {
    saved = null;
  }
  const sim = new SimulatedHid(
    { ...config, userGesture: saved?.userGesture ?? config.userGesture ?? "browser", chooser: saved?.chooser ?? config.chooser, logLimit: config.logLimit ?? 5000 },
    saved?.bus,
  );
  let chooser: Stored["chooser"] = saved?.chooser ?? config.chooser ?? "first";
  let forgotten = false;

  const persist = () => {
    if (!store || forgotten) return;
    const data: Stored = { token, bus: sim.bus.snapshot(), userGesture: sim.hid.userGesture, chooser };
    try {
      store.setItem(key, JSON.stringify(data));
    } catch {
      // Storage full: keep running from memory.
    }
  };
  // While reports stream (a firmware update writes thousands) the state is saved at
  // most every PERSIST_EVERY_MS, and never for more than a fiftieth of the time: a
  // save that took t waits 50 t before the next (a save of the flash is the
  // longest work of the page's main thread). A reload or a page change saves at
  // once (pagehide).
  let pending = false;
  let nextPersist = 0;
  sim.bus.onChange(() => {
    if (pending) return;
    pending = true;
    setTimeout(() => {
      pending = false;
      const started = performance.now();
      persist();
      const took = performance.now() - started;
      nextPersist = Date.now() + Math.max(PERSIST_EVERY_MS, 50 * took);
    }, Math.max(0, nextPersist - Date.now()));
  });
  window.addEventListener("pagehide", persist);
  window.addEventListener("beforeunload", persist);
  persist();

  Object.defineProperty(Navigator.prototype, "hid", { get: () => sim.hid, configurable: true, enumerable: true });

  const opened = () =>
    sim.bus
      .list()
      .filter((p) => p.opened)
      .map((p) => p.spec.key);
  const control: SimControl = {
    summary: () => ({
      plugged: sim.bus.pluggedDevices(),
      granted: sim.bus.grantedKeys(),
      opened: opened(),
      firmwareVersion: sim.mouse.versionText,
      battery: sim.mouse.state.battery,
      charging: sim.mouse.state.charging,
      powered: sim.mouse.state.powered,
      lighting: sim.mouse.lighting,
      commits: sim.mouse.state.commits,
      uploadUnderWay: sim.mouse.state.upload !== null,
    }),
    mouseState: () => clone(sim.mouse.state),
    log: () => clone(sim.log.entries),
    outputs: (command) => clone(sim.log.outputs(command)),
    inputs: () => clone(sim.log.inputs()),
    commands: () => sim.log.commands(),
    violations: () => clone(sim.violations),
    clearLog: () => sim.log.clear(),
    plug: (name) => sim.plug(name),
    unplug: (name) => sim.unplug(name),
    grant: (target) => sim.grant(target),
    revoke: (target) => sim.revoke(target),
    setLatency: (ms) => sim.setLatency(ms),
    setUserGesture: (active) => {
      sim.setUserGesture(active);
      persist();
    },
    setChooser: (choice) => {
      chooser = choice;
      sim.setChooser(choice);
      persist();
    },
    setBattery: (level, charging) => sim.send.battery(level, charging),
    pressDpiButton: () => sim.send.dpiButton(),
    setDpiStage: (index) => sim.send.dpiStage(index),
    setReportRate: (index) => sim.send.reportRate(index),
    setPowered: (on) => sim.send.power(on),
    sendVersion: () => sim.send.version(),
    sendStatu: () => sim.send.statu(),
    sendMouseStatus: () => sim.send.mouseStatus(),
    sendMatch: () => sim.send.match(),
    sendRaw: (target, bytes, reportId) => sim.send.raw(target, bytes, reportId),
    fault: (spec) => sim.faults.add(spec),
    faultHits: (id) => sim.faults.hits(id),
    clearFaults: () => sim.faults.clear(),
    macros: () => clone(sim.decode.macros()),
    stagedMacros: () => clone(sim.decode.stagedMacros()),
    keys: () => clone(sim.decode.keys()),
    settings: () => clone(sim.decode.settings()),
    updateSummary: () => clone(sim.update.summary()),
    flashImage: (length) => {
      const bytes = sim.update.image(length);
      if (!bytes) return null;
      let s = "";
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(s);
    },
    whenIdle: () => sim.whenIdle(),
    forget: () => {
      forgotten = true;
      store?.removeItem(key);
    },
  };
  Object.defineProperty(window, "__qvSim", { value: control, configurable: true, writable: false });
  return control;
}

// The init script sets the configuration first; frames below the top one keep their own navigator.hid.
if (typeof window !== "undefined" && window.__qvSimConfig && window.top === window) {
  installSimulatedHidInPage(window.__qvSimConfig);
}
