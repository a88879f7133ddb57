// The device state shared by every page and the actions that change the mouse,
// in one object that `DeviceProvider` publishes to the pages. Plain code (no
// React), so that it can be driven directly against a HID device. Its parts,
// one job each: the state and its subscriptions (sessionState), the connect
// flow (connectFlow), the writes of keys, settings and lighting (deviceWrites),
// the macro list's one writer (macroListWriter), applying a profile
// (profileApplication) and the factory resets (factoryResets).
import type { MouseConfig } from "../device/mouseConfig";
import type { MouseProtocol } from "../device/protocol";
import type { HidFilter } from "../device/webhid";
import { pageStorage } from "../model/storageKeys";
import type { Macro, MouseKey, Profile } from "../model/types";
import { ConnectFlow, type ConnectOptions } from "./connectFlow";
import { DeviceWrites } from "./deviceWrites";
import { FactoryResets } from "./factoryResets";
import { applyFireKey, storeFireKeySettings, type FireKeySettings } from "./fireKeyMacros";
import { addMacro, bindMacro, editMacro, markActive, removeMacro, type MacroPlan } from "./macroListChanges";
import { MacroListWriter } from "./macroListWriter";
import { ProfileApplication } from "./profileApplication";
import { deviceNotice, type DeviceNotice, type DeviceNoticeKey, type SessionMacroStore, type SessionPorts, type SessionProfileStore, type Translate } from "./sessionPorts";
import { SessionState, type DeviceState, type Update } from "./sessionState";

export type { DeviceNotice, DeviceNoticeKey, SessionMacroStore, SessionProfileStore, Translate } from "./sessionPorts";
export type { DeviceState } from "./sessionState";

export interface DeviceSessionDeps extends ConnectOptions {
  profile: () => SessionProfileStore;
  macro: () => SessionMacroStore;
  translate: () => Translate;
  notify: (notice: DeviceNotice) => void;
  storage?: () => Storage | undefined;
}

export class DeviceSession {
  private readonly store: SessionState;
  private readonly ports: SessionPorts;
  /** The one road of every change of the macro list and of the buttons bound to it. */
  private readonly macros: MacroListWriter;

  constructor(deps: DeviceSessionDeps) {
    const storage = () => (deps.storage ? deps.storage() : pageStorage());
    const store = new SessionState(storage());
    const ports: SessionPorts = {
      state: store,
      profile: deps.profile,
      macro: deps.macro,
      t: (key) => deps.translate()(key),
      storage,
      notify: (key) => deps.notify(deviceNotice(key)),
    };
    this.store = store;
    this.ports = ports;
    const writes = new DeviceWrites(ports, () => this.macros.busy);
    this.macros = new MacroListWriter({
      macros: () => deps.macro(),
      profiles: () => deps.profile(),
      scene: () => ({
        api: store.current.connectedMouse,
        keys: store.current.mouseKeys,
        selected: store.current.selKeyIndex,
        profileIndex: store.current.profileIndex,
      }),
      translate: (key) => ports.t(key),
      writeKeys: (api, keys, profileIndex) => writes.writeKeys(api, keys, () => api.setMouseKeys(keys), profileIndex),
      showKeys: (keys, profileIndex) => {
        store.set({ mouseKeys: keys });
        deps.profile().updateMouseKeys(profileIndex, keys);
      },
      // Its keys are rows of the notice table, as the session's are.
      notify: (key) => ports.notify(key as DeviceNoticeKey),
      storage,
      deviceId: () => store.current.deviceId,
      busyChanged: (busy) => store.set({ macroListBusy: busy }),
    });
    const connect = new ConnectFlow(ports, writes, this.macros, deps);
    this.connectMouse = connect.connectMouse;
    this.disconnectMouse = connect.disconnectMouse;
    const profiles = new ProfileApplication(ports, writes, this.macros);
    this.loadCustomProfile = profiles.loadCustomProfile;
    this.switchProfile = profiles.switchProfile;
    const resets = new FactoryResets(ports, writes, this.macros);
    this.resetSingleKey = resets.resetSingleKey;
    this.resetAllMouseKeys = resets.resetAllMouseKeys;
    this.restoreFactorySettings = resets.restoreFactorySettings;
    this.applyKeys = writes.applyKeys;
    this.applyConfig = writes.applyConfig;
  }

  // ---- the state ----

  get state(): DeviceState {
    return this.store.current;
  }

  readonly subscribe = (listener: () => void): (() => void) => this.store.subscribe(listener);
  readonly getSnapshot = (): DeviceState => this.store.getSnapshot();

  readonly setDeviceName = (next: Update<string>): void => this.store.setField("deviceName", next);
  readonly setCurrentTab = (next: Update<string>): void => this.store.setField("currentTab", next);
  readonly setSelKeyIndex = (next: Update<number>): void => this.store.setField("selKeyIndex", next);
  readonly setMouseKeys = (next: Update<MouseKey[]>): void => this.store.setField("mouseKeys", next);
  readonly setMouseConfigInfo = (next: Update<MouseConfig | undefined>): void => this.store.setField("mouseConfigInfo", next);
  readonly setDpiSyncData = (next: Update<boolean>): void => this.store.setField("dpiSyncData", next);
  readonly setProfileIndex = (next: Update<number>): void => this.store.setField("profileIndex", next);

  /** `profileIndex` follows the active profile of the list. */
  readonly syncProfileIndex = (profiles: readonly Profile[]): void => {
    const active = profiles.findIndex((profile) => profile.active);
    if (active >= 0 && active !== this.store.current.profileIndex) this.store.set({ profileIndex: active });
  };

  // ---- connecting (see ConnectFlow) ----

  /**
   * Finds and opens the mouse and reads it. Resolves true when the flow ran to
   * its end, false when no device was found; rejects (after resetting the
   * connection and raising a notice) when the flow failed on the way.
   */
  readonly connectMouse: (filters?: readonly HidFilter[], productName?: string) => Promise<boolean>;
  readonly disconnectMouse: () => void;

  // ---- the buttons and the settings (see DeviceWrites) ----

  /** The selected buttons' actions: key table, then the current profile; refused while the macro list is written. */
  readonly applyKeys: (keys: MouseKey[]) => Promise<boolean>;
  /** The settings record with `change` on top; `readFirst` choices take the mouse's stage fields. */
  readonly applyConfig: (change: Partial<MouseConfig>, how?: { readFirst?: boolean; lighting?: boolean }) => Promise<boolean>;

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
    if (!(await this.changeMacros(applyFireKey(settings, this.ports.t("fireKey"))))) return false;
    storeFireKeySettings(this.ports.storage(), settings);
    return true;
  };

  /** At the page's start: tells of a macro upload that the page before left unfinished. */
  readonly announceCutUpload = (): void => this.macros.announceCutUpload();

  // ---- profiles (see ProfileApplication) ----

  /** Applies a whole profile at once; with a connected mouse its writes are queued. */
  readonly loadCustomProfile: (profile: Profile) => Promise<boolean>;
  /** Makes the profile at `index` the active one once its writes went out. */
  readonly switchProfile: (index: number) => Promise<boolean>;

  // ---- the factory's buttons and settings (see FactoryResets) ----

  readonly resetSingleKey: (api: MouseProtocol, index: number) => Promise<boolean>;
  readonly resetAllMouseKeys: (api: MouseProtocol) => Promise<boolean>;
  readonly restoreFactorySettings: (api: MouseProtocol) => Promise<boolean>;
}
