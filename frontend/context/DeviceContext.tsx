// The frontend's one shared store of device state and device actions. Every
// page changes the mouse only through `connectedMouse`, the two stores and the
// actions here. A component reads the fields it shows (`useDeviceState`), so
// that a battery report, say, renders the battery and not the pages; handlers
// read the context when they run (`useDeviceNow`). `useDeviceContext()` is the
// whole context at once, rendering on every change.
import { createContext, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { showNotice } from "../app/notify";
import type { HidFilter } from "../device/webhid";
import type { MouseConfig } from "../device/mouseConfig";
import type { MouseProtocol } from "../device/protocol";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { liveMacroStore, MacroStore, useMacroStoreView, type MacroStoreApi } from "./macroStore";
import { liveProfileStore, ProfileStore, useProfileStoreView, type ProfileStoreApi } from "./profileStore";
import { DeviceSession, type DeviceState, type Translate } from "./deviceSession";
import type { FireKeySettings } from "./fireKeyMacros";
import { pageStorage } from "../model/storageKeys";
import type { Macro, MouseKey, Profile } from "../model/types";

type Update<T> = T | ((current: T) => T);

export interface DeviceContextValue extends DeviceState {
  /** The profile list and its operations. */
  profile: ProfileStoreApi;
  /** The macro list and its operations. */
  macro: MacroStoreApi;

  setDeviceName(next: Update<string>): void;
  setCurrentTab(next: Update<string>): void;
  setSelKeyIndex(next: Update<number>): void;
  setMouseKeys(next: Update<MouseKey[]>): void;
  setMouseConfigInfo(next: Update<MouseConfig | undefined>): void;
  setDpiSyncData(next: Update<boolean>): void;
  setProfileIndex(next: Update<number>): void;

  /** True when a mouse was found and read; false when none was found; rejects when the flow failed. */
  connectMouse(filters?: readonly HidFilter[], productName?: string): Promise<boolean>;
  disconnectMouse(): void;
  // The writes to the mouse. Each resolves true once its writes went out; one
  // that did not raises the `setFail` notice itself, leaves the profile as it
  // was and the pages show what the mouse holds.

  /** The five buttons: key table, then the current profile. */
  applyKeys(keys: MouseKey[]): Promise<boolean>;
  /** The settings record with `change` on top (see DeviceSession.applyConfig). */
  applyConfig(change: Partial<MouseConfig>, how?: { readFirst?: boolean; lighting?: boolean }): Promise<boolean>;
  // The changes of the macro list and of the buttons bound to it, one at a
  // time (another is refused with a notice while one is written): with a
  // connected mouse each stands only once the mouse took all of it; one that
  // did not leaves list, buttons and mouse as they were, after its notice.

  /** Binds the selected button to the macro at `position` (a click on its row). */
  bindMacroToSelected(position: number): Promise<boolean>;
  editMacro(position: number, edited: Macro): Promise<boolean>;
  removeMacro(position: number): Promise<boolean>;
  /** A new macro at the end (a creation, an import); `replaces` is the entry an earlier save of the same creation added. */
  addMacro(made: Macro, replaces?: Macro): Promise<boolean>;
  markMacroActive(position: number): Promise<boolean>;
  /** Binds the selected button to a fire-key macro made from `settings`. */
  applyFireKey(settings: FireKeySettings): Promise<boolean>;
  /** Applies a profile at once; with a connected mouse its writes are queued. */
  loadCustomProfile(profile: Profile): Promise<boolean>;
  /** Makes a profile the active one and applies it; false (after a notice) when it could not be. */
  switchProfile(index: number): Promise<boolean>;
  resetSingleKey(api: MouseProtocol, index: number): Promise<boolean>;
  resetAllMouseKeys(api: MouseProtocol): Promise<boolean>;
  restoreFactorySettings(api: MouseProtocol): Promise<boolean>;
}

/** The setters and actions of the context: one object per provider, never changing. */
export type DeviceActions = Omit<DeviceContextValue, keyof DeviceState | "profile" | "macro">;

/** What the provider hands down; none of it changes while the provider lives. */
interface DeviceStore {
  session: DeviceSession;
  actions: DeviceActions;
  /** The whole context as it is at the moment of the call. */
  now(): DeviceContextValue;
}

const DeviceStoreContext = createContext<DeviceStore | null>(null);
const ProfileContext = createContext<ProfileStoreApi | null>(null);
const MacroContext = createContext<MacroStoreApi | null>(null);

/** Notices of a stored list that could not be read whole: started afresh, or with its broken entries set aside. */
type StoreResetKey = "profilesReset" | "macrosReset" | "profilesPartlyRead" | "macrosPartlyRead";

export function DeviceProvider({ children }: { children?: ReactNode }) {
  const storeReset = useRef<(key: StoreResetKey) => void>(() => {});
  // The session and the handlers read the stores as they are at the moment;
  // the pages render from the views.
  const [live] = useState(() => {
    const profiles = new ProfileStore(pageStorage(), (what) => storeReset.current(what === "reset" ? "profilesReset" : "profilesPartlyRead"));
    const macros = new MacroStore(pageStorage(), (what) => storeReset.current(what === "reset" ? "macrosReset" : "macrosPartlyRead"));
    return { profiles, macros, profile: liveProfileStore(profiles), macro: liveMacroStore(macros) };
  });
  const profile = useProfileStoreView(live.profiles);
  const macro = useMacroStoreView(live.macros);
  const { t } = useAppTranslation();

  // The session runs across renders and awaits; it reads the latest translator.
  const latest = useRef({ t: t as Translate });
  latest.current = { t: t as Translate };
  storeReset.current = (key) => showNotice(key, latest.current.t);

  const [session] = useState(
    () =>
      new DeviceSession({
        profile: () => live.profile,
        macro: () => live.macro,
        translate: () => latest.current.t,
        notify: (notice) => showNotice(notice.key, latest.current.t),
        search: () => window.location.search,
      }),
  );
  const [store] = useState<DeviceStore>(() => {
    const actions: DeviceActions = {
      setDeviceName: session.setDeviceName,
      setCurrentTab: session.setCurrentTab,
      setSelKeyIndex: session.setSelKeyIndex,
      setMouseKeys: session.setMouseKeys,
      setMouseConfigInfo: session.setMouseConfigInfo,
      setDpiSyncData: session.setDpiSyncData,
      setProfileIndex: session.setProfileIndex,
      connectMouse: session.connectMouse,
      disconnectMouse: session.disconnectMouse,
      applyKeys: session.applyKeys,
      applyConfig: session.applyConfig,
      bindMacroToSelected: session.bindMacroToSelected,
      editMacro: session.editMacro,
      removeMacro: session.removeMacro,
      addMacro: session.addMacro,
      markMacroActive: session.markMacroActive,
      applyFireKey: session.applyFireKey,
      loadCustomProfile: session.loadCustomProfile,
      switchProfile: session.switchProfile,
      resetSingleKey: session.resetSingleKey,
      resetAllMouseKeys: session.resetAllMouseKeys,
      restoreFactorySettings: session.restoreFactorySettings,
    };
    return { session, actions, now: () => ({ ...session.state, profile: live.profile, macro: live.macro, ...actions }) };
  });

  // An upload that the page before this one left unfinished (the mouse was unplugged) is told of once.
  useEffect(() => session.announceCutUpload(), [session]);

  const { profileIndex } = useSelectedState(session, ["profileIndex"]);
  useEffect(() => {
    session.syncProfileIndex(profile.profiles);
  }, [session, profile.profiles, profileIndex]);

  return (
    <DeviceStoreContext.Provider value={store}>
      <ProfileContext.Provider value={profile}>
        <MacroContext.Provider value={macro}>{children}</MacroContext.Provider>
      </ProfileContext.Provider>
    </DeviceStoreContext.Provider>
  );
}

function useDeviceStore(): DeviceStore {
  const store = useContext(DeviceStoreContext);
  if (!store) throw new Error("The device context is used outside DeviceProvider");
  return store;
}

/**
 * The named fields of the device state. The component renders again only when
 * one of them changes, not on every change of the state.
 */
function useSelectedState<K extends keyof DeviceState>(session: DeviceSession, fields: readonly K[]): Pick<DeviceState, K> {
  const picked = useRef<Pick<DeviceState, K> | null>(null);
  const select = (): Pick<DeviceState, K> => {
    const state = session.getSnapshot();
    const last = picked.current;
    if (last && fields.every((field) => Object.is(last[field], state[field]))) return last;
    const next = {} as Pick<DeviceState, K>;
    for (const field of fields) next[field] = state[field];
    picked.current = next;
    return next;
  };
  return useSyncExternalStore(session.subscribe, select, select);
}

/** The named fields of the device state, read where they are shown; see `useSelectedState`. */
export function useDeviceState<K extends keyof DeviceState>(...fields: K[]): Pick<DeviceState, K> {
  return useSelectedState(useDeviceStore().session, fields);
}

/** The context's setters and actions; the object never changes, so it subscribes to nothing. */
export function useDeviceActions(): DeviceActions {
  return useDeviceStore().actions;
}

/** Reads the whole context at the moment of the call (for handlers), without rendering on its changes. */
export function useDeviceNow(): () => DeviceContextValue {
  return useDeviceStore().now;
}

/** The profile store; renders again when the profile list changes. */
export function useProfiles(): ProfileStoreApi {
  const profile = useContext(ProfileContext);
  if (!profile) throw new Error("The profile store is used outside DeviceProvider");
  return profile;
}

/** The macro store; renders again when the macro list changes. */
export function useMacros(): MacroStoreApi {
  const macro = useContext(MacroContext);
  if (!macro) throw new Error("The macro store is used outside DeviceProvider");
  return macro;
}

/** The device context; only inside `DeviceProvider`. */
export function useDeviceContext(): DeviceContextValue {
  const { session, actions } = useDeviceStore();
  const state = useSyncExternalStore(session.subscribe, session.getSnapshot, session.getSnapshot);
  const profile = useProfiles();
  const macro = useMacros();
  return useMemo(() => ({ ...state, profile, macro, ...actions }), [state, profile, macro, actions]);
}
