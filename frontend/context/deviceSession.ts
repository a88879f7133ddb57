// The device state shared by every page and the actions that change the mouse:
// the connect flow, the report listeners, applying a profile, resetting keys and
// restoring the factory settings. Plain code (no React), so that it can be driven
// directly against a HID device; `DeviceProvider` publishes it to the pages.
import { cloneDeep } from "lodash-es";
import { connectDevice, DeviceAccessError } from "../device/connect";
import type { HidFilter } from "../device/webhid";
import { DPI_VALUE_FIELDS, holdsAction, KeySlotType, withValuesTaken, type MouseConfig } from "../device/mouseConfig";
import type { MouseProtocol } from "../device/protocol";
import { DEFAULT_DEVICE_ID } from "../model/models";
import { mouse_info_q5 } from "../model/mouse_info_q5";
import type { DeepReadonly } from "../model/deepFreeze";
import type { DeviceInfo, DpiConfig, DpiStage, KeyLayout } from "../model/types";
import { getQueryParam } from "./deviceIdentity";
import { applyFireKey, storeFireKeySettings, type FireKeySettings } from "./fireKeyMacros";
import { positionAfterRemoval, reindexMacroBindings } from "./macroBindings";
import { addMacro, bindMacro, dropFireKeyMacros, editMacro, markActive, removeMacro, type MacroPlan } from "./macroListChanges";
import { MacroListWriter, type MacroWriterNoticeKey } from "./macroListWriter";
import { isFireKeyMacro } from "./macroStore";
import type { ModelDefaults } from "../model/defaults";
import { FIRE_KEY_DELAY_STORAGE_KEY, FIRE_KEY_TIMES_STORAGE_KEY, MOUSE_COLOR_STORAGE_KEY, pageStorage } from "../model/storageKeys";
import type { Macro, MouseKey, Profile, ProfileConfig } from "../model/types";

/** The firmware version shown until the mouse reports its own. */
export const INITIAL_DEVICE_VERSION = "1.0.1";
/** The connection mode before the connect flow has set one: no mode token, so the badge shows its fallback. */
export const INITIAL_CONNECT_MODE = "USB";
/** Pause between the last read of a connect and the lasting report listeners. */
export const LISTENER_DELAY_MS = 100;
/**
 * Longest wait for any one read of the connect flow. The protocol already gives
 * up on its own; this bounds a read whose write never settles (a device that
 * hangs while opening), so that the flow always reaches its end.
 */
export const CONNECT_READ_LIMIT_MS = 5000;
/**
 * While the connect flow reads the mouse, what it has read is shown together
 * once the reads are through, in one render instead of one per read; a read
 * that takes longer than this shows what has been read so far, as soon as the
 * page has nothing else to do (a page busy drawing is no slow mouse).
 */
export const CONNECT_SHOW_AFTER_MS = 50;
/** The longest wait for the page to have nothing else to do before a slow read shows what came before it. */
const SHOW_IDLE_LIMIT_MS = 500;
/** A settings record is taken only when its first DPI stage lies in (0, 65000). */
export const DPI_VALUE_LIMIT = 65000;

/** The factory settings as restoring writes them: exactly these fields of the model's default record. */
export const FACTORY_CONFIG_FIELDS = [
  "report_rate",
  "dpi_index",
  "dpi_flag",
  "dpi_count",
  "dpi1_value",
  "dpi2_value",
  "dpi3_value",
  "dpi4_value",
  "dpi5_value",
  "dpi6_value",
  "scroll_flag",
  "lod_value",
  "sensor_flag",
  "key_respond",
  "sleep_light",
  "highspeed_mode",
  "wakeup_flag",
  "lighting_effect",
] as const;

export interface DeviceState {
  /** A mouse was found and `connectedMouse` is set. */
  deviceStatus: boolean;
  connectedMouse: MouseProtocol | undefined;
  deviceName: string;
  /** The fixed model id; never changes. */
  deviceId: string;
  deviceVersion: string;
  /** "home", "" or one of the page tab keys. */
  currentTab: string;
  selKeyIndex: number;
  mouseKeys: MouseKey[];
  mouseLayout: KeyLayout[];
  mouseDPIInfo: DpiConfig;
  mouseDPIGroups: DpiStage[];
  /** When true, the DPI page reloads its stages from `mouseConfigInfo` and sets it back to false. */
  dpiSyncData: boolean;
  mouseConfigInfo: MouseConfig | undefined;
  mouseDpi: number;
  mouseReportRate: number;
  battery: number;
  chargeFlag: number;
  mouseStatus: number;
  /** A connection-mode token ("有线连接", "2.4G连接", "蓝牙连接"), or the start value. */
  connectMode: string;
  profileIndex: number;
  hasMacroType4: true;
  mouseColor: string;
  /** The model's device-information document: what the pages show before the mouse has been read. */
  deviceInfo: DeepReadonly<DeviceInfo>;
  /**
   * A change of the macro list or of the buttons' bindings is being written
   * (or a profile applied, or the buttons reset); another is refused meanwhile.
   */
  macroListBusy: boolean;
}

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

/** Notices the session raises; the provider shows them with the texts of these pack keys. */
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
  status: "warning" | "error";
}

export interface DeviceSessionDeps {
  profile: () => SessionProfileStore;
  macro: () => SessionMacroStore;
  translate: () => Translate;
  notify: (notice: DeviceNotice) => void;
  storage?: () => Storage | undefined;
  /** The page address's query, where the product name is read from. */
  search?: () => string;
  connect?: (filters: readonly HidFilter[], productName: string) => Promise<MouseProtocol | undefined>;
  connectReadLimitMs?: number;
  /** See CONNECT_SHOW_AFTER_MS. */
  connectShowAfterMs?: number;
  listenerDelayMs?: number;
}

/** A choice that found no settings record to merge into, in the context or on the mouse. */
class NoRecord extends Error {}

type Update<T> = T | ((current: T) => T);

const delay = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

// The key catalogue names the buttons read back at connect. The start page
// needs none of it: it comes with the device view's scripts.
const loadKeyCatalog = () => import("../device/keyCatalog");

/** Runs `task` once the page is idle (at once where the platform cannot tell); returns the cancel. */
function whenIdle(task: () => void): () => void {
  if (typeof requestIdleCallback === "function") {
    const id = requestIdleCallback(task, { timeout: SHOW_IDLE_LIMIT_MS });
    return () => cancelIdleCallback(id);
  }
  task();
  return () => {};
}

function initialMouseColor(storage: Storage | undefined): string {
  try {
    const stored = storage?.getItem(MOUSE_COLOR_STORAGE_KEY);
    if (typeof stored === "string" && stored !== "") return stored;
  } catch {
    // no storage: the start value stays
  }
  return "white";
}

export function initialDeviceState(storage: Storage | undefined): DeviceState {
  return {
    deviceStatus: false,
    connectedMouse: undefined,
    deviceName: "",
    deviceId: DEFAULT_DEVICE_ID,
    deviceVersion: INITIAL_DEVICE_VERSION,
    currentTab: "home",
    selKeyIndex: -1,
    mouseKeys: [],
    mouseLayout: [],
    mouseDPIInfo: cloneDeep(mouse_info_q5.dpiConfig) as DpiConfig,
    mouseDPIGroups: [],
    dpiSyncData: true,
    mouseConfigInfo: undefined,
    mouseDpi: 0,
    mouseReportRate: 0,
    battery: 0,
    chargeFlag: 0,
    mouseStatus: 0,
    connectMode: INITIAL_CONNECT_MODE,
    profileIndex: 0,
    hasMacroType4: true,
    mouseColor: initialMouseColor(storage),
    deviceInfo: mouse_info_q5,
    macroListBusy: false,
  };
}

/** The factory record that restoring writes: the listed fields of the model's default settings. */
export function factoryConfig(config: ProfileConfig): MouseConfig {
  const out: Record<string, number> = {};
  for (const field of FACTORY_CONFIG_FIELDS) out[field] = config[field];
  return out as MouseConfig;
}

/** A settings record read from the mouse is usable when its first stage value is sane. */
export function isSaneConfig(record: MouseConfig | undefined): record is MouseConfig {
  const first = record?.dpi1_value;
  return typeof first === "number" && first > 0 && first < DPI_VALUE_LIMIT;
}

/** Which writes of a profile went out. */
interface ProfileWrites {
  keys: boolean;
  settings: boolean;
  lighting: boolean;
}

export class DeviceSession {
  /** The state as the session knows it; what its methods read and change. */
  private current: DeviceState;
  /** The state the pages were last told of (`getSnapshot`); behind `current` only while a connect holds back its reads. */
  private published: DeviceState;
  /** Connect flows whose reads are held back from the pages. */
  private holding = 0;
  private readonly listeners = new Set<() => void>();
  /** What the mouse holds, as far as the session knows: read at connect, then every write that went out. */
  private held: { keys: MouseKey[]; config: MouseConfig | undefined } = { keys: [], config: undefined };

  /** The one road of every change of the macro list and of the buttons bound to it. */
  private readonly macros: MacroListWriter;

  constructor(private readonly deps: DeviceSessionDeps) {
    this.current = initialDeviceState(this.storage());
    this.published = this.current;
    this.macros = new MacroListWriter({
      macros: () => this.deps.macro(),
      profiles: () => this.deps.profile(),
      scene: () => ({
        api: this.current.connectedMouse,
        keys: this.current.mouseKeys,
        selected: this.current.selKeyIndex,
        profileIndex: this.current.profileIndex,
      }),
      translate: (key) => this.t(key),
      writeKeys: (api, keys, profileIndex) => this.writeKeys(api, keys, () => api.setMouseKeys(keys), profileIndex),
      showKeys: (keys, profileIndex) => {
        this.set({ mouseKeys: keys });
        this.deps.profile().updateMouseKeys(profileIndex, keys);
      },
      notify: (key, status) => this.deps.notify({ key: key as DeviceNoticeKey, status }),
      storage: () => this.storage(),
      deviceId: () => this.current.deviceId,
      busyChanged: (busy) => this.set({ macroListBusy: busy }),
    });
  }

  get state(): DeviceState {
    return this.current;
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getSnapshot = (): DeviceState => this.published;

  private storage(): Storage | undefined {
    return this.deps.storage ? this.deps.storage() : pageStorage();
  }

  private t(key: string): string {
    return this.deps.translate()(key);
  }

  /** Changes the state and tells the pages (together with anything a connect still held back). */
  private set(patch: Partial<DeviceState>): void {
    this.current = { ...this.current, ...patch };
    this.publish();
  }

  /** A change of the connect flow's reads: the pages hear of it with the flow's next publication. */
  private setRead(patch: Partial<DeviceState>): void {
    this.current = { ...this.current, ...patch };
    if (this.holding === 0) this.publish();
  }

  private publish(): void {
    if (this.published === this.current) return;
    this.published = this.current;
    for (const listener of [...this.listeners]) listener();
  }

  private setField<K extends keyof DeviceState>(field: K, next: Update<DeviceState[K]>): void {
    const value =
      typeof next === "function" ? (next as (current: DeviceState[K]) => DeviceState[K])(this.current[field]) : next;
    if (Object.is(value, this.current[field])) return;
    this.set({ [field]: value } as Partial<DeviceState>);
  }

  // ---- setters the pages use ----

  readonly setDeviceName = (next: Update<string>): void => this.setField("deviceName", next);
  readonly setCurrentTab = (next: Update<string>): void => this.setField("currentTab", next);
  readonly setSelKeyIndex = (next: Update<number>): void => this.setField("selKeyIndex", next);
  readonly setMouseKeys = (next: Update<MouseKey[]>): void => this.setField("mouseKeys", next);
  readonly setMouseConfigInfo = (next: Update<MouseConfig | undefined>): void => this.setField("mouseConfigInfo", next);
  readonly setDpiSyncData = (next: Update<boolean>): void => this.setField("dpiSyncData", next);
  readonly setProfileIndex = (next: Update<number>): void => this.setField("profileIndex", next);

  /** `profileIndex` follows the active profile of the list. */
  readonly syncProfileIndex = (profiles: readonly Profile[]): void => {
    const active = profiles.findIndex((profile) => profile.active);
    if (active >= 0 && active !== this.current.profileIndex) this.set({ profileIndex: active });
  };

  private syncProfileIndexRead(profiles: readonly Profile[]): void {
    const active = profiles.findIndex((profile) => profile.active);
    if (active >= 0 && active !== this.current.profileIndex) this.setRead({ profileIndex: active });
  }

  // ---- connecting ----

  /**
   * Finds and opens the mouse and reads it. Resolves true when the flow ran to
   * its end, false when no device was found; rejects (after resetting the
   * connection and raising a notice) when the flow failed on the way.
   */
  readonly connectMouse = async (filters: readonly HidFilter[] = [], productName = ""): Promise<boolean> => {
    let api: MouseProtocol | undefined;
    try {
      api = await (this.deps.connect ?? connectDevice)(filters, productName);
    } catch (error) {
      console.error("Connecting the mouse failed:", error);
      this.deps.notify({ key: error instanceof DeviceAccessError ? "deviceOpenRefused" : "connectFailed", status: "error" });
      throw error;
    }
    if (!api) {
      console.log("connectedMouse undefined, not find device!");
      return false;
    }
    // The view shows the mouse once it has been read (or a read keeps it waiting),
    // drawn once with what was read, while the requests go out at once.
    const release = this.hold();
    this.setRead({ deviceStatus: true, connectedMouse: api });
    try {
      await this.readConnectedMouse(api, release);
      return true;
    } catch (error) {
      console.error("Connecting the mouse failed:", error);
      // Nothing half-filled stays on screen: the shell goes back to the device list.
      if (this.current.connectedMouse === api) this.set({ deviceStatus: false, connectedMouse: undefined });
      this.deps.notify({ key: "connectFailed", status: "error" });
      throw error;
    } finally {
      release();
    }
  };

  /**
   * Holds the flow's reads back from the pages until the returned release is
   * called (once the reads are through, or the flow failed): then the pages are
   * told of all of them at once.
   */
  private hold(): () => void {
    this.holding++;
    let held = true;
    return () => {
      if (!held) return;
      held = false;
      this.holding--;
      if (this.holding === 0) this.publish();
    };
  }

  readonly disconnectMouse = (): void => {
    if (!this.current.deviceStatus && this.current.connectedMouse === undefined) return;
    this.set({ deviceStatus: false, connectedMouse: undefined });
  };

  /**
   * A read of the connect flow, given up after the flow's limit; a late failure
   * is only logged. A slow read first shows what the flow has read before it.
   */
  private bounded<T>(read: Promise<T>): Promise<T | undefined> {
    const limit = this.deps.connectReadLimitMs ?? CONNECT_READ_LIMIT_MS;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<undefined>((done) => {
      timer = setTimeout(() => done(undefined), limit);
    });
    let cancelShow = () => {};
    const slow = setTimeout(() => {
      cancelShow = whenIdle(() => this.publish());
    }, this.deps.connectShowAfterMs ?? CONNECT_SHOW_AFTER_MS);
    return Promise.race([read, timeout]).finally(() => {
      clearTimeout(timer);
      clearTimeout(slow);
      cancelShow();
    });
  }

  private async defaults(api: MouseProtocol): Promise<ModelDefaults> {
    const defaults = await api.loadDefaultConfig(this.current.deviceId);
    if (!defaults) throw new Error("The defaults of model " + this.current.deviceId + " could not be loaded");
    return cloneDeep(defaults);
  }

  /** Connect step 5: layout, factory keys, DPI range and stages into the state. */
  private applyDefaults(defaults: ModelDefaults): void {
    this.setRead({
      mouseLayout: cloneDeep(defaults.keysLayout),
      mouseKeys: cloneDeep(defaults.keys),
      mouseDPIInfo: cloneDeep(defaults.dpiConfig),
      mouseDPIGroups: cloneDeep(defaults.dpi),
    });
  }

  private async readConnectedMouse(api: MouseProtocol, readsDone: () => void): Promise<void> {
    const deviceId = this.current.deviceId;
    let silent = false;
    const unanswered = () => {
      if (silent) return;
      silent = true;
      this.deps.notify({ key: "deviceNoResponse", status: "warning" });
    };

    const catalog = loadKeyCatalog();
    catalog.catch(() => undefined); // a failure counts where the catalogue is needed
    // The mouse's own id; the answer is not used.
    await this.bounded(api.getDeviceId());

    api.onListeners.push({ name: "version", fb: (event) => this.setRead({ deviceVersion: event.version }) });

    this.applyDefaults(await this.defaults(api));

    const productName = getQueryParam("productName", this.deps.search?.()) ?? "";
    const profiles = this.deps.profile().initProfiles(deviceId);
    const macros = this.deps.macro().initMacro(deviceId);
    // Broken macros left out of the stored list: the buttons of every profile follow the others.
    const dropped = this.deps.macro().droppedAtRead?.() ?? [];
    if (dropped.length > 0) this.followDroppedMacros(dropped);
    this.syncProfileIndexRead(profiles);
    this.setRead({ deviceName: productName, connectMode: api.getConnectMode() });

    if (!(await this.bounded(api.getVersionInfo()))) unanswered();

    const battery = await this.bounded(api.getBatteryInfo());
    if (!battery) unanswered();
    else if (battery.battery_value > 0) this.setRead({ battery: battery.battery_value, chargeFlag: battery.charge_flag });

    const factoryKeys = (await this.defaults(api)).keys;
    const table = await this.bounded(api.getMouseKeys());
    if (table) {
      const { describeKey, listedActionName, readBackEntries } = await catalog;
      const t = (key: string) => this.t(key);
      const entries = readBackEntries(t);
      const keys = factoryKeys.map((factory, i): MouseKey => {
        const slot = table[i];
        if (!slot || !holdsAction(slot)) return factory;
        // The mouse numbers its macros as the stored list did before broken ones were left out.
        const position = slot.type === KeySlotType.MACRO ? positionAfterRemoval(slot.code1, dropped) : slot.code1;
        if (position === undefined) return factory;
        // An action that a key list offers is named as the lists and the restores name it.
        const named =
          slot.type === KeySlotType.MACRO && position < macros.length
            ? macros[position].name
            : (listedActionName(slot.type, slot.code1, slot.code2, slot.code3) ??
              describeKey(entries, slot.type, slot.code1, slot.code2, slot.code3, t));
        return { ...factory, keyName: named, type: slot.type, code1: position, code2: slot.code2, code3: slot.code3 };
      });
      this.setRead({ mouseKeys: keys });
      this.deps.profile().updateMouseKeys(this.current.profileIndex, keys);
    } else {
      unanswered();
    }
    this.held.keys = this.current.mouseKeys;

    const read = await this.bounded(api.getMouseConfigInfo());
    // A value the mouse holds but does not take (written by an older program, or
    // a damaged memory) is neither shown nor kept in the profile: the profile's
    // own value, or the factory one, takes its place, and is written back below.
    const record = isSaneConfig(read) ? this.takenConfig(read, this.currentProfileConfig()) : undefined;
    if (record) {
      this.setRead({
        dpiSyncData: true,
        mouseDpi: record.dpi_index ?? 0,
        mouseReportRate: record.report_rate ?? 0,
        mouseConfigInfo: record,
      });
      this.deps.profile().updateMouseConfig(this.current.profileIndex, record as Partial<ProfileConfig>);
    } else {
      unanswered();
    }
    this.held.config = record ? read : this.current.mouseConfigInfo;
    readsDone();
    if (record && record !== read && !(await this.writeConfig(api, record, this.current.profileIndex))) this.notifyFailure();
    // The mouse's macro area still holds the broken macros: it gets the list as it is now, then the buttons.
    if (dropped.length > 0 && table) {
      const keys = this.current.mouseKeys;
      if (await this.macros.writeStoredList(api)) {
        if (!(await this.writeKeys(api, keys, () => api.setMouseKeys(keys), this.current.profileIndex))) this.notifyFailure();
      }
    }

    await delay(this.deps.listenerDelayMs ?? LISTENER_DELAY_MS);

    api.onListeners.push(
      {
        name: "statu",
        fb: (event) => {
          const patch: Partial<DeviceState> = { mouseDpi: event.dpi, mouseReportRate: event.reportRate };
          const config = this.current.mouseConfigInfo;
          if (config) {
            const copy: MouseConfig = { ...config, dpi_index: event.dpi, report_rate: event.reportRate };
            patch.mouseConfigInfo = copy;
            this.held.config = copy;
            this.deps.profile().updateMouseConfig(this.current.profileIndex, copy as Partial<ProfileConfig>);
          }
          this.set(patch);
        },
      },
      { name: "battery", fb: (event) => this.set({ battery: event.battery, chargeFlag: event.charge_flag }) },
      { name: "mouse_status", fb: (event) => this.set({ mouseStatus: event.mouse_status }) },
    );

    // An upload that was cut off or whose commit went unanswered: the mouse gets the stored list again.
    if (this.macros.mouseInDoubt) await this.macros.bringMouseUpToStore(api);
  }

  // ---- writing ----
  //
  // Every change that goes to the mouse takes one road: the pages show it at
  // once, the write goes out, and only a write that went out becomes what the
  // mouse holds and reaches the current profile. A write that did not go out
  // raises `setFail`, and once no write of its kind is still under way the
  // pages show again what the mouse holds.

  private readonly writing = { keys: 0, config: 0 };
  private readonly refused = { keys: false, config: false };
  private settingsTail: Promise<unknown> = Promise.resolve();

  private notifyFailure(): void {
    this.deps.notify({ key: "setFail", status: "error" });
  }

  /** Runs one write; one that rejects counts as not gone out (logged). */
  private async attempt(what: string, send: () => Promise<boolean>): Promise<boolean> {
    try {
      if (await send()) return true;
      console.error(`Writing the ${what} to the mouse failed: the write did not go out`);
    } catch (error) {
      console.error(`Writing the ${what} to the mouse failed:`, error);
    }
    return false;
  }

  /**
   * Shows `keys`, writes them with `send` and, once that went out, keeps them as
   * what the mouse holds and stores them into profile `profileIndex` (when given).
   * `send` is called at once, so writes asked for in a row reach the mouse in that order.
   */
  private async writeKeys(api: MouseProtocol, keys: MouseKey[], send: () => Promise<boolean>, profileIndex?: number): Promise<boolean> {
    this.writing.keys++;
    this.set({ mouseKeys: keys });
    const written = await this.attempt("key table", send);
    this.writing.keys--;
    if (written) {
      this.held.keys = keys;
      if (profileIndex !== undefined) this.deps.profile().updateMouseKeys(profileIndex, keys);
    } else {
      this.refused.keys = true;
    }
    if (this.writing.keys === 0 && this.refused.keys) {
      this.refused.keys = false;
      if (this.current.connectedMouse === api) this.set({ mouseKeys: this.held.keys });
    }
    return written;
  }

  /** Starts a settings write: the record (when there is one yet) is shown at once. */
  private beginConfig(record: MouseConfig | undefined): void {
    this.writing.config++;
    if (record) this.set({ mouseConfigInfo: record });
  }

  /** Ends a settings write; `record` is what was written, when it went out. */
  private endConfig(api: MouseProtocol, record: MouseConfig | undefined, profileIndex?: number): void {
    this.writing.config--;
    if (record) {
      this.held.config = record;
      if (profileIndex !== undefined) this.deps.profile().updateMouseConfig(profileIndex, record as Partial<ProfileConfig>);
    } else {
      this.refused.config = true;
    }
    if (this.writing.config === 0 && this.refused.config) {
      this.refused.config = false;
      // The DPI page reloads its stages from the record the mouse holds.
      if (this.current.connectedMouse === api) this.set({ mouseConfigInfo: this.held.config, dpiSyncData: true });
    }
  }

  /** The settings write of `record`, shown at once; true once it went out. */
  private async writeConfig(api: MouseProtocol, wanted: MouseConfig, profileIndex?: number): Promise<boolean> {
    const record = this.forMouse(wanted);
    this.beginConfig(record);
    const written = await this.attempt("settings", () => api.setMouseConfigData(record));
    this.endConfig(api, written ? record : undefined, profileIndex);
    return written;
  }

  /** The settings record of the current profile, when there is one. */
  private currentProfileConfig(): MouseConfig | undefined {
    return this.deps.profile().profiles[this.current.profileIndex]?.defaultConfig as MouseConfig | undefined;
  }

  /** `record` with every value the mouse does not take replaced: from `fallback` where it has one the mouse takes, else the factory's. */
  private takenConfig(record: MouseConfig, fallback?: MouseConfig): MouseConfig {
    return withValuesTaken(record, fallback, this.current.deviceInfo.DefaultProfile.defaultConfig as MouseConfig);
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
    if (this.current.mouseConfigInfo) return this.current.mouseConfigInfo;
    if (!record) {
      console.error("The mouse did not give its settings; nothing is written");
      return undefined;
    }
    if (isSaneConfig(record)) {
      const taken = this.takenConfig(record, this.currentProfileConfig());
      this.held.config = record;
      this.set({ mouseConfigInfo: taken });
      return taken;
    }
    console.warn("The mouse gave settings it cannot use; the profile's are written instead");
    const base = this.takenConfig({ ...(this.currentProfileConfig() ?? this.current.deviceInfo.DefaultProfile.defaultConfig) } as MouseConfig);
    this.set({ mouseConfigInfo: base });
    return base;
  }

  /** A stage index the mouse cannot have (outside the stages, not a whole number) is brought to the nearest stage. */
  private withStageInRange(record: MouseConfig): MouseConfig {
    const stages = this.current.mouseDPIGroups.length > 0 ? this.current.mouseDPIGroups.length : this.current.deviceInfo.dpi.length;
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
    if (this.macros.busy) {
      this.deps.notify({ key: "macroChangeBusy", status: "warning" });
      return false;
    }
    const api = this.current.connectedMouse;
    const profileIndex = this.current.profileIndex;
    if (!api) {
      this.set({ mouseKeys: keys });
      this.deps.profile().updateMouseKeys(profileIndex, keys);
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
    const api = this.current.connectedMouse;
    if (!api) {
      console.warn("connectedMouse or mouseConfigInfo is null");
      return Promise.resolve(false);
    }
    const profileIndex = this.current.profileIndex;
    if (!how.readFirst) return this.writeChange(api, change, profileIndex);
    const shown = this.current.mouseConfigInfo;
    this.beginConfig(shown && { ...shown, ...change });
    const run = this.settingsTail.then(() => this.writeChoice(api, change, how.lighting === true, profileIndex));
    this.settingsTail = run.catch(() => undefined);
    return run;
  };

  private async writeChange(api: MouseProtocol, change: Partial<MouseConfig>, profileIndex: number): Promise<boolean> {
    const base = this.current.mouseConfigInfo ?? (await this.rereadConfig(api));
    if (!base) {
      this.notifyFailure();
      return false;
    }
    const written = await this.writeConfig(api, { ...base, ...change }, profileIndex);
    if (!written) this.notifyFailure();
    return written;
  }

  /** The fields in which the mouse's own record wins over the context's in a choice. */
  private static readonly MOUSE_DECIDED_FIELDS = ["dpi_index", "dpi_count", ...DPI_VALUE_FIELDS] as const;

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
      if (!this.current.mouseConfigInfo && !(await this.rereadConfig(api))) throw new NoRecord();
      const light = lighting ? this.attempt("lighting", () => api.setLightMode(change.lighting_effect ?? 0)) : undefined;
      const before = this.current.mouseConfigInfo!;
      const asked = Object.fromEntries(DeviceSession.MOUSE_DECIDED_FIELDS.map((f) => [f, before[f]]));
      let fresh: MouseConfig | undefined;
      try {
        fresh = await api.getMouseConfigInfo();
      } catch (error) {
        console.error("配置更新失败:", error);
      }
      const latest = this.current.mouseConfigInfo ?? before;
      const merged: MouseConfig = { ...latest };
      for (const field of DeviceSession.MOUSE_DECIDED_FIELDS) {
        const value = fresh?.[field];
        if (value === undefined || value === null || !Object.is(latest[field], asked[field])) continue;
        merged[field] = value;
      }
      const next = this.forMouse(Object.assign(merged, change));
      this.set({ mouseConfigInfo: next });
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

  // ---- the macro list and the buttons bound to it ----
  //
  // Every change goes through the one writer, one at a time (see
  // MacroListWriter); the pages say what the change is, the writer plans it on
  // the list as it is when it runs.

  /** True once the change stands; refused (with a notice) while another is being written. */
  private changeMacros(plan: MacroPlan): Promise<boolean> {
    return this.macros.change(plan);
  }

  /** Binds the selected button to the macro at `position`, which becomes the only active one. */
  readonly bindMacroToSelected = (position: number): Promise<boolean> => this.changeMacros(bindMacro(position));

  /** Replaces the macro at `position`; the buttons bound to it, in every profile, follow. */
  readonly editMacro = (position: number, edited: Macro): Promise<boolean> => this.changeMacros(editMacro(position, edited));

  /** Removes the macro at `position`, also from a list that holds more than the mouse takes. */
  readonly removeMacro = (position: number): Promise<boolean> => this.changeMacros(removeMacro(position));

  /**
   * Adds a macro at the end of the list as the only active one (a creation, an
   * import); `replaces`, the entry an earlier save of the same creation added,
   * is replaced while it is still the last one.
   */
  readonly addMacro = (made: Macro, replaces?: Macro): Promise<boolean> => this.changeMacros(addMacro(made, replaces));

  /** Makes the macro at `position` the only active one. */
  readonly markMacroActive = (position: number): Promise<boolean> => this.changeMacros(markActive(position));

  /** Binds the selected button to a fire-key macro made from `settings`; the settings are kept once it stands. */
  readonly applyFireKey = async (settings: FireKeySettings): Promise<boolean> => {
    if (!(await this.changeMacros(applyFireKey(settings, this.t("fireKey"))))) return false;
    storeFireKeySettings(this.storage(), settings);
    return true;
  };

  /** Every profile's bindings after the macros at `removed` (old positions) left the list. */
  private followDroppedMacros(removed: readonly number[]): void {
    const t = (key: string) => this.t(key);
    const store = this.deps.profile();
    if (!store.profiles.some((entry) => reindexMacroBindings(entry.mouseKeys, removed, t) !== entry.mouseKeys)) return;
    store.setProfiles((list) =>
      list.map((entry) => {
        const keys = reindexMacroBindings(entry.mouseKeys, removed, t);
        return keys === entry.mouseKeys ? entry : { ...entry, mouseKeys: keys };
      }),
    );
  }

  /** At the page's start: tells of a macro upload that the page before left unfinished. */
  readonly announceCutUpload = (): void => this.macros.announceCutUpload();

  private removeFireKeySettings(): void {
    const storage = this.storage();
    for (const key of [FIRE_KEY_DELAY_STORAGE_KEY, FIRE_KEY_TIMES_STORAGE_KEY]) {
      try {
        storage?.removeItem(key);
      } catch (error) {
        console.error(`Failed to remove "${key}":`, error);
      }
    }
  }

  /**
   * After the factory key table went out (no button plays a macro now): the
   * fire-key macros and settings go, and the remaining macros are uploaded
   * when any macro was removed.
   */
  private async dropFireKeyMacros(): Promise<boolean> {
    const label = this.t("fireKey");
    this.removeFireKeySettings();
    if (!this.deps.macro().macroList.some((m) => isFireKeyMacro(m.name, label))) return true;
    return this.macros.apply(dropFireKeyMacros(label));
  }

  /**
   * Applies a whole profile: into the context at once and, with a connected
   * mouse, queues the key table, the settings and the lighting without waiting
   * for them. Resolves true once all three went out; a write that did not raises
   * `setFail` and the pages show what the mouse holds.
   */
  readonly loadCustomProfile = (profile: Profile): Promise<boolean> => {
    const keys = cloneDeep(profile.mouseKeys);
    const record = cloneDeep(profile.defaultConfig) as MouseConfig;
    const api = this.current.connectedMouse;
    if (!api) {
      this.set({ mouseConfigInfo: record, mouseKeys: keys, dpiSyncData: true });
      return Promise.resolve(true);
    }
    return this.writeProfile(api, keys, record).then((sent) => {
      const all = sent.keys && sent.settings && sent.lighting;
      if (!all) this.notifyFailure();
      return all;
    });
  };

  /** Queues the key table, the settings and the lighting of a profile at once; which of them went out. */
  private async writeProfile(api: MouseProtocol, keys: MouseKey[], record: MouseConfig): Promise<ProfileWrites> {
    const writes = [
      this.writeKeys(api, keys, () => api.setMouseKeys(keys)),
      this.writeConfig(api, record),
      this.attempt("lighting", () => api.setLightMode(record.lighting_effect ?? 0)),
    ];
    this.set({ dpiSyncData: true });
    const [sentKeys, settings, lighting] = await Promise.all(writes);
    return { keys: sentKeys, settings, lighting };
  }

  /**
   * Makes the profile at `index` the active one and applies it: its key table,
   * settings and lighting go to the mouse, queued in that order, and only once
   * all three went out does the profile become the active one in the list (and
   * the current one of the pages). A switch that did not complete (a write that
   * did not go out, the mouse gone) leaves the previous profile active, so that
   * what the next connect reads from the mouse lands there and nothing of the
   * target profile is overwritten; the writes that had gone out are followed by
   * what the mouse held before, and `setFail` shows. Runs on the road of the
   * macro list: its buttons are bound to the list as it is.
   */
  readonly switchProfile = (index: number): Promise<boolean> => this.macros.exclusive(() => this.applyProfileAt(index), false);

  private async applyProfileAt(index: number): Promise<boolean> {
    const store = this.deps.profile();
    const target = store.profiles[index];
    if (!target || target.active) return false;
    const previousIndex = store.profiles.findIndex((profile) => profile.active);
    const switched = store.profiles.map((profile, i) => ({ ...profile, active: i === index }));
    // Storage that refuses the switched list sends nothing: the switch could not be kept.
    if (!store.canStore(switched)) {
      this.notifyFailure();
      return false;
    }
    const keys = cloneDeep(target.mouseKeys);
    const record = cloneDeep(target.defaultConfig) as MouseConfig;
    const api = this.current.connectedMouse;
    if (!api) {
      if (!store.activeProfile(index)) {
        this.notifyFailure();
        return false;
      }
      this.set({ profileIndex: index, mouseKeys: keys, mouseConfigInfo: record, dpiSyncData: true });
      return true;
    }

    const before = { keys: this.held.keys, config: this.held.config };
    const sent = await this.writeProfile(api, keys, record);
    if (sent.keys && sent.settings && sent.lighting && this.deps.profile().activeProfile(index)) {
      this.set({ profileIndex: index });
      return true;
    }

    console.error("Switching the profile failed: a write did not go out");
    this.set({ profileIndex: Math.max(previousIndex, 0) });
    const old = before.config;
    const putBack: Array<Promise<boolean>> = [];
    if (sent.keys) putBack.push(this.writeKeys(api, before.keys, () => api.setMouseKeys(before.keys)));
    if (sent.settings && old) putBack.push(this.writeConfig(api, old));
    if (sent.lighting && old) putBack.push(this.attempt("lighting", () => api.setLightMode(old.lighting_effect ?? 0)));
    if (!(await Promise.all(putBack)).every(Boolean)) console.error("The previous profile could not be written back to the mouse");
    this.set({ dpiSyncData: true });
    this.notifyFailure();
    return false;
  }

  /**
   * Puts one button back to its factory action. A fire-key macro bound to it is
   * removed: the remaining macros are uploaded first, then the key table is
   * written. True once everything went out; nothing changes after an upload that
   * did not go out.
   */
  readonly resetSingleKey = (api: MouseProtocol, index: number): Promise<boolean> =>
    this.macros.exclusive(async () => {
      const factory = (await this.defaults(api)).keys[index];
      const old = this.current.mouseKeys[index];
      if (!factory || !old) throw new RangeError("No button " + index);
      const profileIndex = this.current.profileIndex;
      const reset = { ...old, keyName: factory.keyName, type: factory.type, code1: factory.code1, code2: factory.code2, code3: factory.code3 };
      const withReset = (keys: readonly MouseKey[]) => keys.map((key, i) => (i === index ? reset : key));

      const macroList = this.deps.macro().macroList;
      const bound = old.type === KeySlotType.MACRO && old.code1 >= 0 && old.code1 < macroList.length;
      if (bound && isFireKeyMacro(macroList[old.code1].name, this.t("fireKey"))) {
        const removed = [old.code1];
        const rebind = (keys: readonly MouseKey[]) => reindexMacroBindings(keys, removed, (key) => this.t(key));
        return this.macros.apply(({ list }) => ({
          list: list.filter((_macro, i) => i !== old.code1),
          upload: true,
          keys: (keys) => withReset(rebind(keys)),
          others: rebind,
          removal: true,
        }));
      }

      const keys = withReset(this.current.mouseKeys);
      const written = await this.writeKeys(api, keys, () => api.setMouseKeys(keys), profileIndex);
      if (!written) this.notifyFailure();
      return written;
    }, false);

  /**
   * Puts every button back to its factory action; once that went out, every
   * fire-key macro and both fire-key settings go, and the remaining macros are
   * uploaded when any was removed. True once everything went out.
   */
  readonly resetAllMouseKeys = (api: MouseProtocol): Promise<boolean> =>
    this.macros.exclusive(async () => {
      const defaults = await this.defaults(api);
      const written = await this.writeKeys(api, defaults.keys, () => api.resetAllMouseKeys(), this.current.profileIndex);
      if (!written) {
        this.notifyFailure();
        return false;
      }
      return this.dropFireKeyMacros();
    }, false);

  /**
   * Factory settings, lighting and keys, in that order, each only after the one
   * before went out; then the fire-key macros and settings go as in
   * `resetAllMouseKeys`. True once everything went out.
   */
  readonly restoreFactorySettings = (api: MouseProtocol): Promise<boolean> =>
    this.macros.exclusive(async () => {
      const defaults = await this.defaults(api);
      const profileIndex = this.current.profileIndex;
      this.set({
        mouseLayout: cloneDeep(defaults.keysLayout),
        mouseDPIInfo: cloneDeep(defaults.dpiConfig),
        mouseDPIGroups: cloneDeep(defaults.dpi),
      });
      const record = factoryConfig(defaults.config);
      this.set({ dpiSyncData: true });
      const done =
        (await this.writeConfig(api, record, profileIndex)) &&
        (await this.attempt("lighting", () => api.setLightMode(record.lighting_effect ?? 0))) &&
        (await this.writeKeys(api, cloneDeep(defaults.keys), () => api.resetAllMouseKeys(), profileIndex));
      if (!done) {
        this.notifyFailure();
        return false;
      }
      return this.dropFireKeyMacros();
    }, false);
}
