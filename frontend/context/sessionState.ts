// The device state the pages read, and who is told of its changes. The connect
// flow may hold its reads back, so that the pages are told of them together.
import { cloneDeep } from "lodash-es";
import type { MouseConfig } from "../device/mouseConfig";
import type { MouseProtocol } from "../device/protocol";
import type { DeepReadonly } from "../model/deepFreeze";
import { DEFAULT_DEVICE_ID } from "../model/models";
import { mouse_info_q5 } from "../model/mouse_info_q5";
import { MOUSE_COLOR_STORAGE_KEY } from "../model/storageKeys";
import type { DeviceInfo, DpiConfig, DpiStage, KeyLayout, MouseKey } from "../model/types";

/** The firmware version shown until the mouse reports its own. */
export const INITIAL_DEVICE_VERSION = "1.0.1";
/** The connection mode before the connect flow has set one: no mode token, so the badge shows its fallback. */
export const INITIAL_CONNECT_MODE = "USB";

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

export type Update<T> = T | ((current: T) => T);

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

export class SessionState {
  /** The state as the session knows it; what its parts read and change. */
  private now: DeviceState;
  /** The state the pages were last told of (`getSnapshot`); behind `now` only while a connect holds back its reads. */
  private published: DeviceState;
  /** Connect flows whose reads are held back from the pages. */
  private holding = 0;
  private readonly listeners = new Set<() => void>();

  constructor(storage: Storage | undefined) {
    this.now = initialDeviceState(storage);
    this.published = this.now;
  }

  get current(): DeviceState {
    return this.now;
  }

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getSnapshot = (): DeviceState => this.published;

  /** Changes the state and tells the pages (together with anything a connect still held back). */
  set(patch: Partial<DeviceState>): void {
    this.now = { ...this.now, ...patch };
    this.publish();
  }

  /** A change of the connect flow's reads: the pages hear of it with the flow's next publication. */
  setRead(patch: Partial<DeviceState>): void {
    this.now = { ...this.now, ...patch };
    if (this.holding === 0) this.publish();
  }

  /** Tells the pages of the state as it is now, unless they already know it. */
  publish(): void {
    if (this.published === this.now) return;
    this.published = this.now;
    for (const listener of [...this.listeners]) listener();
  }

  setField<K extends keyof DeviceState>(field: K, next: Update<DeviceState[K]>): void {
    const value = typeof next === "function" ? (next as (current: DeviceState[K]) => DeviceState[K])(this.now[field]) : next;
    if (Object.is(value, this.now[field])) return;
    this.set({ [field]: value } as Partial<DeviceState>);
  }

  /**
   * Holds the connect flow's reads back from the pages until the returned
   * release is called (once the reads are through, or the flow failed): then
   * the pages are told of all of them at once.
   */
  hold(): () => void {
    this.holding++;
    let held = true;
    return () => {
      if (!held) return;
      held = false;
      this.holding--;
      if (this.holding === 0) this.publish();
    };
  }
}
