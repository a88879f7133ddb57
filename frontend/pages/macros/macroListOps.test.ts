import { describe, expect, it } from "vitest";
import type { Macro } from "../../model/types";
import { macroDragPayload, visibleRows } from "./macroListOps";

const macro = (name: string, type = 0, cycle?: number): Macro => ({ name, type, actions: [], ...(cycle === undefined ? {} : { cycle }) });

describe("a row's drag payload", () => {
  // A macro may carry any number from its file; a button plays a mode the mouse does not know as the plain one.
  it.each([
    [3, 3],
    [7, 0],
    [258, 0],
  ])("a macro of mode %d is dragged with mode byte %d", (type, code3) => {
    expect(JSON.parse(macroDragPayload(macro("M1", type), 1))).toMatchObject({ type: 0x70, code1: 1, code3 });
  });
});

describe("the list's rows", () => {
  const rows = ["Alpha", "beta", "ALPHABET", "Gamma"].map((name, position) => ({ macro: macro(name), position }));
  it.each([
    ["", ["Alpha", "beta", "ALPHABET", "Gamma"]],
    ["  alpha ", ["Alpha", "ALPHABET"]],
    ["BET", ["beta", "ALPHABET"]],
    ["zeta", []],
  ])("search %j shows %j", (keyword, names) => {
    expect(visibleRows(rows, keyword).map((r) => r.macro.name)).toEqual(names);
  });

  it("a row's drag payload carries its position, its count (1 when none) and its mode", () => {
    expect(JSON.parse(macroDragPayload(macro("X", 3), 7))).toEqual({ type: 0x70, keyName: "X", code1: 7, code2: 1, code3: 3 });
    expect(JSON.parse(macroDragPayload(macro("Y", 0, 9), 0))).toMatchObject({ code1: 0, code2: 9 });
  });
});
