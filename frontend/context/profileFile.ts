// The profile file: the text an export writes, the name it is saved under, and
// what an imported file must hold before anything of it is stored.
import { CONFIG_FIELDS, fieldsNotTaken, takesKeySlot, type KeySlot, type MouseConfig } from "../device/mouseConfig";
import { mouse_info_q5 } from "../model/mouse_info_q5";
import { PROFILE_LIMITS } from "./profileNames";
import { isRecord } from "./storedList";
import type { MouseKey, Profile, ProfileConfig } from "../model/types";

/** One exported profile: the product it belongs to and the profile itself. */
export interface ProfileFile {
  deviceModel: string;
  profileData: Profile;
}

/** A larger file is refused before it is read: an exported profile is a few kilobytes. */
export const MAX_PROFILE_FILE_BYTES = 1024 * 1024;

/**
 * The file's text: two spaces of indentation, no line break after the closing
 * brace, characters outside ASCII as they are. `profileData` keeps the
 * profile's members in their order, with the name as shown.
 */
export function profileFileText(deviceModel: string, profile: Profile, shownName: string): string {
  const file: ProfileFile = { deviceModel, profileData: { ...profile, name: shownName } };
  return JSON.stringify(file, null, 2);
}

/** The name an export suggests: characters no file name may hold become "_". */
export function profileFileName(name: string): string {
  const cleaned = (name || "profile").replace(/[\\/:*?"<>|]/g, "_").trim();
  return (cleaned || "profile") + ".json";
}

// ---- what an imported profile must hold ----

/** The longest text a member of an imported file may hold; a longer one makes the file malformed. */
export const MAX_IMPORTED_TEXT_LENGTH = 1024;

const isText = (value: unknown): value is string => typeof value === "string" && value.length <= MAX_IMPORTED_TEXT_LENGTH;

/** Fields every settings record of a profile holds: the model's factory fields. */
const REQUIRED_CONFIG_FIELDS: readonly (keyof MouseConfig)[] = Object.keys(
  mouse_info_q5.DefaultProfile.defaultConfig,
) as (keyof MouseConfig)[];
/** Fields the record holds beyond them; taken only when present. */
const OPTIONAL_CONFIG_FIELDS: readonly (keyof MouseConfig)[] = CONFIG_FIELDS.map(({ field }) => field).filter(
  (field) => !REQUIRED_CONFIG_FIELDS.includes(field),
);

const FACTORY_KEYS = mouse_info_q5.DefaultProfile.mouseKeys;

/** Button `index` of a file: the members a button has, with the action the mouse takes on that button. */
function importedKey(value: unknown, index: number): MouseKey | undefined {
  if (!isRecord(value) || value.index !== index || !isText(value.keyName)) return undefined;
  if (value.keyValue !== undefined && value.keyValue !== index) return undefined;
  if (value.lang !== undefined && !isText(value.lang)) return undefined;
  const slot = { type: value.type, code1: value.code1, code2: value.code2, code3: value.code3 } as KeySlot;
  if (!takesKeySlot(index, slot)) return undefined;
  return {
    index,
    keyValue: index,
    keyName: value.keyName,
    lang: typeof value.lang === "string" ? value.lang : FACTORY_KEYS[index].lang,
    ...slot,
  };
}

/** The settings of a file: the record's fields, every one a value the mouse takes. */
function importedConfig(value: unknown): ProfileConfig | undefined {
  if (!isRecord(value)) return undefined;
  const config: Partial<MouseConfig> = {};
  for (const field of [...REQUIRED_CONFIG_FIELDS, ...OPTIONAL_CONFIG_FIELDS]) {
    if (field in value) config[field] = value[field] as number;
    else if (REQUIRED_CONFIG_FIELDS.includes(field)) return undefined;
  }
  return fieldsNotTaken(config).length === 0 ? (config as ProfileConfig) : undefined;
}

/**
 * The profile a file's `profileData` makes, or undefined when it is malformed:
 * only the members a profile has, each of its type (a name, when given, a
 * text; five buttons in order, the left one with its factory action, each
 * with an action the mouse takes; the factory settings fields, each with a
 * value the mouse takes). Anything else of the file is left unread.
 */
export function importedProfileData(data: unknown): (Omit<Profile, "name"> & { name?: string }) | undefined {
  if (!isRecord(data)) return undefined;
  if (data.name !== undefined && !isText(data.name)) return undefined;
  const keys = data.mouseKeys;
  if (!Array.isArray(keys) || keys.length !== FACTORY_KEYS.length) return undefined;
  const mouseKeys = keys.map(importedKey);
  if (!mouseKeys.every((key): key is MouseKey => key !== undefined)) return undefined;
  const defaultConfig = importedConfig(data.defaultConfig);
  if (!defaultConfig) return undefined;
  return { ...(data.name !== undefined ? { name: data.name } : {}), active: false, mouseKeys, defaultConfig };
}

/** True when `data` can be stored and applied to the mouse (see importedProfileData). */
export function isImportableProfileData(data: unknown): boolean {
  return importedProfileData(data) !== undefined;
}

// ---- reading an imported file ----

export type ProfileImportNotice =
  | { title: "errorType" }
  | { title: "notApplicable" }
  | { title: "importFail"; description?: "maxLimit" | "failTypeError" };

export type ProfileImport =
  /** An empty file: nothing happens, no notice. */
  | { kind: "empty" }
  | { kind: "refused"; notice: ProfileImportNotice }
  /** The profile to append, inactive, under a name no profile has. */
  | { kind: "accepted"; profile: Profile };

/** The imported profile's name: the file's name, else the profile's own, else "profile"; "(n)" added until unique. */
export function importedProfileName(fileName: string, dataName: unknown, profiles: readonly Pick<Profile, "name">[]): string {
  let base = fileName.replace(/\.json$/i, "");
  if (base === "") base = typeof dataName === "string" && dataName !== "" ? dataName : "profile";
  const taken = (candidate: string) => profiles.some((profile) => profile.name === candidate);
  let name = base;
  for (let n = 1; taken(name); n++) name = `${base}(${n})`;
  return name;
}

/**
 * What importing the text of a chosen file does, against the list of the
 * moment the text was read.
 */
export function readProfileFile(
  text: string,
  fileName: string,
  current: { deviceName: string; profiles: readonly Profile[] },
): ProfileImport {
  if (text === "") return { kind: "empty" };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { kind: "refused", notice: { title: "importFail", description: "failTypeError" } };
  }
  if (parsed === null) return { kind: "refused", notice: { title: "importFail", description: "failTypeError" } };
  const file = (typeof parsed === "object" ? parsed : {}) as Partial<Record<keyof ProfileFile, unknown>>;
  if (!file.deviceModel || !file.profileData) return { kind: "refused", notice: { title: "errorType" } };
  if (file.deviceModel !== current.deviceName) return { kind: "refused", notice: { title: "notApplicable" } };
  const data = importedProfileData(file.profileData);
  if (!data) return { kind: "refused", notice: { title: "errorType" } };
  if (current.profiles.length >= PROFILE_LIMITS.maxProfiles) {
    return { kind: "refused", notice: { title: "importFail", description: "maxLimit" } };
  }
  const name = importedProfileName(fileName, data.name, current.profiles);
  return { kind: "accepted", profile: { name, active: false, mouseKeys: data.mouseKeys, defaultConfig: data.defaultConfig } };
}
