import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import type { Macro } from "../../model/types";
import { macroFileName, macroFileText, normalizeImportedMacro, splitMouseMove, type ImportResult } from "./macroFile";

const fixture = (name: string) => readFileSync(new URL(`./testdata/${name}`, import.meta.url), "utf8");
const macro = (name: string, extra: Partial<Macro> = {}): Macro => ({ name, type: 0, actions: [], ...extra });
const context = (macros: Macro[] = []) => ({ macros, fireKeyLabel: "Fire key", maxMacros: 32 });
const importOf = (fileName: string, text: string, macros: Macro[] = []): ImportResult =>
  normalizeImportedMacro(fileName, text, context(macros));
const imported = (result: ImportResult): Macro => {
  if (result.kind !== "imported") throw new Error(`not imported: ${JSON.stringify(result)}`);
  return result.macro;
};

describe("importing a macro file", () => {
  it.each<[string, string, ImportResult["kind"], string?]>([
    ["demo.json", "demo.json", "imported"],
    ["MACRO.JSON", "demo.json", "imported"],
    ["macro.txt", "demo.json", "ignored"],
    ["type-as-text.json", "type-as-text.json", "ignored"],
    ["no-actions.json", "no-actions.json", "ignored"],
    ["mode-7.json", "mode-7.json", "imported"],
    ["bad-step.json", "bad-step.json", "ignored"],
    ["not-json.json", "not-json.json", "ignored"],
    ["huge-move.json", "huge-move.json", "refused", "macroMemoryFull"],
    ["fire-key-name.json", "fire-key-name.json", "refused", "fireKeyName"],
  ])("%s (content of %s): %s", (fileName, content, kind, notice) => {
    const result = importOf(fileName, fixture(content));
    expect(result.kind).toBe(kind);
    if (notice) expect(result).toEqual({ kind: "refused", notice });
  });

  it("takes name, type and steps only, marks the macro active and drops the repeat count", () => {
    const m = imported(importOf("demo.json", fixture("demo.json")));
    expect(m).toEqual({ name: "Demo", type: 0, actions: JSON.parse(fixture("demo.json")).actions, active: true });
  });

  it("makes names unique: Demo, Demo (1), Demo (2); a name of spaces is macro, then macro (1)", () => {
    const list: Macro[] = [];
    for (const file of ["demo.json", "demo.json", "demo.json", "spaces-name.json", "spaces-name.json"]) {
      list.push(imported(importOf("x.json", fixture(file), list)));
    }
    expect(list.map((m) => m.name)).toEqual(["Demo", "Demo (1)", "Demo (2)", "macro", "macro (1)"]);
  });

  it("splits long moves into parts of at most 15 with 10-ms delays between them", () => {
    const m = imported(importOf("long-move.json", fixture("long-move.json")));
    expect(m.actions.map((s) => [s.type, s.webCode ?? "", s.delay])).toEqual([
      [6, "{x:15,y:-7}", 10],
      [2, "", 10],
      [6, "{x:15,y:0}", 10],
      [2, "", 10],
      [6, "{x:10,y:0}", 30],
      [6, "{x:15,y:-7}", 10],
      [2, "", 10],
      [6, "{x:15,y:0}", 10],
      [2, "", 10],
      [6, "{x:10,y:0}", 0],
      // A step type written as text is kept as the number it names; a move within the limits stays one step.
      [6, "{x:15,y:-15}", undefined],
    ]);
    expect(m.actions[10].id).toBe("m3");
    expect(new Set(m.actions.map((s) => s.id)).size).toBe(m.actions.length);
  });

  it("takes a play mode the editors do not offer as the file gives it", () => {
    expect(imported(importOf("mode-7.json", fixture("mode-7.json")))).toEqual({ name: "Mode seven", type: 7, actions: [], active: true });
  });

  // Steps are judged by their kind: the action decides the record the mouse plays.
  const step = (fields: Record<string, unknown>) => JSON.stringify({ name: "S", type: 0, actions: [{ id: "s1", ...fields }] });
  it.each<[string, Record<string, unknown>, ImportResult["kind"]]>([
    ["a key press", { type: 1, action: "keydown", webCode: "KeyA" }, "imported"],
    ["a key step not yet captured", { type: 1, action: "keyup", webCode: "" }, "imported"],
    ["a key step with a button action", { type: 1, action: "mousedown", webCode: "KeyA" }, "ignored"],
    ["a key step without an action", { type: 1, webCode: "KeyA" }, "ignored"],
    ["a button press as a digit text", { type: 3, action: "mousedown", webCode: "2" }, "imported"],
    ["a button release as a number", { type: 3, action: "mouseup", webCode: 4 }, "imported"],
    ["a button step with a key action", { type: 3, action: "keydown", webCode: "0" }, "ignored"],
    ["a button step whose button is a list", { type: 3, action: "mousedown", webCode: [0] }, "ignored"],
    ["a delay inserted by hand", { type: 2, action: "time", delay: 50 }, "imported"],
    ["a recorded delay", { type: 2, action: "", delay: 20 }, "imported"],
    ["a delay with a key action", { type: 2, action: "keydown", delay: 20 }, "ignored"],
    ["a delay as text", { type: 2, action: "", delay: "20" }, "ignored"],
    ["a move", { type: 6, action: "move", webCode: "{x:1,y:2}", delay: 10 }, "imported"],
    ["a move with a button action", { type: 6, action: "mouseup", webCode: "{x:1,y:2}" }, "ignored"],
    ["a step of a kind the mouse does not play", { type: 5, action: "anything" }, "imported"],
    ["a key code longer than any", { type: 1, action: "keydown", webCode: "K".repeat(1025) }, "ignored"],
  ])("%s: %s", (_label, fields, kind) => {
    expect(importOf("s.json", step(fields)).kind).toBe(kind);
  });

  it("takes only the members of a step; a member of any depth beyond them is never read", () => {
    const depth = 200_000;
    const text = step({ type: 1, action: "keydown", webCode: "KeyA", delay: 5, note: "§" }).replace(
      '"§"',
      "[".repeat(depth) + "]".repeat(depth),
    );
    const m = imported(importOf("deep.json", text));
    expect(m.actions).toEqual([{ id: "s1", type: 1, action: "keydown", webCode: "KeyA", delay: 5 }]);
    // What is taken can be stored: the stored list is written as JSON.
    expect(() => JSON.stringify(m)).not.toThrow();
  });

  it("ignores a file whose name or step member is nested deeply", () => {
    const deep = "[".repeat(200_000) + "]".repeat(200_000);
    expect(importOf("n.json", `{"name":${deep},"type":0,"actions":[]}`).kind).toBe("ignored");
    expect(importOf("w.json", step({ type: 1, action: "keydown", webCode: "§" }).replace('"§"', deep)).kind).toBe("ignored");
  });

  it("refuses a move of 10^15 at once, before it is split", () => {
    const started = performance.now();
    expect(importOf("huge.json", fixture("huge-move.json"))).toEqual({ kind: "refused", notice: "macroMemoryFull" });
    expect(performance.now() - started).toBeLessThan(1000);
  });

  it("refuses with maxLimit when the list holds 32 macros, and a file over 1 MiB silently", () => {
    const full = Array.from({ length: 32 }, (_, i) => macro(`M${i}`));
    expect(importOf("demo.json", fixture("demo.json"), full)).toEqual({ kind: "refused", notice: "maxLimit" });
    const big = JSON.stringify({ name: "Big", type: 0, actions: [], pad: "x".repeat(1024 * 1024) });
    expect(importOf("big.json", big).kind).toBe("ignored");
  });

  it("refuses steps that would not fit what the mouse's area still holds", () => {
    const keys = Array.from({ length: 490 }, (_, i) => ({ id: `k${i}`, type: 1, action: "keydown", webCode: "KeyA" }));
    const result = importOf("long-move.json", fixture("long-move.json"), [macro("Big", { actions: keys })]);
    expect(result).toEqual({ kind: "refused", notice: "macroMemoryFull" });
  });
});

describe("splitting a move", () => {
  it.each([
    [40, -7, [[15, -7], [15, 0], [10, 0]]],
    [15, -15, [[15, -15]]],
    [-31, 16, [[-15, 15], [-15, 1], [-1, 0]]],
    [0, 0, [[0, 0]]],
  ])("(%d, %d)", (x, y, parts) => {
    expect(splitMouseMove(x, y).map((p) => [p.x, p.y])).toEqual(parts);
  });
});

describe("exporting a macro", () => {
  it.each([
    ["a/b", "macro_a_b.json"],
    ['w\\x?y%z*:|<>"', "macro_w_x_y_z______.json"],
    ["", "macro_macro.json"],
    ["Copy 1", "macro_Copy 1.json"],
    // What file systems do not take: control characters, names over 255 bytes.
    ["a\u0000b\tc", "macro_a_b_c.json"],
    ["m".repeat(1000), `macro_${"m".repeat(244)}.json`],
  ])("names the file of %j %s", (name, file) => {
    expect(macroFileName(name)).toBe(file);
  });

  it("writes two-space JSON in the macro's own field order, without the active mark", () => {
    const m: Macro = { name: "M", type: 0, actions: [{ id: "s", type: 3, action: "mousedown", webCode: 2 }], cycle: 3, active: true };
    expect(macroFileText(m)).toBe(
      '{\n  "name": "M",\n  "type": 0,\n  "actions": [\n    {\n      "id": "s",\n      "type": 3,\n      "action": "mousedown",\n      "webCode": 2\n    }\n  ],\n  "cycle": 3\n}',
    );
  });
});
