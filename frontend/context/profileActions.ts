// The sidebar's changes of the profile list (create, rename, delete, import and
// the onboard profile's name), each stored before it is reported: a change that
// storage refused leaves the list as it was and says so.
import { MAX_PROFILE_FILE_BYTES, readProfileFile, type ProfileImportNotice } from "./profileFile";
import { PROFILE_LIMITS, withOnboardNames } from "./profileNames";
import type { Profile } from "../model/types";

/** The notices of the sidebar: rows of the notice table (its text, status and duration), with a description's pack key. */
export type ProfileNoticeKey =
  | "createSuccess"
  | "errorType"
  | "notApplicable"
  | "importFail"
  | "importSuccess"
  | "noAllowDel"
  | "succeededRename"
  | "deleteSuccess"
  | "setFail";

export interface ProfileNotice {
  title: ProfileNoticeKey;
  description?: "maxLimit" | "failTypeError";
}

export function profileNotice(title: ProfileNoticeKey, description?: ProfileNotice["description"]): ProfileNotice {
  return { title, ...(description ? { description } : {}) };
}

/** The profile-store operations the sidebar uses; each says whether the change was stored. */
export interface SidebarProfileStore {
  readonly profiles: Profile[];
  createProfile(name: string, fromIndex: number): boolean;
  renameProfile(index: number, name: string): boolean;
  delProfile(index: number): boolean;
  setProfiles(next: Profile[] | ((current: Profile[]) => Profile[])): boolean;
}

export interface ProfileActionDeps {
  /** The latest store view (the list may have changed since the action started). */
  store(): SidebarProfileStore;
  profileIndex(): number;
  deviceName(): string;
  notify(notice: ProfileNotice): void;
}

/** How a chosen file's text is read; a test may give its own. */
export type ReadFileText = (file: Blob) => Promise<string>;
const readText: ReadFileText = (file) => file.text();

export function createProfileActions(deps: ProfileActionDeps) {
  const stored = (ok: boolean, success: ProfileNoticeKey, failure: ProfileNoticeKey = "setFail"): boolean => {
    deps.notify(profileNotice(ok ? success : failure));
    return ok;
  };

  /**
   * Appends a copy of the current profile under `name`; the name has passed the
   * create rules against the list the dialog last drew. A second submission of
   * the same dialog before it closed (a double click) finds the name taken or
   * the list full in the list of this moment and does nothing.
   */
  const create = (name: string): boolean => {
    const store = deps.store();
    if (store.profiles.length >= PROFILE_LIMITS.maxProfiles || store.profiles.some((p) => p.name === name)) return false;
    return stored(store.createProfile(name, deps.profileIndex()), "createSuccess");
  };

  const rename = (index: number, name: string): boolean =>
    stored(deps.store().renameProfile(index, name), "succeededRename");

  /** Removes a profile other than the first and the active one; false when refused or not stored. */
  const remove = (index: number): boolean => {
    const profile = deps.store().profiles[index];
    if (!profile || index === 0) return false;
    if (profile.active) {
      deps.notify(profileNotice("noAllowDel"));
      return false;
    }
    return stored(deps.store().delProfile(index), "deleteSuccess");
  };

  /** Imports a file's text, checked against the list of this moment. */
  const importText = (text: string, fileName: string): boolean => {
    const store = deps.store();
    const result = readProfileFile(text, fileName, { deviceName: deps.deviceName(), profiles: store.profiles });
    if (result.kind === "empty") return false;
    if (result.kind === "refused") {
      const notice: ProfileImportNotice = result.notice;
      deps.notify(profileNotice(notice.title, "description" in notice ? notice.description : undefined));
      return false;
    }
    return stored(
      store.setProfiles((list) => [...list, result.profile]),
      "importSuccess",
      "importFail",
    );
  };

  /** Reads a chosen file (a larger one than any profile is refused unread) and imports it. */
  const importFile = async (file: File, read: ReadFileText = readText): Promise<boolean> => {
    if (file.size > MAX_PROFILE_FILE_BYTES) {
      deps.notify(profileNotice("importFail"));
      return false;
    }
    let text: string;
    try {
      text = await read(file);
    } catch (error) {
      console.error("Reading the profile file failed:", error);
      deps.notify(profileNotice("importFail", "failTypeError"));
      return false;
    }
    return importText(text, file.name);
  };

  /** Gives every profile named like the onboard profile in some language the onboard name again. */
  const restoreOnboardNames = (): void => {
    const store = deps.store();
    const renamed = withOnboardNames(store.profiles);
    if (renamed === store.profiles) return;
    if (!store.setProfiles(renamed)) console.error("The onboard profile's name could not be stored");
  };

  return { create, rename, remove, importText, importFile, restoreOnboardNames };
}

export type ProfileActions = ReturnType<typeof createProfileActions>;
