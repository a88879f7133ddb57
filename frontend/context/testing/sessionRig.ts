// A device session over the simulated mouse, with in-memory stores, for the
// tests of the connect flow and of the writes.
import { afterEach, expect } from "vitest";
import { createSimulatedHid, type SimulatedHid, type SimulatedHidOptions } from "../../../tests/sim";
import { connectDevice } from "../../device/connect";
import { DEVICE_FILTERS } from "../../device/filters";
import type { MouseProtocol } from "../../device/protocol";
import en from "../../locales/en_US.json";
import { DEFAULT_PROFILES } from "../../model/defaults";
import { DEFAULT_DEVICE_ID } from "../../model/models";
import type { Macro, MouseKey, Profile } from "../../model/types";
import { MemoryStorage } from "../../testing/memoryStorage";
import { DeviceSession, type DeviceNotice } from "../deviceSession";
import { MacroStore } from "../macroStore";
import { ProfileStore } from "../profileStore";

export const PROFILES_KEY = "qv_mouse_profiles_" + DEFAULT_DEVICE_ID;
export const MACROS_KEY = "macro_" + DEFAULT_DEVICE_ID;
export const EN = en as Record<string, string>;
export const translate = (key: string) => EN[key] ?? key;

export const FACTORY_KEYS = DEFAULT_PROFILES[0].mouseKeys as MouseKey[];
export const FACTORY_CONFIG = DEFAULT_PROFILES[0].defaultConfig as Profile["defaultConfig"];

export function macro(name: string, code = "KeyA"): Macro {
  return {
    name,
    type: 0,
    actions: [
      { id: name + "-1", type: 1, action: "keydown", webCode: code },
      { id: name + "-2", type: 1, action: "keyup", webCode: code },
    ],
  };
}

export function bound(keys: readonly MouseKey[], bindings: Record<number, number>): MouseKey[] {
  return keys.map((key, i) =>
    i in bindings ? { ...key, keyName: "macro " + bindings[i], type: 0x70, code1: bindings[i], code2: 1, code3: 0 } : { ...key },
  );
}

export function profile(name: string, active: boolean, keys: MouseKey[] = FACTORY_KEYS): Profile {
  return { name, active, mouseKeys: keys.map((k) => ({ ...k })), defaultConfig: { ...FACTORY_CONFIG } };
}

export interface Setup {
  sim: SimulatedHid;
  session: DeviceSession;
  profiles: ProfileStore;
  macros: MacroStore;
  storage: MemoryStorage;
  notices: DeviceNotice[];
}

const cleanups: Array<() => void> = [];
afterEach(() => {
  while (cleanups.length) cleanups.pop()!();
});

export interface SetupOptions extends SimulatedHidOptions {
  stored?: Record<string, string>;
  /** The page's storage (then `stored` is not used); a test's own, to make it refuse writes. */
  storage?: MemoryStorage;
  search?: string;
  connectReadLimitMs?: number;
  connectShowAfterMs?: number;
  /** Changes the protocol object the connect found, before the flow reads the mouse through it. */
  onFound?: (api: MouseProtocol) => void;
  /** Faults armed before anything is asked of the mouse. */
  faultsBeforeConnect?: (sim: SimulatedHid) => void;
}

export function setup(options: SetupOptions = {}): Setup {
  const { stored: _stored, storage: _storage, search: _search, connectReadLimitMs: _limit, connectShowAfterMs: _show, onFound: _found, faultsBeforeConnect, ...simOptions } =
    options;
  const sim = createSimulatedHid({ plugged: ["cable"], granted: ["cable"], ...simOptions });
  cleanups.push(sim.install());
  faultsBeforeConnect?.(sim);
  return pageOver(sim, options.storage ?? new MemoryStorage(options.stored), options);
}

/**
 * A fresh page over the same mouse and storage: new stores and a new session,
 * as after a reload.
 */
export function reload(previous: Pick<Setup, "sim" | "storage">, options: SetupOptions = {}): Setup {
  return pageOver(previous.sim, previous.storage, options);
}

function pageOver(sim: SimulatedHid, storage: MemoryStorage, options: SetupOptions): Setup {
  const { search, connectReadLimitMs, connectShowAfterMs, onFound } = options;
  const profiles = new ProfileStore(storage);
  const macros = new MacroStore(storage);
  const notices: DeviceNotice[] = [];
  const session = new DeviceSession({
    profile: () => profiles,
    macro: () => macros,
    translate: () => translate,
    notify: (notice) => notices.push(notice),
    storage: () => storage,
    search: () => search ?? "?productName=ZK%20VORSEL",
    connectReadLimitMs,
    connectShowAfterMs,
    connect: onFound
      ? async (filters, productName) => {
          const api = await connectDevice(filters, productName);
          if (api) onFound(api);
          return api;
        }
      : undefined,
  });
  return { sim, session, profiles, macros, storage, notices };
}

export async function connected(options: SetupOptions = {}): Promise<Setup & { api: MouseProtocol }> {
  const s = setup(options);
  expect(await s.session.connectMouse(DEVICE_FILTERS, "ZK VORSEL")).toBe(true);
  await s.sim.whenIdle();
  s.sim.log.clear();
  return { ...s, api: s.session.state.connectedMouse! };
}

/** Command bytes of the configuration requests written since the log was cleared. */
export function commands(sim: SimulatedHid): Array<number | null> {
  return sim.log.commands();
}

