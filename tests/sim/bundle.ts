// Builds the simulated mouse into one self-contained script for a page (an init script
// in Playwright, or anything else that runs a script before the app's own).
//
//   npx tsx tests/sim/bundle.ts            writes build/sim/qv-sim.js
import { createHash } from "node:crypto";
import { mkdir, readdir, readFile, rename, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const BUNDLE_PATH = path.resolve(here, "../../build/sim/qv-sim.js");

let cached: Promise<string> | null = null;

/**
 * The folders the simulator's sources come from: its own, and the frontend's
 * command rows, settings field list and model data that it reads the protocol by.
 */
const SOURCE_DIRS = [here, path.resolve(here, "../../frontend/device"), path.resolve(here, "../../frontend/model")];

/** A hash of the simulator's sources: the bundle is rebuilt only when they change. */
async function sourceHash(): Promise<string> {
  const hash = createHash("sha256");
  for (const dir of SOURCE_DIRS) {
    const names = (await readdir(dir)).filter((n) => /\.tsx?$/.test(n) && !/\.test\.tsx?$/.test(n)).sort();
    for (const n of names) hash.update(path.relative(here, path.join(dir, n))).update(await readFile(path.join(dir, n)));
  }
  return hash.digest("hex").slice(0, 16);
}

/**
 * The bundle's text. Built once per source version and kept in build/sim/, so parallel
 * test workers and later runs reuse it.
 */
export function simBundle(): Promise<string> {
  cached ??= (async () => {
    const file = path.join(path.dirname(BUNDLE_PATH), `qv-sim.${await sourceHash()}.js`);
    try {
      return await readFile(file, "utf8");
    } catch {
      const code = await buildSimBundle();
      await writeAtomically(file, code);
      return code;
    }
  })();
  return cached;
}

async function writeAtomically(file: string, code: string): Promise<void> {
  await mkdir(path.dirname(file), { recursive: true });
  const tmp = `${file}.${process.pid}.${Date.now()}.tmp`;
  await writeFile(tmp, code);
  await rename(tmp, file);
}

export async function buildSimBundle(): Promise<string> {
  const { build } = await import("vite");
  const result = await build({
    configFile: false,
    root: here,
    publicDir: false,
    logLevel: "silent",
    build: {
      write: false,
      emptyOutDir: false,
      minify: false,
      target: "chrome102",
      reportCompressedSize: false,
      lib: { entry: path.join(here, "browser.ts"), formats: ["iife"], name: "qvSimBundle", fileName: () => "qv-sim.js" },
    },
  });
  const outputs = Array.isArray(result) ? result : [result];
  for (const out of outputs) {
    if (!("output" in out)) continue;
    const chunk = out.output.find((o) => o.type === "chunk");
    if (chunk && chunk.type === "chunk") return chunk.code;
  }
  throw new Error("the simulated mouse's bundle produced no script");
}

/** Writes the bundle to build/sim/qv-sim.js (through a temporary file, so readers never see half of it). */
export async function writeSimBundle(file = BUNDLE_PATH): Promise<string> {
  await writeAtomically(file, await buildSimBundle());
  return file;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  writeSimBundle().then(
    (file) => console.log(`wrote ${path.relative(process.cwd(), file)}`),
    (err) => {
      console.error(err);
      process.exit(1);
    },
  );
}
