// What every part of the device session works with: the state, the two stores
// as they are at the moment, the translator, storage and the notices.
import { cloneDeep } from "lodash-es";
import { NOTICES } from "../app/notices";
import type { MouseProtocol } from "../device/protocol";
import type { ModelDefaults } from "../model/defaults";
import type { Macro, MouseKey, Profile, ProfileConfig } from "../model/types";
import type { DeviceWrites } from "./deviceWrites";
import type { MacroListWriter } from "./macroListWriter";
import type { SessionState } from "./sessionState";

export type Translate = (key: string) => string;

/**
 * The profile-store operations the session uses (the store class offers them).
 * The session reads the store as it is at the moment: `profiles` is the list
 * of that moment, not of the last render.
 */
export interface SessionProfileStore {
  readonly profiles: Profile[];
  initProfiles(deviceId: string): Profile[];
  /** False when the change was not stored. */
  activeProfile(index: number): boolean;
  updateMouseKeys(index: number, keys: MouseKey[]): void;
  updateMouseConfig(index: number, partial: Partial<ProfileConfig>): void;
  /** False when the change was not stored. */
  setProfiles(next: Profile[] | ((current: Profile[]) => Profile[])): boolean;
  canStore(list: readonly Profile[]): boolean;
}

/** The macro-store operations the session uses; like the profile store, read as it is at the moment. */
export interface SessionMacroStore {
  readonly macroList: Macro[];
  initMacro(deviceId: string): Macro[];
  /** Positions in the stored list of broken macros the last read left out. */
  droppedAtRead?(): readonly number[];
  /** False when the list was not stored. */
  setMacroList(list: Macro[]): boolean;
  canStore(list: readonly Macro[]): boolean;
}

/** Notices the session raises: rows of the notice table, which gives each its text, status and duration. */
export type DeviceNoticeKey =
  | "deviceNoResponse"
  | "connectFailed"
  | "deviceOpenRefused"
  | "setFail"
  | "maxLimit"
  | "macroMemoryFull"
  | "macroStepInvalid"
  | "macroChangeBusy"
  | "macroUploadCut"
  | "macroDeletedNotSent";
export interface DeviceNotice {
  key: DeviceNoticeKey;
  status: (typeof NOTICES)[DeviceNoticeKey]["status"];
}

/** The notice `key` as the session raises it: with the status of its row. */
export function deviceNotice(key: DeviceNoticeKey): DeviceNotice {
  return { key, status: NOTICES[key].status };
}

export interface SessionPorts {
  readonly state: SessionState;
  profile(): SessionProfileStore;
  macro(): SessionMacroStore;
  t(key: string): string;
  storage(): Storage | undefined;
  notify(key: DeviceNoticeKey): void;
}

/** A part of the session that changes the mouse: through the writes, and on the macro list's road where a change must wait for it. */
export abstract class SessionPart {
  constructor(
    protected readonly ports: SessionPorts,
    protected readonly writes: DeviceWrites,
    protected readonly macros: MacroListWriter,
  ) {}

  protected get state(): SessionState {
    return this.ports.state;
  }
}

/** The model's defaults as the mouse's protocol loads them; a copy the caller may change. */
export async function modelDefaults(api: MouseProtocol, deviceId: string): Promise<ModelDefaults> {
  const defaults = await api.loadDefaultConfig(deviceId);
  if (!defaults) throw new Error("The defaults of model " + deviceId + " could not be loaded");
  return cloneDeep(defaults);
}
