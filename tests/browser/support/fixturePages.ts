// The browser tests' own pages (tests/browser/fixtures), built with the
// frontend's sources into build/web-fixtures/<hash>/ once per source version,
// so that parallel workers and later runs share one build: one worker builds,
// the others that need the pages meanwhile wait for its build.
import { createHash } from "node:crypto";
import { mkdir, readdir, readFile, rename, rm, stat, writeFile } from "node:fs/promises";
import { join, relative, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";

const repoRoot = fileURLToPath(new URL("../../../", import.meta.url));

const SOURCES = ["frontend", "tests/browser/fixtures"];
const SKIP = new Set(["public", "node_modules"]);

async function filesUnder(dir: string): Promise<string[]> {
  const out: string[] = [];
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) {
      if (!SKIP.has(entry.name)) out.push(...(await filesUnder(path)));
    } else if (/\.(tsx?|json|html|css)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name)) {
      out.push(path);
    }
  }
  return out;
}

async function sourceHash(): Promise<string> {
  const hash = createHash("sha256");
  for (const source of SOURCES) {
    const files = (await filesUnder(resolve(repoRoot, source))).sort();
    for (const file of files) hash.update(relative(repoRoot, file)).update(await readFile(file));
  }
  return hash.digest("hex").slice(0, 16);
}

async function exists(path: string): Promise<boolean> {
  try {
    await stat(path);
    return true;
  } catch {
    return false;
  }
}

const STALE_BUILD_MS = 24 * 60 * 60 * 1000;

let built: Promise<string> | null = null;

/** Whether the process that took the lock `dir` still runs. */
async function lockHeld(dir: string): Promise<boolean> {
  let pid: number;
  try {
    pid = Number(await readFile(join(dir, "pid"), "utf8"));
  } catch {
    // No pid in it yet: taken a moment ago, or left by a builder that ended
    // before it wrote one; only the first counts as held.
    const taken = await stat(dir).then((s) => s.mtimeMs, () => 0);
    return Date.now() - taken < 10_000;
  }
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return (error as NodeJS.ErrnoException).code === "EPERM";
  }
}

/** Takes the build's lock (a directory, made atomically); false while another process holds it. */
async function takeLock(dir: string): Promise<boolean> {
  try {
    await mkdir(dir);
  } catch {
    if (await lockHeld(dir)) return false;
    // Its builder is gone: the lock is free again.
    await rm(dir, { recursive: true, force: true });
    return false;
  }
  await writeFile(join(dir, "pid"), String(process.pid));
  return true;
}

/** The directory that holds the built test pages. */
export function fixturePagesDir(): Promise<string> {
  built ??= (async () => {
    const target = resolve(repoRoot, "build/web-fixtures", await sourceHash());
    const page = join(target, "macro-editor.html");
    const lock = `${target}.lock`;
    await mkdir(resolve(target, ".."), { recursive: true });
    while (!(await exists(page))) {
      if (!(await takeLock(lock))) {
        await sleep(200);
        continue;
      }
      try {
        if (await exists(page)) break;
        const temp = `${target}.${process.pid}.${Date.now()}.tmp`;
        await mkdir(temp, { recursive: true });
        const { build } = await import("vite");
        const { fixtureConfig } = await import("../fixtures/vite.config");
        await build({ ...fixtureConfig(temp), configFile: false });
        await rm(target, { recursive: true, force: true });
        await rename(temp, target);
      } finally {
        await rm(lock, { recursive: true, force: true });
      }
    }
    // Builds of older sources are not needed any more; a recent one may still serve another run.
    const parent = resolve(target, "..");
    for (const name of await readdir(parent)) {
      const path = join(parent, name);
      if (!/^[0-9a-f]{16}$/.test(name) || path === target) continue;
      if (Date.now() - (await stat(path)).mtimeMs > STALE_BUILD_MS) await rm(path, { recursive: true, force: true });
    }
    return target;
  })();
  return built;
}
