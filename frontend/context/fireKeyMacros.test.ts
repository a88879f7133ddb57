import { describe, expect, it } from "vitest";
import { buildMacroArea } from "../device/macroArea";
import { encodeKeyTable } from "../device/mouseConfig";
import { DEFAULT_PROFILES } from "../model/defaults";
import type { Macro, MouseKey } from "../model/types";
import { MemoryStorage } from "../testing/memoryStorage";
import { buildFireKeyMacro, planFireKey, readFireKeySettings } from "./fireKeyMacros";

const LABEL = "Fire key";
const keys = (): MouseKey[] => DEFAULT_PROFILES[0].mouseKeys.map((k) => ({ ...k }));

describe("fire-key macro", () => {
  it("for clicks 0 and interval 10: hold mode, press then release after 10 ms", () => {
    expect(buildFireKeyMacro({ interval: 10, clicks: 0 }, LABEL)).toEqual({
      name: LABEL,
      type: 2,
      actions: [
        { id: 0, type: 3, webCode: "0", action: "mousedown", delay: 0 },
        { id: 1, type: 3, webCode: "0", action: "mouseup", delay: 10 },
      ],
    });
  });

  it.each([
    [{ interval: 50, clicks: 3 }, [0, 50, 0, 50, 0, 0]],
    [{ interval: 500, clicks: 1 }, [0, 0]],
  ])("%j gives delays %j, ids 0.., per-press mode", (settings, delays) => {
    const m = buildFireKeyMacro(settings, LABEL);
    expect(m.type).toBe(0);
    expect(m.actions.map((a) => a.delay)).toEqual(delays);
    expect(m.actions.map((a) => a.id)).toEqual(delays.map((_d, i) => i));
  });

  it("2 clicks at 30 ms on the right button of an empty list upload as the four records, the slot as 70 00 00 00", () => {
    const plan = planFireKey([], keys(), 1, { interval: 30, clicks: 2 }, LABEL);
    const area = buildMacroArea(plan.macros).bytes;
    expect(area.slice(0, 2)).toEqual([68, 0]);
    expect(area.slice(64)).toEqual([0x00, 0x00, 0x80, 0x00, 0x02, 0x00, 0x43, 0x01, 0x1e, 0x00, 0x03, 0x01, 0x02, 0x00, 0x43, 0x01, 0x02, 0x00, 0x83, 0x01]);
    const p = new Array<number>(64).fill(0);
    encodeKeyTable(plan.keys, p);
    expect(p.slice(8 + 4, 8 + 8)).toEqual([0x70, 0x00, 0x00, 0x00]);
  });
});

describe("applying the fire key", () => {
  const user: Macro = { name: "Mine", type: 3, actions: [] };

  it("twice on the right button keeps one macro in the same place; then the middle button adds one and refreshes the first", () => {
    let plan = planFireKey([user], keys(), 1, { interval: 10, clicks: 0 }, LABEL);
    expect(plan.position).toBe(1);
    plan = planFireKey(plan.macros, plan.keys, 1, { interval: 20, clicks: 0 }, LABEL);
    expect(plan.macros).toHaveLength(2);
    expect(plan.position).toBe(1);
    plan = planFireKey(plan.macros, plan.keys, 2, { interval: 40, clicks: 3 }, LABEL);
    expect(plan.macros.map((m) => [m.name, m.type])).toEqual([["Mine", 3], [LABEL, 0], [LABEL, 0]]);
    expect(plan.macros[1].actions.map((a) => a.delay)).toEqual([0, 40, 0, 40, 0, 0]);
    expect(plan.keys.slice(1, 3).map((k) => [k.keyName, k.type, k.code1, k.code2, k.code3])).toEqual([
      [LABEL, 0x70, 1, 0, 0],
      [LABEL, 0x70, 2, 0, 0],
    ]);
  });

  it("appends a new macro for a button whose fire key was replaced; a user macro named with the label is rebuilt", () => {
    const named: Macro = { name: `${LABEL} own`, type: 3, actions: [] };
    const plan = planFireKey([named], keys(), 3, { interval: 10, clicks: 1 }, LABEL);
    expect(plan.position).toBe(1);
    expect(plan.macros[0]).toEqual(buildFireKeyMacro({ interval: 10, clicks: 1 }, LABEL));
  });
});

describe("fire-key settings", () => {
  it.each([
    [{ fireKey_delayTime: "20000", fireKey_times: "0" }, { interval: 20000, clicks: 0 }],
    [{ fireKey_delayTime: "abc", fireKey_times: "abc" }, { interval: 10, clicks: 1 }],
    [{ fireKey_delayTime: "100001", fireKey_times: "10001" }, { interval: 10, clicks: 1 }],
    [{}, { interval: 10, clicks: 1 }],
  ])("stored %j reads as %j", (stored, settings) => {
    expect(readFireKeySettings(new MemoryStorage(stored))).toEqual(settings);
  });
});
