// Pages and the frame name colours by role. The toolkit passes a name it does not know on
// to the style sheet as it stands, where it draws nothing: a misspelt role, or one of the
// theme's palette entries named directly, is caught here instead.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { COLOR_ROLES } from "./theme";

const FRONTEND = dirname(dirname(fileURLToPath(import.meta.url)));
const FOLDERS = ["pages", "app"];
const THEME = join("app", "theme.ts");

/** Role groups of the theme; a string "<group>.<name>" names a role of that group. */
const GROUPS = [...new Set(COLOR_ROLES.map((role) => role.split(".")[0]))];
const ROLE_LIKE = new RegExp(`["'\`](?:${GROUPS.join("|")})\\.[A-Za-z]+["'\`]`, "g");
const PALETTE_USE = /\bPALETTE\b|["'`]zk\.[A-Za-z]+["'`]/g;

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.(ts|tsx)$/.test(entry.name) && !/\.test\.(ts|tsx)$/.test(entry.name) ? [path] : [];
  });
}

function colourProblems(files: Record<string, string>): string[] {
  const roles = new Set<string>(COLOR_ROLES);
  const out: string[] = [];
  for (const [rel, text] of Object.entries(files)) {
    if (rel === THEME) continue;
    text.split("\n").forEach((line, i) => {
      for (const match of line.matchAll(ROLE_LIKE)) {
        const name = match[0].slice(1, -1);
        if (!roles.has(name)) out.push(`${rel}:${i + 1}: no role ${name}`);
      }
      for (const match of line.matchAll(PALETTE_USE)) out.push(`${rel}:${i + 1}: the palette itself (${match[0]})`);
    });
  }
  return out;
}

describe("colour roles", () => {
  it("every role the pages and the frame name is one of the theme's, and none reads the palette", () => {
    const files = Object.fromEntries(
      FOLDERS.flatMap((folder) => sources(join(FRONTEND, folder))).map((path) => [relative(FRONTEND, path), readFileSync(path, "utf8")]),
    );
    expect(Object.keys(files).length).toBeGreaterThan(20);
    expect(colourProblems(files)).toEqual([]);
  });

  it("reports a misspelt role and the palette named directly, and leaves other dotted names alone", () => {
    const files = {
      [join("pages", "a.tsx")]: [
        '<Box bg="surface.panel" color="fg.onAccent" />',
        '<Box bg="surface.pannel" />',
        "const edge = `1px solid ${colorVar(\"border.panle\")}`;",
        '<Box color={PALETTE.navy} bg="zk.lime" />',
        'const key = "surfaces.panel"; t("fg"); const file = "theme.css"; <Box color="gray.500" />',
      ].join("\n"),
      [THEME]: 'const x = { bg: "surface.nothing", c: PALETTE.navy };',
    };
    expect(colourProblems(files)).toEqual([
      `${join("pages", "a.tsx")}:2: no role surface.pannel`,
      `${join("pages", "a.tsx")}:3: no role border.panle`,
      `${join("pages", "a.tsx")}:4: the palette itself (PALETTE)`,
      `${join("pages", "a.tsx")}:4: the palette itself ("zk.lime")`,
    ]);
  });
});
