import { describe, expect, it } from "vitest";
import { fromHex, padded } from "./bytes";
import { factoryKeyTable } from "./keys";
import { decodeMacroArea, describeMacroArea, macroAreaProblems } from "./macro-area";

/** An area from header offsets and records (hex), laid out as the mouse keeps it. */
function area(offsets: number[], records: string): number[] {
  const header: number[] = [];
  for (let i = 0; i < 32; i++) header.push((offsets[i] ?? 0) & 0xff, (offsets[i] ?? 0) >> 8);
  return [...header, 0x00, 0x00, 0x80, 0x00, ...fromHex(records)];
}

describe("decoding the macro area", () => {
  it("reads the record forms: buttons, pauses, moves, modifiers", () => {
    const a = area([68, 80, 64, 88], "32 00 43 02  02 00 03 02  0A 40 C6 3F   28 23 42 04  40 1F 82 00   14 00 41 40  02 00 81 40");
    expect(describeMacroArea(a)).toEqual([
      "0: mousedown 2 50ms | mouseup 2 2ms | move {x:-3,y:15} 10ms",
      "1: keydown KeyA 9000ms | pause 8000ms",
      "2: (no steps)",
      "3: keydown AltRight 20ms | keyup AltRight 2ms",
    ]);
  });

  it.each([
    { bit: 0x01, text: "mousedown 0" },
    { bit: 0x04, text: "mousedown 1" },
    { bit: 0x02, text: "mousedown 2" },
    { bit: 0x08, text: "mousedown 3" },
    { bit: 0x10, text: "mousedown 4" },
  ])("button bit $bit reads as the browser's button number ($text)", ({ bit, text }) => {
    const [m] = decodeMacroArea(area([68], `05 00 C3 ${bit.toString(16).padStart(2, "0")}`));
    expect(m.text).toEqual([`${text} 5ms`]);
  });

  it("move records carry 14 delay bits and both signs", () => {
    const [left, right] = decodeMacroArea(area([68, 72], "FF FF C6 F5  01 80 C6 0F"));
    expect(left.actions).toEqual([{ kind: "move", x: -15, y: -5, delay: 0x3fff }]);
    expect(right.actions).toEqual([{ kind: "move", x: 0, y: -15, delay: 1 }]);
  });

  it("shows which buttons play each macro, with repeat count and play mode from the key table", () => {
    const keys = factoryKeyTable();
    keys.splice(4 * 1, 4, 0x70, 0x01, 0x00, 0x02); // right button: macro 1, fire-key repeat 0, hold mode
    keys.splice(4 * 3, 4, 0x70, 0x00, 0x05, 0x00); // back button: macro 0, five times
    keys.splice(4 * 4, 4, 0x70, 0x01, 0x01, 0x03); // forward button: macro 1 once, until pressed
    const macros = decodeMacroArea(area([68, 72], "05 00 C2 04  05 00 82 04"), keys);
    expect(macros.map((m) => m.bindings)).toEqual([
      [{ button: 3, repeat: 5, macroType: 0 }],
      [
        { button: 1, repeat: 0, macroType: 2 },
        { button: 4, repeat: 1, macroType: 3 },
      ],
    ]);
  });

  it("an area without macros decodes to an empty list", () => {
    expect(decodeMacroArea(area([], ""))).toEqual([]);
    expect(decodeMacroArea(padded([], 2048))).toEqual([]);
  });
});

describe("what the mouse finds wrong with an uploaded area", () => {
  it("accepts the Ctrl+C area and a list with an empty macro in the middle", () => {
    const ctrlC = area([68], "14 00 41 01 1E 00 42 06 0A 00 02 06 02 00 81 01");
    expect(macroAreaProblems(ctrlC, 84)).toEqual([]);
    const withEmpty = area([68, 64, 72], "05 00 C2 04  05 00 82 04");
    expect(macroAreaProblems(withEmpty, 76)).toEqual([]);
  });

  it.each([
    { name: "a used position after a free one", a: area([68, 0, 72], "05 00 82 04  05 00 82 05"), length: 76, problem: /position 2 holds a macro after the free position 1/ },
    { name: "an offset between records", a: area([70], "05 00 82 04"), length: 72, problem: /offset 70 is not 64 or a record boundary/ },
    { name: "a macro that does not follow the one before it", a: area([68, 76], "05 00 82 04  05 00 82 04  05 00 82 05"), length: 80, problem: /records start at 76, expected 72/ },
    { name: "an offset beyond the upload", a: area([68, 100], "05 00 82 04"), length: 72, problem: /offset 100 lies beyond the 72 bytes uploaded/ },
    { name: "a macro without its last record", a: area([68], "05 00 42 04  05 00 02 04"), length: 76, problem: /run past the uploaded 76 bytes/ },
    { name: "an event record with no delay", a: area([68], "00 00 82 04"), length: 72, problem: /delay of 0/ },
    { name: "a modifier record with two bits", a: area([68], "05 00 81 03"), length: 72, problem: /modifier record with code 0x03/ },
    { name: "bytes beyond the last record", a: area([68], "05 00 82 04  00 00 00 00"), length: 76, problem: /upload of 76 bytes, but the records end at 72/ },
    { name: "the empty record missing", a: [...area([], "").slice(0, 64), 0, 0, 0, 0], length: 68, problem: /not the empty record/ },
  ])("$name", ({ a, length, problem }) => {
    const problems = macroAreaProblems(a, length);
    expect(problems.some((p) => problem.test(p)), problems.join("\n")).toBe(true);
  });
});
