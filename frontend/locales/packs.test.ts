import { readFileSync, readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

// Every language pack is a flat JSON object: key -> text. English is the
// reference pack and the fallback of every other language, so every pack must
// carry exactly its keys and the same placeholders per key.

const LOCALES_DIR = fileURLToPath(new URL(".", import.meta.url));
const REFERENCE = "en_US";

// The nine packs the frontend packages and can load by code.
const PACK_CODES = ["en_US", "zh_CN", "ru_RU", "ja_JP", "fr_FR", "es_ES", "de_DE", "ko_KR", "pl_PL"];

// Keys a pack deliberately leaves to the English fallback. The Chinese pack has
// no "loading": the device list shows the English "Loading..." there.
const LEFT_TO_FALLBACK: Record<string, string[]> = {
  zh_CN: ["loading"],
};

// Compared exactly as written: "{{ count }}" is not "{{count}}".
const PLACEHOLDER = /\{\{[^{}]*\}\}/g;

function readPack(code: string): string {
  return readFileSync(`${LOCALES_DIR}${code}.json`, "utf8");
}

// Keys in the order they are written. JSON.parse keeps only the last of two
// equal keys, so duplicates are found on the raw text. All string tokens are
// matched in sequence (structural characters hold no quotes), and a string
// followed by ":" is a key.
function rawKeys(raw: string): string[] {
  const keys: string[] = [];
  const token = /"(?:[^"\\]|\\.)*"/g;
  for (let m = token.exec(raw); m; m = token.exec(raw)) {
    const rest = raw.slice(token.lastIndex);
    if (/^\s*:/.test(rest)) keys.push(JSON.parse(m[0]) as string);
  }
  return keys;
}

function placeholders(text: string): string[] {
  return (text.match(PLACEHOLDER) ?? []).sort();
}

const packFiles = readdirSync(LOCALES_DIR)
  .filter((name) => name.endsWith(".json"))
  .map((name) => name.slice(0, -".json".length))
  .sort();

const reference = JSON.parse(readPack(REFERENCE)) as Record<string, string>;
const referenceKeys = Object.keys(reference);

describe("language pack set", () => {
  it("holds exactly the nine packaged packs", () => {
    expect(packFiles).toEqual([...PACK_CODES].sort());
  });

  it("has an English reference pack with texts in use", () => {
    expect(referenceKeys.length).toBeGreaterThan(0);
    expect(reference.findDevice).toContain("{{count}}");
  });
});

describe.each(packFiles)("pack %s", (code) => {
  const raw = readPack(code);
  const absent = LEFT_TO_FALLBACK[code] ?? [];
  const expectedKeys = referenceKeys.filter((key) => !absent.includes(key));

  it("parses as one flat object of non-empty texts", () => {
    const pack: unknown = JSON.parse(raw);
    expect(pack !== null && typeof pack === "object" && !Array.isArray(pack)).toBe(true);
    for (const [key, text] of Object.entries(pack as Record<string, unknown>)) {
      expect(typeof text, `type of ${key}`).toBe("string");
      expect((text as string).trim(), `text of ${key}`).not.toBe("");
    }
  });

  it("is stored as UTF-8 JSON with 2-space indentation", () => {
    expect(raw.charCodeAt(0), "no byte-order mark").not.toBe(0xfeff);
    expect(raw).toBe(`${JSON.stringify(JSON.parse(raw), null, 2)}\n`);
  });

  it("has English's keys, once each, in English's order", () => {
    const keys = rawKeys(raw);
    const duplicates = keys.filter((key, i) => keys.indexOf(key) !== i);
    expect(duplicates, "duplicate keys").toEqual([]);
    const unknown = keys.filter((key) => !Object.prototype.hasOwnProperty.call(reference, key));
    expect(unknown, "keys unknown to English").toEqual([]);
    expect(expectedKeys.filter((key) => !keys.includes(key)), "missing keys").toEqual([]);
    expect(keys).toEqual(expectedKeys);
  });

  it("keeps every placeholder of the English text", () => {
    const pack = JSON.parse(raw) as Record<string, string>;
    const mismatched = expectedKeys
      .filter((key) => typeof pack[key] === "string")
      .filter((key) => placeholders(pack[key]).join("|") !== placeholders(reference[key]).join("|"))
      .map((key) => `${key}: ${JSON.stringify(pack[key])}`);
    expect(mismatched).toEqual([]);
  });
});

describe("pack checks on faulty input", () => {
  it.each([
    ['{\n  "a": "x",\n  "b": "y",\n  "a": "z"\n}\n', ["a", "b", "a"]],
    ['{\n  "a": "say \\"b\\": no",\n  "c": "d"\n}\n', ["a", "c"]],
    ['{\n  "2.4GConnect": "2.4G",\n  "e\\u0301": ":"\n}\n', ["2.4GConnect", "e\u0301"]],
  ])("reads the keys of %j in written order", (raw, keys) => {
    expect(rawKeys(raw)).toEqual(keys);
  });

  it.each([
    ["Found {{count}} devices", ["{{count}}"]],
    ["{{val}} / {{ count }}", ["{{ count }}", "{{val}}"]],
    ["{count} and {{}}", ["{{}}"]],
    ["no placeholder", []],
  ])("finds the placeholders of %j", (text, names) => {
    expect(placeholders(text)).toEqual(names);
  });
});
