// The profile list, kept in local storage under "qv_mouse_profiles_" + the device id.
import { cloneDeep } from "lodash-es";
import { useMemo, useSyncExternalStore } from "react";
import { DEFAULT_PROFILES } from "../model/defaults";
import { pageStorage, profileStorageKey } from "../model/storageKeys";
import {
  canStoreList,
  isFiniteNumber,
  isRecord,
  ListStore,
  liveView,
  MAX_TEXT_LENGTH,
  readStoredList,
  writeStoredList,
  type StoredListNotice,
  type Update,
} from "./storedList";
import type { MouseKey, Profile, ProfileConfig } from "../model/types";

export function isMouseKey(value: unknown): value is MouseKey {
  return (
    isRecord(value) &&
    typeof value.keyName === "string" &&
    isFiniteNumber(value.type) &&
    isFiniteNumber(value.code1) &&
    isFiniteNumber(value.code2) &&
    isFiniteNumber(value.code3)
  );
}

/** A profile the pages can show and the mouse can take: a name, five buttons and a settings record. */
export function isProfile(value: unknown): value is Profile {
  return (
    isRecord(value) &&
    typeof value.name === "string" &&
    value.name.length <= MAX_TEXT_LENGTH &&
    typeof value.active === "boolean" &&
    Array.isArray(value.mouseKeys) &&
    value.mouseKeys.length === 5 &&
    value.mouseKeys.every(isMouseKey) &&
    isRecord(value.defaultConfig)
  );
}

export class ProfileStore extends ListStore<Profile> {
  constructor(storage: Storage | undefined = pageStorage(), onRead?: (what: StoredListNotice) => void) {
    super(storage, onRead);
  }

  get profiles(): Profile[] {
    return this.list;
  }

  /** Reads the stored list for `deviceId`; a missing or unusable one becomes a copy of the defaults. */
  readonly initProfiles = (deviceId: string, _fallback?: unknown): Profile[] => {
    this.storageId = deviceId;
    const read = readStoredList(this.storage, profileStorageKey(deviceId), {
      isEntry: isProfile,
      emptyIsMissing: true,
      what: "profiles",
    });
    let list = read.kind === "list" ? read.list : (cloneDeep(DEFAULT_PROFILES) as Profile[]);
    // The profile in use may have been among the broken ones: the first one is in use then.
    if (read.kind === "list" && read.dropped && !list.some((profile) => profile.active)) {
      list = list.map((profile, i) => ({ ...profile, active: i === 0 }));
    }
    // What was read is shown even when storing it back fails: it is what storage holds, or the defaults.
    this.store(list);
    this.take(list);
    this.noteRead(read);
    return this.list;
  };

  // Every change returns whether it took effect: false when there was nothing
  // to change, or when storage refused the new list (the list then stays as it was).

  readonly setProfiles = (next: Update<Profile[]>): boolean => {
    const value = typeof next === "function" ? next(this.list) : next;
    return this.commit(cloneDeep(value));
  };

  readonly createProfile = (name: string, fromIndex: number): boolean => {
    const source = this.list[fromIndex];
    if (!source) return false;
    return this.commit([...this.list, { ...cloneDeep(source), name, active: false }]);
  };

  readonly renameProfile = (index: number, name: string): boolean => {
    if (!this.list[index]) return false;
    return this.commit(this.list.map((profile, i) => (i === index ? { ...profile, name } : profile)));
  };

  readonly delProfile = (index: number): boolean => {
    if (!this.list[index]) return false;
    return this.commit(this.list.filter((_profile, i) => i !== index));
  };

  readonly activeProfile = (index: number): boolean => {
    if (!this.list[index]) return false;
    return this.commit(this.list.map((profile, i) => ({ ...profile, active: i === index })));
  };

  readonly updateMouseKeys = (index: number, keys: MouseKey[]): boolean => {
    if (!this.list[index]) return false;
    const copy = cloneDeep(keys);
    return this.commit(this.list.map((profile, i) => (i === index ? { ...profile, mouseKeys: copy } : profile)));
  };

  readonly updateMouseConfig = (index: number, partial: Partial<ProfileConfig>): boolean => {
    if (!this.list[index]) return false;
    const copy = cloneDeep(partial);
    return this.commit(
      this.list.map((profile, i) =>
        i === index ? { ...profile, defaultConfig: { ...profile.defaultConfig, ...copy } as ProfileConfig } : profile,
      ),
    );
  };

  /** Whether storage would take `list` now; nothing changes. */
  readonly canStore = (list: readonly Profile[]): boolean =>
    this.storageId === null || list.length === 0 || canStoreList(this.storage, profileStorageKey(this.storageId), [...list], "profiles");

  /** A change takes effect only once stored: a list that storage refused would be gone at the next start. */
  private commit(list: Profile[]): boolean {
    if (!this.store(list)) return false;
    this.take(list);
    return true;
  }

  private store(list: Profile[]): boolean {
    // Nothing is written before the list was read for a device, and an empty list
    // never replaces a stored one.
    if (this.storageId === null || list.length === 0) return true;
    return writeStoredList(this.storage, profileStorageKey(this.storageId), list, "profiles");
  }

  private take(list: Profile[]): void {
    this.list = list;
    this.emit();
  }
}

const PROFILE_STORE_API = [
  "profiles",
  "deviceId",
  "setProfiles",
  "initProfiles",
  "createProfile",
  "renameProfile",
  "delProfile",
  "activeProfile",
  "updateMouseKeys",
  "updateMouseConfig",
  "canStore",
] as const;

export type ProfileStoreApi = Pick<ProfileStore, (typeof PROFILE_STORE_API)[number]>;

/** The store's operations with `profiles` and `deviceId` read at the moment of each use. */
export const liveProfileStore = (store: ProfileStore): ProfileStoreApi => liveView(store, PROFILE_STORE_API);

/** The store's view for rendering: a new object whenever the list changes. */
export function useProfileStoreView(store: ProfileStore): ProfileStoreApi {
  const profiles = useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
  return useMemo(() => ({ ...liveProfileStore(store), profiles }), [profiles, store]);
}
