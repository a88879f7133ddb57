import { describe, expect, it, vi } from "vitest";
import { isAbortError, saveFailureKeys, saveTextFile, type SaveFailure, type SaveFilePicker, type SaveOutcome, type SaveWays } from "./saveTextFile";

const abort = () => new DOMException("The user aborted a request.", "AbortError");
const refused = () => new DOMException("The request is not allowed.", "NotAllowedError");

type Step = "ok" | "cancel" | "fail";

/** Every way of saving, each answering as told; what each was asked is recorded. */
function ways(picker: Step | "missing", dialog: Step | "missing", write: "ok" | "fail" = "ok", writeError: unknown = new Error("forbidden path")) {
  const log: string[] = [];
  const written: string[] = [];
  const pick: SaveFilePicker = async (options) => {
    log.push(`picker ${options.suggestedName}`);
    if (picker === "cancel") throw abort();
    return {
      createWritable: async () => {
        if (picker === "fail") throw refused();
        return {
          write: async (text: string) => void written.push(`picker:${text}`),
          close: async () => void log.push("picker closed"),
        };
      },
    };
  };
  const result: SaveWays = {
    picker: picker === "missing" ? undefined : pick,
    host:
      dialog === "missing"
        ? undefined
        : {
            dialog: {
              save: async (options) => {
                log.push(`dialog ${options?.defaultPath} ${JSON.stringify(options?.filters)}`);
                if (dialog === "fail") throw new Error("dialog failed");
                return dialog === "cancel" ? null : "/home/u/Documents/a.json";
              },
            },
            fs: {
              writeTextFile: async (path, text) => {
                log.push(`write ${path}`);
                if (write === "fail") throw writeError;
                written.push(`host:${text}`);
              },
            },
          },
    download: vi.fn(async (blob: Blob, name: string) => {
      log.push(`download ${name} ${blob.type}`);
      written.push(`download:${await blob.text()}`);
    }) as unknown as SaveWays["download"],
  };
  return { ways: result, log, written };
}

const failed = (detail: string): SaveFailure => ({ kind: "failed", reason: "other", detail });

describe("the save chain", () => {
  const cases: [string, Step | "missing", Step | "missing", "ok" | "fail", SaveOutcome, string[]][] = [
    ["the picker saves", "ok", "ok", "ok", "picker", ["picker a.json", "picker closed"]],
    ["a cancelled picker ends it, no host dialog", "cancel", "ok", "ok", "cancelled", ["picker a.json"]],
    ["a failing picker opens the host dialog", "fail", "ok", "ok", "host", ["picker a.json", 'dialog a.json [{"name":"JSON","extensions":["json"]}]', "write /home/u/Documents/a.json"]],
    ["no picker: the host dialog", "missing", "ok", "ok", "host", ['dialog a.json [{"name":"JSON","extensions":["json"]}]', "write /home/u/Documents/a.json"]],
    ["a cancelled host dialog ends it", "missing", "cancel", "ok", "cancelled", ['dialog a.json [{"name":"JSON","extensions":["json"]}]']],
    // A write the host tried is never followed by a second way of saving.
    ["a failing host write is a failure, no download", "missing", "ok", "fail", failed("forbidden path"), ['dialog a.json [{"name":"JSON","extensions":["json"]}]', "write /home/u/Documents/a.json"]],
    ["a failing host dialog is a failure, no download", "fail", "fail", "ok", failed("dialog failed"), ["picker a.json", 'dialog a.json [{"name":"JSON","extensions":["json"]}]']],
    ["outside the host: the download", "missing", "missing", "ok", "download", ["download a.json application/json;charset=utf-8"]],
  ];
  it.each(cases)("%s", async (_label, picker, dialog, write, outcome, log) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const f = ways(picker, dialog, write);
    expect(await saveTextFile("a.json", "{\n  \"é\": 1\n}", f.ways)).toEqual(outcome);
    expect(f.log).toEqual(log);
    if (typeof outcome === "string" && outcome !== "cancelled") await vi.waitFor(() => expect(f.written).toEqual([`${outcome}:{\n  "é": 1\n}`]));
    else expect(f.written).toEqual([]);
    warn.mockRestore();
    error.mockRestore();
  });

  // The host's error ends in the system's code; a string or an error object.
  it.each([
    ["cannot write /m/a.json: Read-only file system (EROFS)", "readOnly", "saveReadOnly"],
    ["cannot write /m/a.json: No space left on device (ENOSPC)", "diskFull", "saveDiskFull"],
    ["cannot write /m/a.json: Disk quota exceeded (EDQUOT)", "diskFull", "saveDiskFull"],
    ["cannot write /m/a.json: Permission denied (EACCES)", "notAllowed", "saveNotAllowed"],
    ["cannot write /m/a.json: File name too long (ENAMETOOLONG)", "nameTooLong", "saveNameTooLong"],
    ["cannot write /m/no/a.json: No such file or directory (ENOENT)", "folderMissing", "saveFolderMissing"],
    ["cannot write /m/a.json: Input/output error (EIO)", "other", "saveOtherError"],
    ["forbidden path: /m/a.json", "other", "saveOtherError"],
    // A code inside the text is not the host's code at its end.
    ["cannot write /m/(EROFS)/a.json: Input/output error", "other", "saveOtherError"],
  ])("a host write failing with %j is told as %s", async (message, reason, description) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    for (const thrown of [message, new Error(message)]) {
      const f = ways("missing", "ok", "fail", thrown);
      const outcome = await saveTextFile("a.json", "x", f.ways);
      expect(outcome).toEqual({ kind: "failed", reason, detail: message });
      expect(saveFailureKeys(outcome as SaveFailure)).toEqual({ title: "saveFailed", description });
      expect(f.log.some((line) => line.startsWith("download"))).toBe(false);
    }
    error.mockRestore();
  });

  it("suggests a name file systems take, to every way", async () => {
    const name = `a\u0000b${"c".repeat(300)}.json`;
    const fitted = `a_b${"c".repeat(247)}.json`;
    for (const [picker, dialog] of [["ok", "ok"], ["missing", "ok"], ["missing", "missing"]] as const) {
      const f = ways(picker, dialog);
      await saveTextFile(name, "x", f.ways);
      expect(f.log[0].split(" ")[1]).toBe(fitted);
    }
  });

  it("drops what the picker half wrote when writing fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const aborted = vi.fn(async () => {});
    const picker: SaveFilePicker = async () => ({
      createWritable: async () => ({
        write: async () => {
          throw new DOMException("disk full", "QuotaExceededError");
        },
        close: async () => {},
        abort: aborted,
      }),
    });
    const download = vi.fn();
    expect(await saveTextFile("a.json", "x", { picker, download })).toBe("download");
    expect(aborted).toHaveBeenCalledOnce();
    warn.mockRestore();
  });

  it("knows a cancel by its name only", () => {
    expect(isAbortError(abort())).toBe(true);
    expect(isAbortError(Object.assign(new Error("x"), { name: "AbortError" }))).toBe(true);
    expect(isAbortError(refused())).toBe(false);
    expect(isAbortError("AbortError")).toBe(false);
    expect(isAbortError(null)).toBe(false);
  });
});
