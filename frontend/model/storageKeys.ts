// Every local-storage key of the frontend. All values are text.

/** Followed by the fixed model id: the profile list. */
export const PROFILE_STORAGE_PREFIX = "qv_mouse_profiles_";
/** Followed by the fixed model id: the macro list. */
export const MACRO_STORAGE_PREFIX = "macro_";
/**
 * Followed by the fixed model id: set while a macro upload is under way, kept
 * when it was cut off (the page went away, the mouse was unplugged) or its
 * commit went unanswered, so that the mouse is given the stored list again.
 */
export const MACRO_UPLOAD_STORAGE_PREFIX = "macro_upload_";
/** Appended to a list's key for the copy of a stored text that could not be read. */
export const BACKUP_KEY_SUFFIX = "_backup";
/** The stored language code. */
export const LANG_STORAGE_KEY = "lang";
export const FIRE_KEY_DELAY_STORAGE_KEY = "fireKey_delayTime";
export const FIRE_KEY_TIMES_STORAGE_KEY = "fireKey_times";
export const MOUSE_COLOR_STORAGE_KEY = "mouse_color";
/** The UI toolkit's colour-mode key; the start script writes "dark" under it. */
export const colorModeStorageKey = "chakra-ui-color-mode";

export const profileStorageKey = (deviceId: string): string => PROFILE_STORAGE_PREFIX + deviceId;
export const macroStorageKey = (deviceId: string): string => MACRO_STORAGE_PREFIX + deviceId;
export const macroUploadStorageKey = (deviceId: string): string => MACRO_UPLOAD_STORAGE_PREFIX + deviceId;
export const backupKey = (key: string): string => key + BACKUP_KEY_SUFFIX;

/** The page's local storage, or undefined where the engine refuses access to it. */
export function pageStorage(): Storage | undefined {
  try {
    return typeof localStorage === "undefined" ? undefined : localStorage;
  } catch {
    return undefined;
  }
}
