// Saving a text file the user names: the web view's own save picker, else the
// desktop host's save dialog and file writer, else a download. The picker is
// left for the host when it fails; the download runs only where the host's
// save is not there at all: a write the host tried and could not make is a
// failure, with its reason, and never followed by a second way of saving.
import { saveAs } from "file-saver";
import type { HostApi } from "../host/types";
import { isDesktopHost } from "./env";
import { fitFileName } from "./fileName";

/** True for a web-platform exception named "AbortError" (the user cancelled a picker). */
export function isAbortError(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

interface WritableFile {
  write(data: string): Promise<void>;
  close(): Promise<void>;
  abort?(reason?: unknown): Promise<void>;
}
interface SaveFileHandle {
  createWritable(): Promise<WritableFile>;
}
interface SaveFilePickerOptions {
  suggestedName?: string;
  types?: { description: string; accept: Record<string, string[]> }[];
}
export type SaveFilePicker = (options: SaveFilePickerOptions) => Promise<SaveFileHandle>;

/** Where the chain looks for each way; the page's own globals unless a test gives others. */
export interface SaveWays {
  picker?: SaveFilePicker;
  host?: Pick<HostApi, "dialog" | "fs">;
  download(blob: Blob, fileName: string): void;
}

/** Why a file could not be written, as far as the system tells. */
export type SaveFailureReason = "readOnly" | "diskFull" | "notAllowed" | "nameTooLong" | "folderMissing" | "other";

export interface SaveFailure {
  kind: "failed";
  reason: SaveFailureReason;
  /** The system's own words, for a reason without a text of ours. */
  detail: string;
}

/** How a save ended. */
export type SaveOutcome = "picker" | "host" | "download" | "cancelled" | SaveFailure;

export const isSaveFailure = (outcome: SaveOutcome): outcome is SaveFailure => typeof outcome === "object";

/** The host names the system's error code at the end of a file error, "(ENOSPC)". */
const ERROR_CODE = /\((E[A-Z0-9]+)\)\s*$/;

const REASONS: Readonly<Record<string, SaveFailureReason>> = {
  EROFS: "readOnly",
  ENOSPC: "diskFull",
  EDQUOT: "diskFull",
  EFBIG: "diskFull",
  EACCES: "notAllowed",
  EPERM: "notAllowed",
  ENAMETOOLONG: "nameTooLong",
  ENOENT: "folderMissing",
  ENOTDIR: "folderMissing",
};

/** What a rejected host call says, as a failure with its reason. */
export function hostSaveFailure(error: unknown): SaveFailure {
  const detail = typeof error === "string" ? error : error instanceof Error ? error.message : JSON.stringify(error) ?? String(error);
  const code = ERROR_CODE.exec(detail)?.[1];
  return { kind: "failed", reason: (code && REASONS[code]) || "other", detail };
}

/** The pack keys of a failure's notice: its title and the reason's text ("saveOtherError" takes the detail as `reason`). */
export function saveFailureKeys(failure: SaveFailure): { title: "saveFailed"; description: string } {
  const description: Record<SaveFailureReason, string> = {
    readOnly: "saveReadOnly",
    diskFull: "saveDiskFull",
    notAllowed: "saveNotAllowed",
    nameTooLong: "saveNameTooLong",
    folderMissing: "saveFolderMissing",
    other: "saveOtherError",
  };
  return { title: "saveFailed", description: description[failure.reason] };
}

export function pageWays(): SaveWays {
  const page = typeof window === "undefined" ? undefined : (window as unknown as { showSaveFilePicker?: SaveFilePicker });
  const picker = page?.showSaveFilePicker;
  return {
    picker: typeof picker === "function" ? picker.bind(window) : undefined,
    host: isDesktopHost() ? window.hostApi : undefined,
    download: (blob, fileName) => saveAs(blob, fileName),
  };
}

async function writeThroughPicker(picker: SaveFilePicker, fileName: string, text: string): Promise<void> {
  const handle = await picker({
    suggestedName: fileName,
    types: [{ description: "JSON", accept: { "application/json": [".json"] } }],
  });
  const writable = await handle.createWritable();
  try {
    await writable.write(text);
  } catch (error) {
    // Nothing half-written stays: the engine drops its temporary copy.
    await writable.abort?.().catch(() => undefined);
    throw error;
  }
  await writable.close();
}

/**
 * Saves `text` (UTF-8) under a name the user chooses, suggesting `fileName`
 * (fitted to what file systems take).
 */
export async function saveTextFile(fileName: string, text: string, ways: SaveWays = pageWays()): Promise<SaveOutcome> {
  const suggested = fitFileName(fileName);
  if (ways.picker) {
    try {
      await writeThroughPicker(ways.picker, suggested, text);
      return "picker";
    } catch (error) {
      if (isAbortError(error)) return "cancelled";
      console.warn("The save picker failed; trying the host's dialog:", error);
    }
  }

  const host = ways.host;
  if (host && typeof host.dialog?.save === "function" && typeof host.fs?.writeTextFile === "function") {
    try {
      const path = await host.dialog.save({ defaultPath: suggested, filters: [{ name: "JSON", extensions: ["json"] }] });
      if (!path) return "cancelled";
      await host.fs.writeTextFile(path, text);
      return "host";
    } catch (error) {
      if (isAbortError(error)) return "cancelled";
      console.error("Saving the file failed:", error);
      return hostSaveFailure(error);
    }
  }

  ways.download(new Blob([text], { type: "application/json;charset=utf-8" }), suggested);
  return "download";
}
