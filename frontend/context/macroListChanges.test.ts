import { describe, expect, it } from "vitest";
import { DEFAULT_PROFILES } from "../model/defaults";
import type { Macro, MouseKey } from "../model/types";
import { keysAfterEdit, keysAfterRemove, keysWithModes, macroBinding } from "./macroListChanges";

const factory = (): MouseKey[] => DEFAULT_PROFILES[0].mouseKeys.map((k) => ({ ...k }));
const bound = (key: MouseKey, code1: number, code3 = 0, code2 = 1): MouseKey => ({ ...key, keyName: `M${code1}`, type: 0x70, code1, code2, code3 });
const macro = (name: string, type = 0, cycle?: number): Macro => ({ name, type, actions: [], ...(cycle === undefined ? {} : { cycle }) });
const slots = (keys: readonly MouseKey[]) => keys.map((k) => [k.type, k.code1, k.code2, k.code3]);
const t = (key: string) => `t:${key}`;

/** Buttons 1, 2 and 4 play the macros at 1, 2 and 4. */
function boundTo124(): MouseKey[] {
  const keys = factory();
  return keys.map((k) => (k.index === 1 ? bound(k, 1) : k.index === 2 ? bound(k, 2) : k.index === 4 ? bound(k, 4) : k));
}

describe("bindings after a removal", () => {
  it.each([
    // removed position, the five slots after it, the names of the five buttons
    [2, [[0x20, 1, 0, 0], [0x70, 1, 1, 0], [0x20, 4, 0, 0], [0x20, 8, 0, 0], [0x70, 3, 1, 0]], ["leftButton", "M1", "t:middleButton", "backward", "M4"]],
    [0, [[0x20, 1, 0, 0], [0x70, 0, 1, 0], [0x70, 1, 1, 0], [0x20, 8, 0, 0], [0x70, 3, 1, 0]], ["leftButton", "M1", "M2", "backward", "M4"]],
    [4, [[0x20, 1, 0, 0], [0x70, 1, 1, 0], [0x70, 2, 1, 0], [0x20, 8, 0, 0], [0x20, 16, 0, 0]], ["leftButton", "M1", "M2", "backward", "t:forward"]],
  ])("removing %i: its buttons get their own button back (named), later ones move up", (position, expected, names) => {
    const keys = keysAfterRemove(boundTo124(), position, t);
    expect(slots(keys)).toEqual(expected);
    expect(keys.map((k) => k.keyName)).toEqual(names);
  });
});

describe("bindings after an edit", () => {
  it("the edited macro's buttons take its name, count and mode; other bound buttons their macro's mode", () => {
    const list = [macro("M0"), macro("Renamed", 2, 5), macro("M2", 3), macro("M3"), macro("M4", 4)];
    const keys = keysAfterEdit(boundTo124(), list, 1);
    expect(keys[1]).toMatchObject({ keyName: "Renamed", type: 0x70, code1: 1, code2: 5, code3: 2 });
    expect(keys[2]).toMatchObject({ keyName: "M2", code2: 1, code3: 3 });
    expect(keys[4]).toMatchObject({ keyName: "M4", code3: 4 });
    expect(keys[3]).toEqual(factory()[3]);
  });

  // A macro may carry any number from its file; a button plays a mode the mouse does not know as the plain one.
  it.each([
    [3, 3],
    [7, 0],
    [258, 0],
    [-1, 0],
    [2.5, 0],
  ])("a macro of mode %d is bound with mode byte %d, edited or bound elsewhere", (type, code3) => {
    const list = [macro("M0"), macro("M1", type), macro("M2", type), macro("M3"), macro("M4")];
    const keys = keysAfterEdit(boundTo124(), list, 1);
    expect([keys[1].code3, keys[2].code3]).toEqual([code3, code3]);
    expect(slots(keysWithModes(boundTo124(), list, 5))[2]).toEqual([0x70, 2, 1, code3]);
    expect(macroBinding(factory()[3], list[1], 1).code3).toBe(code3);
  });

  it("after a creation only positions of the list as it was take the mode; a binding past it stays", () => {
    const list = [macro("M0"), macro("M1", 2), macro("M2", 3)];
    expect(slots(keysWithModes(boundTo124(), list, 2))).toEqual([[0x20, 1, 0, 0], [0x70, 1, 1, 2], [0x70, 2, 1, 0], [0x20, 8, 0, 0], [0x70, 4, 1, 0]]);
  });
});

