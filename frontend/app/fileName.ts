// File names as file systems take them.

/** The longest file name the file systems take, in bytes of UTF-8. */
export const MAX_FILE_NAME_BYTES = 255;
/** Control characters, which no file name should hold (a NUL cannot be in one at all). */
const CONTROL_CHARACTERS = /[\u0000-\u001f\u007f-\u009f]/g;

/**
 * A suggested file name as file systems take it: control characters become
 * "_", and a name longer than 255 bytes is cut (whole characters only) before
 * its extension, which stays.
 */
export function fitFileName(name: string): string {
  const clean = name.replace(CONTROL_CHARACTERS, "_");
  const encoder = new TextEncoder();
  const bytes = (text: string) => encoder.encode(text).length;
  if (bytes(clean) <= MAX_FILE_NAME_BYTES) return clean;
  const dot = clean.lastIndexOf(".");
  const extension = dot > 0 && bytes(clean.slice(dot)) <= 16 ? clean.slice(dot) : "";
  const room = MAX_FILE_NAME_BYTES - bytes(extension);
  let base = "";
  let used = 0;
  for (const character of clean.slice(0, clean.length - extension.length)) {
    const size = bytes(character);
    if (used + size > room) break;
    base += character;
    used += size;
  }
  return base + extension;
}
