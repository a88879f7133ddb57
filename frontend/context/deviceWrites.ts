// The writes of the key table, the settings record and the lighting, and what
// the mouse holds as far as the session knows.
//
// Every change that goes to the mouse takes one road: the pages show it at
// once, the write goes out, and only a write that went out becomes what the
// mouse holds and reaches the current profile. A write that did not go out
// raises `setFail`, and once no write of its kind is still under way the
// pages show again what the mouse holds.
import { DPI_VALUE_FIELDS, withValuesTaken, type MouseConfig } from "../device/mouseConfig";
import type { MouseProtocol } from "../device/protocol";
import type { MouseKey, ProfileConfig } from "../model/types";
import type { SessionPorts } from "./sessionPorts";

/** A settings record is taken only when its first DPI stage lies in (0, 65000). */
export const DPI_VALUE_LIMIT = 65000;

/** A settings record read from the mouse is usable when its first stage value is sane. */
export function isSaneConfig(record: MouseConfig | undefined): record is MouseConfig {
  const first = record?.dpi1_value;
  return typeof first === "number" && first > 0 && first < DPI_VALUE_LIMIT;
}

/** A choice that found no settings record to merge into, in the context or on the mouse. */
class NoRecord extends Error {}

/** The fields in which the mouse's own record wins over the context's in a choice. */
const MOUSE_DECIDED_FIELDS = ["dpi_index", "dpi_count", ...DPI_VALUE_FIELDS] as const;

export class DeviceWrites {
  /** What the mouse holds, as far as the session knows: read at connect, then every write that went out. */
  readonly held: { keys: MouseKey[]; config: MouseConfig | undefined } = { keys: [], config: undefined };

  private readonly writing = { keys: 0, config: 0 };
  private readonly refused = { keys: false, config: false };
  private settingsTail: Promise<unknown> = Promise.resolve();

  /** `macroBusy`: a change of the macro list is being written, so the buttons may not change meanwhile. */
  constructor(
    private readonly ports: SessionPorts,
    private readonly macroBusy: () => boolean,
  ) {}

  private get state() {
    return this.ports.state;
  }

  notifyFailure(): void {
    this.ports.notify("setFail");
  }

  /** Runs one write; one that rejects counts as not gone out (logged). */
  async attempt(what: string, send: () => Promise<boolean>): Promise<boolean> {
    try {
      if (await send()) return true;
      console.error(`Writing the ${what} to the mouse failed: the write did not go out`);
    } catch (error) {
      console.error(`Writing the ${what} to the mouse failed:`, error);
    }
    return false;
  }

  /** The lighting command with `effect` (0 when the record has none); true once it went out. */
  writeLighting(api: MouseProtocol, effect: number | undefined): Promise<boolean> {
    return this.attempt("lighting", () => api.setLightMode(effect ?? 0));
  }

  /**
   * Shows `keys`, writes them with `send` and, once that went out, keeps them as
   * what the mouse holds and stores them into profile `profileIndex` (when given).
   * `send` is called at once, so writes asked for in a row reach the mouse in that order.
   */
  async writeKeys(api: MouseProtocol, keys: MouseKey[], send: () => Promise<boolean>, profileIndex?: number): Promise<boolean> {
    this.writing.keys++;
    this.state.set({ mouseKeys: keys });
    const written = await this.attempt("key table", send);
    this.writing.keys--;
    if (written) {
      this.held.keys = keys;
      if (profileIndex !== undefined) this.ports.profile().updateMouseKeys(profileIndex, keys);
    } else {
      this.refused.keys = true;
    }
    if (this.writing.keys === 0 && this.refused.keys) {
      this.refused.keys = false;
      if (this.state.current.connectedMouse === api) this.state.set({ mouseKeys: this.held.keys });
    }
    return written;
  }

  /** Starts a settings write: the record (when there is one yet) is shown at once. */
  private beginConfig(record: MouseConfig | undefined): void {
    this.writing.config++;
    if (record) this.state.set({ mouseConfigInfo: record });
  }

  /** Ends a settings write; `record` is what was written, when it went out. */
  private endConfig(api: MouseProtocol, record: MouseConfig | undefined, profileIndex?: number): void {
    this.writing.config--;
    if (record) {
      this.held.config = record;
      if (profileIndex !== undefined) this.ports.profile().updateMouseConfig(profileIndex, record as Partial<ProfileConfig>);
    } else {
      this.refused.config = true;
    }
    if (this.writing.config === 0 && this.refused.config) {
      this.refused.config = false;
      // The DPI page reloads its stages from the record the mouse holds.
      if (this.state.current.connectedMouse === api) this.state.set({ mouseConfigInfo: this.held.config, dpiSyncData: true });
    }
  }

  /** The settings write of `record`, shown at once; true once it went out. */
  async writeConfig(api: MouseProtocol, wanted: MouseConfig, profileIndex?: number): Promise<boolean> {
    const record = this.forMouse(wanted);
    this.beginConfig(record);
    const written = await this.attempt("settings", () => api.setMouseConfigData(record));
    this.endConfig(api, written ? record : undefined, profileIndex);
    return written;
  }

  /** The settings record of the current profile, when there is one. */
  currentProfileConfig(): MouseConfig | undefined {
    return this.ports.profile().profiles[this.state.current.profileIndex]?.defaultConfig as MouseConfig | undefined;
  }

  /** `record` with every value the mouse does not take replaced: from `fallback` where it has one the mouse takes, else the factory's. */
  takenConfig(record: MouseConfig, fallback?: MouseConfig): MouseConfig {
    return withValuesTaken(record, fallback, this.state.current.deviceInfo.DefaultProfile.defaultConfig as MouseConfig);
  }

  /**
   * What a settings write sends: the record with its stage brought to the
   * nearest one and every other value the mouse does not take replaced (by
   * what the mouse holds, else the factory value), so that no write leaves the
   * mouse holding what it cannot use.
   */
  private forMouse(record: MouseConfig): MouseConfig {
    return this.takenConfig(this.withStageInRange(record), this.held.config);
  }

  /**
   * The record the mouse holds when the session has none (a connect whose read
   * went unanswered). A mouse that answers with a record it cannot use (no
   * first stage) gets the current profile's record written instead.
   */
  private async rereadConfig(api: MouseProtocol): Promise<MouseConfig | undefined> {
    let record: MouseConfig | undefined;
    try {
      record = await api.getMouseConfigInfo();
    } catch (error) {
      console.error("Reading the settings from the mouse failed:", error);
    }
    if (this.state.current.mouseConfigInfo) return this.state.current.mouseConfigInfo;
    if (!record) {
      console.error("The mouse did not give its settings; nothing is written");
      return undefined;
    }
    if (isSaneConfig(record)) {
      const taken = this.takenConfig(record, this.currentProfileConfig());
      this.held.config = record;
      this.state.set({ mouseConfigInfo: taken });
      return taken;
    }
    console.warn("The mouse gave settings it cannot use; the profile's are written instead");
    const base = this.takenConfig({
      ...(this.currentProfileConfig() ?? this.state.current.deviceInfo.DefaultProfile.defaultConfig),
    } as MouseConfig);
    this.state.set({ mouseConfigInfo: base });
    return base;
  }

  /** A stage index the mouse cannot have (outside the stages, not a whole number) is brought to the nearest stage. */
  private withStageInRange(record: MouseConfig): MouseConfig {
    const { mouseDPIGroups, deviceInfo } = this.state.current;
    const stages = mouseDPIGroups.length > 0 ? mouseDPIGroups.length : deviceInfo.dpi.length;
    const raw = record.dpi_index;
    if (stages <= 0 || (typeof raw === "number" && Number.isInteger(raw) && raw >= 0 && raw < stages)) return record;
    const index = typeof raw === "number" && !Number.isNaN(raw) ? Math.min(Math.max(Math.round(raw), 0), stages - 1) : 0;
    return { ...record, dpi_index: index };
  }

  /**
   * Gives the selected buttons their actions: with a connected mouse the key
   * table is written (after any macro upload in progress) and, once it went out,
   * stored into the current profile; a table that did not go out raises
   * `setFail` and the pages show the keys the mouse holds. Without a mouse the
   * keys go into the context and the profile only. True when the change stands.
   * Refused (with a notice) while a change of the macro list is being written:
   * its buttons are made from the buttons as they were before it.
   */
  readonly applyKeys = async (keys: MouseKey[]): Promise<boolean> => {
    if (this.macroBusy()) {
      this.ports.notify("macroChangeBusy");
      return false;
    }
    const api = this.state.current.connectedMouse;
    const profileIndex = this.state.current.profileIndex;
    if (!api) {
      this.state.set({ mouseKeys: keys });
      this.ports.profile().updateMouseKeys(profileIndex, keys);
      return true;
    }
    const written = await this.writeKeys(api, keys, () => api.setMouseKeys(keys), profileIndex);
    if (!written) this.notifyFailure();
    return written;
  };

  /**
   * Writes the settings record with `change` on top, and, once it went out,
   * stores it into the current profile. The DPI pages write at once (commits
   * reach the mouse in the order made); a choice with `readFirst` reads the
   * mouse's record first and takes its stage fields, and such choices run one
   * after the other; `lighting` also sends the lighting command first. Without
   * a record the mouse's is read first; when it cannot be had, nothing changes.
   * Without a connected mouse nothing is written (false, no notice).
   */
  readonly applyConfig = (change: Partial<MouseConfig>, how: { readFirst?: boolean; lighting?: boolean } = {}): Promise<boolean> => {
    const api = this.state.current.connectedMouse;
    if (!api) {
      console.warn("connectedMouse or mouseConfigInfo is null");
      return Promise.resolve(false);
    }
    const profileIndex = this.state.current.profileIndex;
    if (!how.readFirst) return this.writeChange(api, change, profileIndex);
    const shown = this.state.current.mouseConfigInfo;
    this.beginConfig(shown && { ...shown, ...change });
    const run = this.settingsTail.then(() => this.writeChoice(api, change, how.lighting === true, profileIndex));
    this.settingsTail = run.catch(() => undefined);
    return run;
  };

  private async writeChange(api: MouseProtocol, change: Partial<MouseConfig>, profileIndex: number): Promise<boolean> {
    const base = this.state.current.mouseConfigInfo ?? (await this.rereadConfig(api));
    if (!base) {
      this.notifyFailure();
      return false;
    }
    const written = await this.writeConfig(api, { ...base, ...change }, profileIndex);
    if (!written) this.notifyFailure();
    return written;
  }

  /**
   * One performance choice, its turn come: (the lighting command,) the read,
   * the merge and the write. A stage field that changed in the context while
   * the read was under way keeps the context's value: the mouse's answer
   * predates it. A read that brings nothing merges into the context's record.
   */
  private async writeChoice(api: MouseProtocol, change: Partial<MouseConfig>, lighting: boolean, profileIndex: number): Promise<boolean> {
    let record: MouseConfig | undefined;
    let lit = true;
    try {
      if (!this.state.current.mouseConfigInfo && !(await this.rereadConfig(api))) throw new NoRecord();
      const light = lighting ? this.writeLighting(api, change.lighting_effect) : undefined;
      const before = this.state.current.mouseConfigInfo!;
      const asked = Object.fromEntries(MOUSE_DECIDED_FIELDS.map((f) => [f, before[f]]));
      let fresh: MouseConfig | undefined;
      try {
        fresh = await api.getMouseConfigInfo();
      } catch (error) {
        console.error("配置更新失败:", error);
      }
      const latest = this.state.current.mouseConfigInfo ?? before;
      const merged: MouseConfig = { ...latest };
      for (const field of MOUSE_DECIDED_FIELDS) {
        const value = fresh?.[field];
        if (value === undefined || value === null || !Object.is(latest[field], asked[field])) continue;
        merged[field] = value;
      }
      const next = this.forMouse(Object.assign(merged, change));
      this.state.set({ mouseConfigInfo: next });
      const written = await this.attempt("settings", () => api.setMouseConfigData(next));
      if (written) record = next;
      if (light) lit = await light;
      if (written && lit) console.log("配置更新成功:", change);
    } catch (error) {
      if (!(error instanceof NoRecord)) throw error;
    } finally {
      this.endConfig(api, record, profileIndex);
    }
    if (!record || !lit) this.notifyFailure();
    return record !== undefined && lit;
  }
}
