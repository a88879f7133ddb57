import { describe, expect, it } from "vitest";
import { readBackEntries } from "./keyCatalog";
import {
  decodeMouseConfig,
  decodeKeySlot,
  encodeKeyTable,
  encodeMouseConfig,
  fieldsNotTaken,
  playModeByte,
  takesKeySlot,
  takesValue,
  withValuesTaken,
  type KeySlot,
  type MouseConfig,
} from "./mouseConfig";

/** The model's factory record. */
const FACTORY: MouseConfig = {
  report_rate: 3, dpi_index: 2, dpi_flag: 6, dpi_count: 6,
  dpi1_value: 800, dpi2_value: 1600, dpi3_value: 2400, dpi4_value: 3200, dpi5_value: 4800, dpi6_value: 12800,
  scroll_flag: 0, lod_value: 1, sensor_flag: 0, key_respond: 8, sleep_light: 20, wakeup_flag: 1,
  highspeed_mode: 0, lighting_effect: 0,
};

function data(): number[] {
  return new Array<number>(64).fill(0);
}

/** A settings reply as the mouse would send it. */
function reading(bytes: Record<number, number>): number[] {
  const r = data();
  r[0] = 0xaa;
  r[1] = 0x0e;
  for (const [i, v] of Object.entries(bytes)) r[Number(i)] = v;
  return r;
}

const MOUSE_BYTES: Record<number, number> = {
  9: 7, 10: 2, 11: 6, 12: 4, 13: 0x20, 14: 0x03, 15: 0x40, 16: 0x06, 17: 0x60, 18: 0x09, 19: 0x80, 20: 0x0c,
  21: 0xc0, 22: 0x12, 23: 0x00, 24: 0x32, 48: 1, 49: 2, 50: 0x31, 51: 8, 52: 20, 53: 1, 54: 0x12,
  30: 0x77, 60: 0x55,
};

describe("settings record", () => {
  it("decodes each field at its byte", () => {
    expect(decodeMouseConfig(reading(MOUSE_BYTES))).toEqual({
      lighting_effect: 7, report_rate: 1, dpi_count: 6, dpi_flag: 6, dpi_index: 3,
      dpi1_value: 800, dpi2_value: 1600, dpi3_value: 2400, dpi4_value: 3200, dpi5_value: 4800, dpi6_value: 12800,
      scroll_flag: 1, lod_value: 2, sensor_flag: 0x31, key_respond: 8, sleep_light: 20, highspeed_mode: 1,
      wakeup_flag: 1, move_light_flag: 2,
    });
  });

  it("written back unchanged reproduces bytes 9-24 and 48-54, byte 54 0x12 included", () => {
    const r = reading(MOUSE_BYTES);
    const p = data();
    encodeMouseConfig(decodeMouseConfig(r), p);
    expect(p.slice(9, 25)).toEqual(r.slice(9, 25));
    expect(p.slice(48, 55)).toEqual(r.slice(48, 55));
    expect(p[54]).toBe(0x12);
    expect(p.slice(25, 48).every((b) => b === 0)).toBe(true);
  });

  it("the factory record writes 0x10 at byte 54 and its stages little-endian", () => {
    const p = data();
    encodeMouseConfig(FACTORY, p);
    expect(p[54]).toBe(0x10);
    expect(p.slice(9, 25)).toEqual([0, 4, 6, 3, 0x20, 3, 0x40, 6, 0x60, 9, 0x80, 0x0c, 0xc0, 0x12, 0x00, 0x32]);
    expect(p.slice(48, 54)).toEqual([0, 1, 0, 8, 20, 0]);
  });

  it.each<[string, Partial<MouseConfig>, number, number]>([
    ["no lod_value writes 0 at 49", { ...FACTORY, lod_value: undefined }, 49, 0],
    ["no report_rate writes 0 at 10, not 1", { ...FACTORY, report_rate: undefined }, 10, 0],
    ["no dpi_index writes 0 at 12", { ...FACTORY, dpi_index: undefined }, 12, 0],
    ["report_rate 0 writes 1", { ...FACTORY, report_rate: 0 }, 10, 1],
  ])("%s", (_case, config, byte, value) => {
    const p = data();
    encodeMouseConfig(config, p);
    expect(p[byte]).toBe(value);
  });

  it("a mouse sending 0 for the +1 fields reads as -1", () => {
    const c = decodeMouseConfig(reading({ 10: 0, 12: 0 }));
    expect([c.report_rate, c.dpi_index]).toEqual([-1, -1]);
  });
});

describe("key table", () => {
  it("writes five buttons in array order and the fixed slots 5-9", () => {
    const p = data();
    encodeKeyTable(
      [
        { type: 0x20, code1: 1, code2: 0, code3: 0 },
        { type: 0x10, code1: 0x01, code2: 0x06, code3: 0 },
        { type: 0x70, code1: 2, code2: 1, code3: 3 },
        { type: 0x30, code1: 0xe9, code2: 0, code3: 0 },
        { type: 0xf0, code1: 1, code2: 3, code3: 0 },
      ],
      p,
    );
    expect(p.slice(8, 48)).toEqual([
      0x20, 0x01, 0x00, 0x00, 0x10, 0x01, 0x06, 0x00, 0x70, 0x02, 0x01, 0x03, 0x30, 0xe9, 0x00, 0x00,
      0xf0, 0x01, 0x03, 0x00, 0x21, 0x55, 0x00, 0x00, 0x21, 0x38, 0x01, 0x00, 0x21, 0x38, 0xff, 0x00,
      0x21, 0xaa, 0x00, 0x00, 0x21, 0x61, 0x00, 0x00,
    ]);
  });

  it("reads slot i from R[8 + 4i]", () => {
    const r = data();
    r.splice(8 + 4 * 3, 4, 0x70, 5, 2, 4);
    expect(decodeKeySlot(r, 3)).toEqual({ type: 0x70, code1: 5, code2: 2, code3: 4 });
    expect(decodeKeySlot(r.slice(0, 10), 4)).toEqual({ type: 0, code1: 0, code2: 0, code3: 0 });
  });
});

describe("what the mouse takes", () => {
  // One row per edge: the field, the value, whether the mouse takes it (in the factory record unless given).
  it.each<[keyof MouseConfig, unknown, boolean, Partial<MouseConfig>?]>([
    ["lighting_effect", 9, true],
    ["lighting_effect", 10, false],
    ["report_rate", 0, true],
    ["report_rate", -1, false],
    ["report_rate", 4, false],
    ["dpi_count", 0, false],
    ["dpi_count", 6, true],
    ["dpi_count", 7, false],
    ["dpi_index", 5, true],
    ["dpi_index", -1, false],
    ["dpi_index", 2, true, { dpi_count: 3 }],
    ["dpi_index", 3, false, { dpi_count: 3 }],
    ["dpi1_value", 200, true],
    ["dpi1_value", 150, false],
    ["dpi1_value", 0, false],
    ["dpi3_value", 225, false],
    ["dpi6_value", 12800, true],
    ["dpi6_value", 12850, false],
    ["scroll_flag", 1, true],
    ["scroll_flag", 9, false],
    ["lod_value", 0, false],
    ["lod_value", 2, true],
    ["sensor_flag", 0x31, true],
    ["sensor_flag", 0x02, false],
    ["key_respond", 255, true],
    ["key_respond", 256, false],
    ["wakeup_flag", 2, false],
    ["move_light_flag", 15, true],
    ["move_light_flag", 16, false],
    ["sleep_light", 1.5, false],
    ["sleep_light", "20", false],
    ["sleep_light", null, false],
  ])("%s = %j: %s", (field, value, taken, record = FACTORY) => {
    expect(takesValue(field, value, { ...FACTORY, ...record })).toBe(taken);
  });

  it("lists the fields of a record the mouse would not take", () => {
    expect(fieldsNotTaken(FACTORY)).toEqual([]);
    expect(fieldsNotTaken({ ...FACTORY, lighting_effect: 200, dpi_count: 0, dpi_index: 200, dpi1_value: 0, scroll_flag: 9 })).toEqual([
      "lighting_effect",
      "dpi_count",
      "dpi_index",
      "dpi1_value",
      "scroll_flag",
    ]);
  });

  it("replaces what the mouse would not take from the first fallback that has a value it takes there", () => {
    const profile: MouseConfig = { ...FACTORY, lighting_effect: 4, dpi_count: 300, dpi_flag: 3, dpi_index: 4, dpi1_value: 1000 };
    const record: MouseConfig = { ...FACTORY, lighting_effect: 200, dpi_count: 0, dpi_index: 200, dpi1_value: 0, scroll_flag: 9, sleep_light: 30 };
    expect(withValuesTaken(record, profile, FACTORY)).toEqual({
      ...record,
      lighting_effect: 4, // the profile's
      dpi_count: 6, // the profile's is not one either: the factory's
      dpi_index: 4, // judged by the stage count it ends with
      dpi1_value: 1000,
      scroll_flag: 0,
    });
    // A record the mouse takes is handed back as it is.
    expect(withValuesTaken(FACTORY, profile)).toBe(FACTORY);
  });

  it("judges the active stage by the stage count the record ends with", () => {
    const fewer: MouseConfig = { ...FACTORY, dpi_count: 2, dpi_index: 4 };
    expect(withValuesTaken(fewer, { dpi_index: 1 })).toMatchObject({ dpi_count: 2, dpi_index: 1 });
  });

  const slot = (type: number, code1: number, code2 = 0, code3 = 0): KeySlot => ({ type, code1, code2, code3 });
  it.each<[string, number, KeySlot, boolean]>([
    ["the left button's own action", 0, slot(0x20, 1), true],
    ["the left button reassigned", 0, slot(0x20, 2), false],
    ["no action", 1, slot(0x00, 0), true],
    ["no action read as 0xFF", 2, slot(0xff, 0xff, 0xff, 0xff), true],
    ["Ctrl+C", 1, slot(0x10, 0x01, 0x06), true],
    ["a keyboard action without a key", 1, slot(0x10, 0, 0), false],
    ["a keyboard action with code3", 1, slot(0x10, 0, 4, 1), false],
    ["disabled", 3, slot(0x20, 0), true],
    ["the forward button bit", 3, slot(0x20, 0x10), true],
    ["two button bits", 3, slot(0x20, 0x03), false],
    ["wheel up", 2, slot(0x21, 0x38, 0x01), true],
    ["wheel sideways", 2, slot(0x21, 0x38, 0x02), false],
    ["the DPI mouse function", 2, slot(0x21, 0x55), true],
    ["volume up", 4, slot(0x30, 0xe9, 0x00), true],
    ["a macro in slot 31, held down", 4, slot(0x70, 31, 1, 2), true],
    ["a macro beyond the 32 slots", 4, slot(0x70, 32, 1, 0), false],
    ["a macro with play mode 9", 4, slot(0x70, 0, 1, 9), false],
    ["DPI switch", 1, slot(0xf0, 1, 3), true],
    ["DPI function 4", 1, slot(0xf0, 1, 4), false],
    ["type 0x99", 1, slot(0x99, 1), false],
    ["a code above a byte", 1, slot(0x10, 0, 0x100), false],
  ])("%s on button %i: %s", (_label, index, value, taken) => {
    expect(takesKeySlot(index, value)).toBe(taken);
  });

  it("takes every action the key lists offer, on every reassignable button", () => {
    const untaken = readBackEntries((key) => key).flatMap((entry) =>
      [1, 2, 3, 4].filter((index) => !takesKeySlot(index, entry)).map((index) => `${entry.name} on button ${index}`),
    );
    expect(untaken).toEqual([]);
  });

  // The type itself where the mouse knows it as a mode; any other number plays as the plain mode.
  it.each<[unknown, number]>([
    [0, 0],
    [2, 2],
    [3, 3],
    [4, 4],
    [1, 0],
    [9, 0],
    [258, 0],
    [-3, 0],
    [2.5, 0],
    ["2", 0],
  ])("a macro of type %j plays in mode %i", (type, mode) => expect(playModeByte(type)).toBe(mode));
});
