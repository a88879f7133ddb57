// The frontend's layers: model ← device ← context ← pages, with the frame
// (app), the language packs (i18n) and the host bridge beside them. Each row
// names the folders a folder's code must not import from; tests may assemble
// layers freely and are not checked. The pages and the frame take their colours
// from the theme: a colour typed out there fails as well.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { PALETTE, SHADOWS } from "./app/theme";

const FRONTEND = dirname(fileURLToPath(import.meta.url));

const FORBIDDEN: Record<string, readonly string[]> = {
  model: ["device", "firmware", "context", "pages", "app", "i18n", "host"],
  device: ["firmware", "context", "pages", "app", "i18n", "host"],
  firmware: ["context", "pages", "app", "i18n"],
  context: ["pages"],
  i18n: ["device", "firmware", "context", "pages"],
  host: ["model", "device", "firmware", "context", "pages", "app", "i18n"],
  app: ["pages"],
};

const SOURCE = /\.(ts|tsx)$/;
const TEST = /\.test\.(ts|tsx)$|[\\/]testing[\\/]/;

function sources(dir: string, pattern: RegExp = SOURCE): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === "node_modules" ? [] : sources(path, pattern);
    return pattern.test(entry.name) && !TEST.test(path) ? [path] : [];
  });
}

/** Every module a file names: static imports and re-exports (type-only ones too) and dynamic imports. */
function importedSpecifiers(text: string): string[] {
  const found: string[] = [];
  const patterns = [/\b(?:import|export)\s[^"'`;]*?\bfrom\s*["']([^"']+)["']/g, /\bimport\s*["']([^"']+)["']/g, /\bimport\(\s*["']([^"']+)["']\s*\)/g];
  for (const pattern of patterns) for (const match of text.matchAll(pattern)) found.push(match[1]);
  return found;
}

/** The top folder under frontend/ of a path, or "" for files at the top and paths outside. */
function folderOf(path: string): string {
  const rel = relative(FRONTEND, path);
  if (rel.startsWith("..") || !rel.includes(sep)) return "";
  return rel.split(sep)[0];
}

function violations(files: readonly string[], read: (path: string) => string = (p) => readFileSync(p, "utf8")): string[] {
  const out: string[] = [];
  for (const file of files) {
    const from = folderOf(file);
    const banned = FORBIDDEN[from] ?? [];
    for (const specifier of importedSpecifiers(read(file))) {
      if (!specifier.startsWith(".")) continue;
      const to = folderOf(resolve(dirname(file), specifier));
      if (banned.includes(to)) out.push(`${relative(FRONTEND, file)} imports ${specifier} (${from} → ${to})`);
    }
  }
  return out;
}

/** The one file of pages/ and app/ that may spell colours out. */
const THEME = join("app", "theme.ts");
const COLOUR_FOLDERS = ["pages", "app"];

/** Code and style sheets. */
const STYLED = /\.(ts|tsx|css)$/;

/** Colour literals: #rgb, #rgba, #rrggbb, #rrggbbaa, and the rgb()/hsl() functions. */
const COLOUR = /#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3,4})(?![0-9a-zA-Z_-])|\b(?:rgba?|hsla?)\(/g;

/**
 * A style sheet's copy of a theme value: `--zk-<name>: <PALETTE.name>;` or
 * `--zk-shadow-<name>: <SHADOWS.name>;`. The start page's style sheet needs the
 * values before any script runs; these lines may spell them, as the theme does.
 */
const THEME_COPY = /^\s*--zk-(shadow-)?([A-Za-z]+):\s*(.*?);\s*$/;

function themeCopyProblem(line: string): string | undefined {
  const copy = THEME_COPY.exec(line);
  if (!copy) return undefined;
  const [, shadow, name, value] = copy;
  const table: Record<string, string> = shadow ? SHADOWS : PALETTE;
  if (table[name] === value) return "";
  return `--zk-${shadow ?? ""}${name} is ${value}, the theme's is ${table[name] ?? "missing"}`;
}

function colourLiterals(files: readonly string[], read: (path: string) => string = (p) => readFileSync(p, "utf8")): string[] {
  const out: string[] = [];
  for (const file of files) {
    const rel = relative(FRONTEND, file);
    if (rel === THEME || !COLOUR_FOLDERS.includes(folderOf(file))) continue;
    const sheet = file.endsWith(".css");
    read(file)
      .split("\n")
      .forEach((line, i) => {
        const copy = sheet ? themeCopyProblem(line) : undefined;
        if (copy !== undefined) {
          if (copy) out.push(`${rel}:${i + 1}: ${copy}`);
          return;
        }
        for (const match of line.matchAll(COLOUR)) out.push(`${rel}:${i + 1}: ${match[0]}`);
      });
  }
  return out;
}

describe("frontend layers", () => {
  it("no folder imports a folder above it", () => {
    const files = sources(FRONTEND);
    expect(files.filter((file) => folderOf(file) === "model").length).toBeGreaterThan(0);
    expect(violations(files)).toEqual([]);
  });

  it("finds every form of import, and reports an upward one", () => {
    const text = [
      'import type { A } from "../context/a";',
      'import {\n  B,\n} from "../pages/b";',
      'export * from "../app/c";',
      'import "../i18n/d";',
      'const e = await import("../host/e");',
      'import { f } from "./f";',
      'import { g } from "lodash-es";',
    ].join("\n");
    const file = join(FRONTEND, "model", "x.ts");
    expect(violations([file], () => text)).toEqual([
      "model/x.ts imports ../context/a (model → context)",
      "model/x.ts imports ../pages/b (model → pages)",
      "model/x.ts imports ../app/c (model → app)",
      "model/x.ts imports ../i18n/d (model → i18n)",
      "model/x.ts imports ../host/e (model → host)",
    ]);
  });
});

describe("colours come from the theme", () => {
  it("no page or frame file outside the theme types a colour", () => {
    const files = sources(FRONTEND, STYLED);
    expect(files.some((file) => file.endsWith(".css"))).toBe(true);
    expect(files.some((file) => relative(FRONTEND, file) === THEME)).toBe(true);
    expect(colourLiterals(files)).toEqual([]);
  });

  it("finds each form of colour and each style-sheet copy unlike the theme, and leaves the theme, other folders and look-alikes alone", () => {
    const texts: Record<string, string> = {
      [join("pages", "a.tsx")]: [
        '<Text color="#05273e" />',
        'const hover = { bg: "#c9d33a80" };',
        "border: `1px solid #fff`,",
        'shadow: "0 1px 3px rgba(0, 0, 0, 0.12)",',
        'bg: "hsl(60 50% 50%)", fill: "rgb(1,2,3)"',
        'const id = "#root"; const tag = "#add-macro"; const anchor = "#1234567";',
        'const colour = PALETTE.navy; const token = "zk.lime";',
      ].join("\n"),
      [join("app", "b.ts")]: 'export const c = "#D5DF41";',
      [join("app", "c.css")]: [
        "#chakra-toast-manager-top {",
        "  color: #fff;",
        "  background: var(--zk-lime);",
        "}",
        ":root {",
        `  --zk-navy: ${PALETTE.navy};`,
        `  --zk-shadow-menu: ${SHADOWS.menu};`,
        "  --zk-lime: #d5df42;",
        "  --zk-teal: #008080;",
        "  --teal: #008080;",
        "}",
      ].join("\n"),
      [THEME]: 'export const PALETTE = { navy: "#05273e" };',
      [join("device", "c.ts")]: 'const id = "#ffffff";',
    };
    const files = Object.keys(texts).map((rel) => join(FRONTEND, rel));
    expect(colourLiterals(files, (path) => texts[relative(FRONTEND, path)])).toEqual([
      `${join("pages", "a.tsx")}:1: #05273e`,
      `${join("pages", "a.tsx")}:2: #c9d33a80`,
      `${join("pages", "a.tsx")}:3: #fff`,
      `${join("pages", "a.tsx")}:4: rgba(`,
      `${join("pages", "a.tsx")}:5: hsl(`,
      `${join("pages", "a.tsx")}:5: rgb(`,
      `${join("app", "b.ts")}:1: #D5DF41`,
      `${join("app", "c.css")}:2: #fff`,
      `${join("app", "c.css")}:8: --zk-lime is #d5df42, the theme's is ${PALETTE.lime}`,
      `${join("app", "c.css")}:9: --zk-teal is #008080, the theme's is missing`,
      `${join("app", "c.css")}:10: #008080`,
    ]);
  });
});
