// The connect flow: find and open the mouse, read what it holds into the state
// and the current profile, then listen to its reports.
import { cloneDeep } from "lodash-es";
import { connectDevice, DeviceAccessError } from "../device/connect";
import { holdsAction, KeySlotType, type MouseConfig } from "../device/mouseConfig";
import type { MouseProtocol } from "../device/protocol";
import type { HidFilter } from "../device/webhid";
import type { ModelDefaults } from "../model/defaults";
import type { MouseKey, Profile, ProfileConfig } from "../model/types";
import { getQueryParam } from "./deviceIdentity";
import { isSaneConfig, type DeviceWrites } from "./deviceWrites";
import { positionAfterRemoval, reindexMacroBindings } from "./macroBindings";
import type { MacroListWriter } from "./macroListWriter";
import { modelDefaults, SessionPart, type SessionPorts } from "./sessionPorts";
import type { DeviceState } from "./sessionState";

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

export interface ConnectOptions {
  /** The page address's query, where the product name is read from. */
  search?: () => string;
  connect?: (filters: readonly HidFilter[], productName: string) => Promise<MouseProtocol | undefined>;
  connectReadLimitMs?: number;
  /** See CONNECT_SHOW_AFTER_MS. */
  connectShowAfterMs?: number;
  listenerDelayMs?: number;
}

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

export class ConnectFlow extends SessionPart {
  constructor(
    ports: SessionPorts,
    writes: DeviceWrites,
    macros: MacroListWriter,
    private readonly options: ConnectOptions,
  ) {
    super(ports, writes, macros);
  }

  /**
   * Finds and opens the mouse and reads it. Resolves true when the flow ran to
   * its end, false when no device was found; rejects (after resetting the
   * connection and raising a notice) when the flow failed on the way.
   */
  readonly connectMouse = async (filters: readonly HidFilter[] = [], productName = ""): Promise<boolean> => {
    let api: MouseProtocol | undefined;
    try {
      api = await (this.options.connect ?? connectDevice)(filters, productName);
    } catch (error) {
      console.error("Connecting the mouse failed:", error);
      this.ports.notify(error instanceof DeviceAccessError ? "deviceOpenRefused" : "connectFailed");
      throw error;
    }
    if (!api) {
      console.log("connectedMouse undefined, not find device!");
      return false;
    }
    // The view shows the mouse once it has been read (or a read keeps it waiting),
    // drawn once with what was read, while the requests go out at once.
    const release = this.state.hold();
    this.state.setRead({ deviceStatus: true, connectedMouse: api });
    try {
      await this.readConnectedMouse(api, release);
      return true;
    } catch (error) {
      console.error("Connecting the mouse failed:", error);
      // Nothing half-filled stays on screen: the shell goes back to the device list.
      if (this.state.current.connectedMouse === api) this.state.set({ deviceStatus: false, connectedMouse: undefined });
      this.ports.notify("connectFailed");
      throw error;
    } finally {
      release();
    }
  };

  readonly disconnectMouse = (): void => {
    if (!this.state.current.deviceStatus && this.state.current.connectedMouse === undefined) return;
    this.state.set({ deviceStatus: false, connectedMouse: undefined });
  };

  /**
   * A read of the connect flow, given up after the flow's limit; a late failure
   * is only logged. A slow read first shows what the flow has read before it.
   */
  private bounded<T>(read: Promise<T>): Promise<T | undefined> {
    const limit = this.options.connectReadLimitMs ?? CONNECT_READ_LIMIT_MS;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<undefined>((done) => {
      timer = setTimeout(() => done(undefined), limit);
    });
    let cancelShow = () => {};
    const slow = setTimeout(() => {
      cancelShow = whenIdle(() => this.state.publish());
    }, this.options.connectShowAfterMs ?? CONNECT_SHOW_AFTER_MS);
    return Promise.race([read, timeout]).finally(() => {
      clearTimeout(timer);
      clearTimeout(slow);
      cancelShow();
    });
  }

  /** Connect step 5: layout, factory keys, DPI range and stages into the state. */
  private applyDefaults(defaults: ModelDefaults): void {
    this.state.setRead({
      mouseLayout: cloneDeep(defaults.keysLayout),
      mouseKeys: cloneDeep(defaults.keys),
      mouseDPIInfo: cloneDeep(defaults.dpiConfig),
      mouseDPIGroups: cloneDeep(defaults.dpi),
    });
  }

  private syncProfileIndexRead(profiles: readonly Profile[]): void {
    const active = profiles.findIndex((profile) => profile.active);
    if (active >= 0 && active !== this.state.current.profileIndex) this.state.setRead({ profileIndex: active });
  }

  /** Every profile's bindings after the macros at `removed` (old positions) left the list. */
  private followDroppedMacros(removed: readonly number[]): void {
    const t = (key: string) => this.ports.t(key);
    const store = this.ports.profile();
    if (!store.profiles.some((entry) => reindexMacroBindings(entry.mouseKeys, removed, t) !== entry.mouseKeys)) return;
    store.setProfiles((list) =>
      list.map((entry) => {
        const keys = reindexMacroBindings(entry.mouseKeys, removed, t);
        return keys === entry.mouseKeys ? entry : { ...entry, mouseKeys: keys };
      }),
    );
  }

  private async readConnectedMouse(api: MouseProtocol, readsDone: () => void): Promise<void> {
    const { state, ports, writes } = this;
    const deviceId = state.current.deviceId;
    let silent = false;
    const unanswered = () => {
      if (silent) return;
      silent = true;
      ports.notify("deviceNoResponse");
    };

    const catalog = loadKeyCatalog();
    catalog.catch(() => undefined); // a failure counts where the catalogue is needed
    // The mouse's own id; the answer is not used.
    await this.bounded(api.getDeviceId());

    api.onListeners.push({ name: "version", fb: (event) => state.setRead({ deviceVersion: event.version }) });

    this.applyDefaults(await modelDefaults(api, state.current.deviceId));

    const productName = getQueryParam("productName", this.options.search?.()) ?? "";
    const profiles = ports.profile().initProfiles(deviceId);
    const macros = ports.macro().initMacro(deviceId);
    // Broken macros left out of the stored list: the buttons of every profile follow the others.
    const dropped = ports.macro().droppedAtRead?.() ?? [];
    if (dropped.length > 0) this.followDroppedMacros(dropped);
    this.syncProfileIndexRead(profiles);
    state.setRead({ deviceName: productName, connectMode: api.getConnectMode() });

    if (!(await this.bounded(api.getVersionInfo()))) unanswered();

    const battery = await this.bounded(api.getBatteryInfo());
    if (!battery) unanswered();
    else if (battery.battery_value > 0) state.setRead({ battery: battery.battery_value, chargeFlag: battery.charge_flag });

    const factoryKeys = (await modelDefaults(api, state.current.deviceId)).keys;
    const table = await this.bounded(api.getMouseKeys());
    if (table) {
      const { describeKey, listedActionName, readBackEntries } = await catalog;
      const t = (key: string) => ports.t(key);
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
      state.setRead({ mouseKeys: keys });
      ports.profile().updateMouseKeys(state.current.profileIndex, keys);
    } else {
      unanswered();
    }
    writes.held.keys = state.current.mouseKeys;

    const read = await this.bounded(api.getMouseConfigInfo());
    // A value the mouse holds but does not take (written by an older program, or
    // a damaged memory) is neither shown nor kept in the profile: the profile's
    // own value, or the factory one, takes its place, and is written back below.
    const record = isSaneConfig(read) ? writes.takenConfig(read, writes.currentProfileConfig()) : undefined;
    if (record) {
      state.setRead({
        dpiSyncData: true,
        mouseDpi: record.dpi_index ?? 0,
        mouseReportRate: record.report_rate ?? 0,
        mouseConfigInfo: record,
      });
      ports.profile().updateMouseConfig(state.current.profileIndex, record as Partial<ProfileConfig>);
    } else {
      unanswered();
    }
    writes.held.config = record ? read : state.current.mouseConfigInfo;
    readsDone();
    if (record && record !== read && !(await writes.writeConfig(api, record, state.current.profileIndex))) writes.notifyFailure();
    // The mouse's macro area still holds the broken macros: it gets the list as it is now, then the buttons.
    if (dropped.length > 0 && table) {
      const keys = state.current.mouseKeys;
      if (await this.macros.writeStoredList(api)) {
        if (!(await writes.writeKeys(api, keys, () => api.setMouseKeys(keys), state.current.profileIndex))) writes.notifyFailure();
      }
    }

    await delay(this.options.listenerDelayMs ?? LISTENER_DELAY_MS);

    api.onListeners.push(
      {
        name: "statu",
        fb: (event) => {
          const patch: Partial<DeviceState> = { mouseDpi: event.dpi, mouseReportRate: event.reportRate };
          const config = state.current.mouseConfigInfo;
          if (config) {
            const copy: MouseConfig = { ...config, dpi_index: event.dpi, report_rate: event.reportRate };
            patch.mouseConfigInfo = copy;
            writes.held.config = copy;
            ports.profile().updateMouseConfig(state.current.profileIndex, copy as Partial<ProfileConfig>);
          }
          state.set(patch);
        },
      },
      { name: "battery", fb: (event) => state.set({ battery: event.battery, chargeFlag: event.charge_flag }) },
      { name: "mouse_status", fb: (event) => state.set({ mouseStatus: event.mouse_status }) },
    );

    // An upload that was cut off or whose commit went unanswered: the mouse gets the stored list again.
    if (this.macros.mouseInDoubt) await this.macros.bringMouseUpToStore(api);
  }
}
