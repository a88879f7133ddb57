// Folders a file cannot be written into, for the tests of failed saves: a
// read-only file system and a full one, each a small tmpfs mounted for the
// test (as the root user). Where mounting is not allowed, a read-only folder
// is made by its mode instead (the write then fails as not allowed), and a
// full disk cannot be made: `unwritableFolder` says so and the test skips.

import { execFile } from "node:child_process";
import { mkdir, rm, writeFile, chmod } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

export type UnwritableKind = "readOnly" | "diskFull";

export interface UnwritableFolder {
  path: string;
  /** Why writing fails there: a read-only or a full file system, or a folder the user may not write into. */
  reason: "readOnly" | "diskFull" | "notAllowed";
  /** Removes the folder (unmounting it first). */
  remove(): Promise<void>;
}

async function mount(path: string, options: string): Promise<boolean> {
  try {
    await run("mount", ["-t", "tmpfs", "-o", options, "tmpfs", path]);
    return true;
  } catch {
    return false;
  }
}

/**
 * A new folder at `path` where no file can be written; undefined when this
 * machine cannot make one of this kind (with the reason in `why`).
 */
export async function unwritableFolder(path: string, kind: UnwritableKind, why: string[] = []): Promise<UnwritableFolder | undefined> {
  await mkdir(path, { recursive: true });
  const unmount = async () => {
    await run("umount", [path]).catch(() => undefined);
    await rm(path, { recursive: true, force: true });
  };
  if (kind === "readOnly") {
    if (await mount(path, "ro,size=64k,mode=0777")) return { path, reason: "readOnly", remove: unmount };
    if (process.getuid?.() === 0) {
      why.push("no tmpfs may be mounted, and the root user writes into any folder whatever its mode");
      await rm(path, { recursive: true, force: true });
      return undefined;
    }
    await chmod(path, 0o555);
    return {
      path,
      reason: "notAllowed",
      remove: async () => {
        await chmod(path, 0o755);
        await rm(path, { recursive: true, force: true });
      },
    };
  }
  if (!(await mount(path, "size=64k,mode=0777"))) {
    why.push("no tmpfs may be mounted, so no full disk can be made");
    await rm(path, { recursive: true, force: true });
    return undefined;
  }
  // Fill it: the filler takes every block there is.
  await writeFile(join(path, "filler"), Buffer.alloc(1024 * 1024)).catch((error: NodeJS.ErrnoException) => {
    if (error.code !== "ENOSPC") throw error;
  });
  return { path, reason: "diskFull", remove: unmount };
}
