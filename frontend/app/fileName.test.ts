import { describe, expect, it } from "vitest";
import { fitFileName, MAX_FILE_NAME_BYTES } from "./fileName";

const bytes = (text: string) => new TextEncoder().encode(text).length;

describe("a file name as file systems take it", () => {
  it.each([
    ["a name that fits stays", "macro_Demo.json", "macro_Demo.json"],
    ["control characters become _", "a\u0000b\tc\u007fd\u0085e.json", "a_b_c_d_e.json"],
    ["255 bytes stay", `${"a".repeat(250)}.json`, `${"a".repeat(250)}.json`],
    ["256 bytes are cut before the extension", `${"a".repeat(251)}.json`, `${"a".repeat(250)}.json`],
    ["1000 characters are cut", `${"a".repeat(1000)}.json`, `${"a".repeat(250)}.json`],
    // 127 two-byte characters and ".json" make 259 bytes: 125 fit, never half of one.
    ["two-byte characters stay whole", `${"é".repeat(127)}.json`, `${"é".repeat(125)}.json`],
    // Four bytes each (two UTF-16 units): 62 fit the 250 bytes before ".json".
    ["four-byte characters stay whole", `${"😀".repeat(63)}x.json`, `${"😀".repeat(62)}.json`],
    ["no extension: the name is cut", "c".repeat(300), "c".repeat(255)],
    ["an extension too long to be one is cut", `x.${"d".repeat(300)}`, `x.${"d".repeat(253)}`],
  ])("%s", (_label, name, fitted) => {
    expect(fitFileName(name)).toBe(fitted);
    expect(bytes(fitFileName(name))).toBeLessThanOrEqual(MAX_FILE_NAME_BYTES);
  });
});
