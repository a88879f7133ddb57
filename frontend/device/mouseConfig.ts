// The settings record (command 0x0E reads it, 0x0F writes it) and the key table.
// Byte numbers are positions in the report data (after the report id).
import { mouse_info_q5 } from "../model/mouse_info_q5";
import { MacroType } from "../model/types";
import { fromLE16, toLE16 } from "./bytes";

export const DPI_VALUE_FIELDS = [
  "dpi1_value",
  "dpi2_value",
  "dpi3_value",
  "dpi4_value",
  "dpi5_value",
  "dpi6_value",
] as const;

export const CONFIG_FIRST_BYTE = 9;
export const CONFIG_LAST_BYTE = 54;

function isNum(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function num(value: unknown): number {
  return isNum(value) ? value : 0;
}

/** How one field sits in the record's bytes. Encoding a field the record lacks writes what `encode` makes of undefined. */
export interface FieldCodec {
  /** Bytes from the field's offset that it reads (and writes). */
  bytes: 1 | 2;
  decode(r: readonly number[], offset: number): number;
  /** The byte the mouse holds for a value, where it is not the value itself. */
  onWire?(value: number): number;
  /** Nothing for a field that is only read. */
  encode?(value: unknown, p: number[], offset: number): void;
}

const at = (r: readonly number[], i: number) => r[i] ?? 0;

/** One byte as it stands. */
const byte: FieldCodec = {
  bytes: 1,
  decode: (r, o) => at(r, o),
  encode: (v, p, o) => (p[o] = num(v)),
};
/** One byte carrying the value + 1; a missing value goes out as 0. */
const plusOne: FieldCodec = {
  bytes: 1,
  decode: (r, o) => at(r, o) - 1,
  onWire: (v) => v + 1,
  encode: (v, p, o) => (p[o] = isNum(v) ? v + 1 : 0),
};
/** 16 bits, low byte first. */
const le16: FieldCodec = {
  bytes: 2,
  decode: (r, o) => fromLE16([at(r, o), at(r, o + 1)]),
  encode: (v, p, o) => {
    [p[o], p[o + 1]] = toLE16(num(v));
  },
};
/** The high nibble of a byte shared with another field. */
const highNibble: FieldCodec = {
  bytes: 1,
  decode: (r, o) => (at(r, o) >> 4) & 0x0f,
  encode: (v, p, o) => (p[o] = p[o] | (num(v) * 16)),
};
/** The low nibble of a byte shared with another field. */
const lowNibble: FieldCodec = {
  bytes: 1,
  decode: (r, o) => at(r, o) & 0x0f,
  encode: (v, p, o) => (p[o] = p[o] | num(v)),
};
/** Read from the byte, never written (the byte belongs to another field). */
const readOnly: FieldCodec = { bytes: 1, decode: byte.decode };

/**
 * The values the mouse takes in a field: whole numbers from `min` to `max`
 * (in steps of `step` from `min`), or for a set of flags any combination of
 * the bits of `bits`. The active stage's range ends below the record's stage count.
 */
export type FieldValues =
  | { kind: "range"; min: number; max: number; step?: number }
  | { kind: "bits"; bits: number }
  | { kind: "stage" };

interface FieldEntry {
  field: string;
  /** What the mouse's messages call it. */
  name: string;
  /** Position in the report data (after the report id). */
  offset: number;
  codec: FieldCodec;
  /** What the mouse takes here; the pages offer these values and nothing else is sent. */
  takes: FieldValues;
}

const range = (min: number, max: number, step?: number): FieldValues => ({ kind: "range", min, max, ...(step ? { step } : {}) });
const BYTE_VALUES = range(0, 0xff);
const { min: DPI_MIN, max: DPI_MAX, dpi_step: DPI_STEP } = mouse_info_q5.dpiConfig;
/** The record holds six stages; a mouse uses from one to all of them. */
const STAGE_COUNT = range(1, 6);

/**
 * The settings record: reading takes byte R[offset], writing puts P[offset]
 * at the same place, both by this list; the record's type is made from it.
 * Bytes 25-47 and 55-63 carry nothing.
 */
const FIELD_LIST = [
  { field: "lighting_effect", name: "lighting effect", offset: 9, codec: byte, takes: range(0, 9) },
  { field: "report_rate", name: "polling-rate byte", offset: 10, codec: plusOne, takes: range(0, 3) },
  { field: "dpi_count", name: "stage count", offset: 11, codec: byte, takes: STAGE_COUNT },
  { field: "dpi_flag", name: "stage count", offset: 11, codec: readOnly, takes: STAGE_COUNT },
  { field: "dpi_index", name: "active-stage byte", offset: 12, codec: plusOne, takes: { kind: "stage" } },
  ...DPI_VALUE_FIELDS.map((field, k) => ({
    field,
    name: `stage ${k + 1} value`,
    offset: 13 + 2 * k,
    codec: le16,
    takes: range(DPI_MIN, DPI_MAX, DPI_STEP),
  })),
  { field: "scroll_flag", name: "scroll direction", offset: 48, codec: byte, takes: range(0, 1) },
  { field: "lod_value", name: "lift-off distance", offset: 49, codec: byte, takes: range(1, 2) },
  // 0x01 line correction, 0x10 ripple control, 0x20 motion sync
  { field: "sensor_flag", name: "sensor flags", offset: 50, codec: byte, takes: { kind: "bits", bits: 0x31 } },
  { field: "key_respond", name: "key response", offset: 51, codec: byte, takes: BYTE_VALUES },
  { field: "sleep_light", name: "sleep light", offset: 52, codec: byte, takes: BYTE_VALUES },
  { field: "highspeed_mode", name: "high-speed mode", offset: 53, codec: byte, takes: BYTE_VALUES },
  { field: "wakeup_flag", name: "wake-up flag", offset: 54, codec: highNibble, takes: range(0, 1) },
  { field: "move_light_flag", name: "movement light", offset: 54, codec: lowNibble, takes: range(0, 0x0f) },
] as const satisfies readonly FieldEntry[];

/** The settings record, decoded: a number per field of the list. */
export type MouseConfig = { [K in (typeof FIELD_LIST)[number]["field"]]?: number };

export interface ConfigField extends FieldEntry {
  field: keyof MouseConfig;
}

export const CONFIG_FIELDS: readonly ConfigField[] = FIELD_LIST;

const FIELD_VALUES = new Map(CONFIG_FIELDS.map(({ field, takes }) => [field, takes]));

/**
 * What the mouse takes in `field` of `record`: the active stage's range ends
 * below the record's stage count (all six stages when that count is not one
 * the mouse takes). Nothing for a field the record does not have.
 */
export function valuesTaken(field: keyof MouseConfig, record: Partial<MouseConfig> = {}): Exclude<FieldValues, { kind: "stage" }> | undefined {
  const takes = FIELD_VALUES.get(field);
  if (takes?.kind !== "stage") return takes;
  const count = record.dpi_count;
  const stages = takesValue("dpi_count", count) ? (count as number) : DPI_VALUE_FIELDS.length;
  return { kind: "range", min: 0, max: stages - 1 };
}

/** Whether the mouse takes `value` in `field` of `record` (the active stage is judged by the record's stage count). */
export function takesValue(field: keyof MouseConfig, value: unknown, record: Partial<MouseConfig> = {}): boolean {
  const takes = valuesTaken(field, record);
  if (!takes || typeof value !== "number" || !Number.isInteger(value)) return false;
  switch (takes.kind) {
    case "range":
      return value >= takes.min && value <= takes.max && (value - takes.min) % (takes.step ?? 1) === 0;
    case "bits":
      return value >= 0 && (value & ~takes.bits) === 0;
  }
}

/** Every value the mouse takes in a field with a range of its own (the pages' choices), in order. */
export function fieldValues(field: keyof MouseConfig): number[] {
  const takes = FIELD_VALUES.get(field);
  if (takes?.kind !== "range") throw new RangeError(`${field} has no range of its own`);
  const step = takes.step ?? 1;
  const out: number[] = [];
  for (let v = takes.min; v <= takes.max; v += step) out.push(v);
  return out;
}

/** The fields of `record` that the mouse would not take, in the record's field order. */
export function fieldsNotTaken(record: Partial<MouseConfig>): Array<keyof MouseConfig> {
  return CONFIG_FIELDS.filter(({ field }) => field in record && !takesValue(field, record[field], record)).map(({ field }) => field);
}

/**
 * `record` with every field the mouse would not take replaced by the first of
 * `fallbacks` whose value it takes there (a field none of them has goes). The
 * stage count comes before the active stage, which is judged by it.
 */
export function withValuesTaken(record: MouseConfig, ...fallbacks: ReadonlyArray<Partial<MouseConfig> | undefined>): MouseConfig {
  if (fieldsNotTaken(record).length === 0) return record;
  const out: MouseConfig = { ...record };
  for (const { field } of CONFIG_FIELDS) {
    if (!(field in out) || takesValue(field, out[field], out)) continue;
    const from = fallbacks.find((f) => f !== undefined && takesValue(field, f[field], out));
    if (from) out[field] = from[field];
    else delete out[field];
  }
  return out;
}

/** Decodes the settings record from a reply R (report data). */
export function decodeMouseConfig(r: readonly number[]): MouseConfig {
  const config: MouseConfig = {};
  for (const { field, offset, codec } of CONFIG_FIELDS) config[field] = codec.decode(r, offset);
  return config;
}

/**
 * Writes the record into the request data P (P[9..54]); fields the record lacks
 * go out as 0, the "+ 1" fields included.
 */
export function encodeMouseConfig(config: Partial<MouseConfig>, p: number[]): void {
  for (let i = CONFIG_FIRST_BYTE; i <= CONFIG_LAST_BYTE; i++) p[i] = 0;
  for (const { field, offset, codec } of CONFIG_FIELDS) codec.encode?.(config[field], p, offset);
}

/** One button's action on the device. */
export interface KeySlot {
  type: number;
  code1: number;
  code2: number;
  code3: number;
}

export const KeySlotType = {
  KEYBOARD: 0x10,
  MOUSE_BUTTON: 0x20,
  MOUSE_FUNCTION: 0x21,
  CONSUMER: 0x30,
  MACRO: 0x70,
  DPI_FUNCTION: 0xf0,
} as const;

/** The play modes the mouse knows (code3 of a macro slot). */
export const MACRO_PLAY_MODES: readonly number[] = [
  MacroType.CyclicRepetition,
  MacroType.CycleWhileHolding,
  MacroType.LoopUntilOtherKey,
  MacroType.LoopUntilSameKey,
];

/**
 * The play-mode byte (code3) a button bound to a macro of this type carries:
 * the type, where the mouse knows it as a play mode. A file may give a macro
 * any number; the mouse refuses or misreads a mode it does not know, so such a
 * macro plays as the plain mode, its count of times per press.
 */
export function playModeByte(type: unknown): number {
  return typeof type === "number" && MACRO_PLAY_MODES.includes(type) ? type : MacroType.CyclicRepetition;
}

const MOUSE_BUTTON_BITS: readonly number[] = [0x00, 0x01, 0x02, 0x04, 0x08, 0x10];
const isByte = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v >= 0 && v <= 0xff;

/**
 * Whether the mouse takes `slot` for button `index` (0 left … 4 forward): the
 * left button keeps its factory action; every other button one of the actions
 * of the key table, with codes of that action (or no action, 0x00 or 0xFF).
 */
export function takesKeySlot(index: number, slot: Partial<KeySlot>): boolean {
  const { type, code1, code2, code3 } = slot;
  if (!isByte(type) || !isByte(code1) || !isByte(code2) || !isByte(code3)) return false;
  if (index === 0) {
    const left = DEFAULT_BUTTON_SLOTS[0];
    return type === left.type && code1 === left.code1 && code2 === left.code2 && code3 === left.code3;
  }
  switch (type) {
    case 0x00:
    case 0xff:
      return true;
    case KeySlotType.KEYBOARD:
      return code3 === 0 && (code1 !== 0 || code2 !== 0);
    case KeySlotType.MOUSE_BUTTON:
      return MOUSE_BUTTON_BITS.includes(code1) && code2 === 0 && code3 === 0;
    case KeySlotType.MOUSE_FUNCTION:
      return code3 === 0 && ((code1 === 0x38 && (code2 === 0x01 || code2 === 0xff)) || (code1 === 0x55 && code2 === 0));
    case KeySlotType.CONSUMER:
      return code3 === 0;
    case KeySlotType.MACRO:
      return code1 < MACRO_SLOTS && MACRO_PLAY_MODES.includes(code3);
    case KeySlotType.DPI_FUNCTION:
      return code1 === 0x01 && code2 >= 1 && code2 <= 3 && code3 === 0;
    default:
      return false;
  }
}

/** A slot read back as 0x00 or 0xFF holds no action: the button keeps the model's default. */
export function holdsAction(slot: Pick<KeySlot, "type">): boolean {
  return slot.type !== 0x00 && slot.type !== 0xff;
}

export const KEY_TABLE_SLOTS = 10;
/** Macros a key slot can name (code1 of a macro slot is below it). */
export const MACRO_SLOTS = 32;
export const KEY_TABLE_OFFSET = 8;

/** The five user buttons' factory slots, left, right, middle, back, forward: the model's factory keys. */
export const DEFAULT_BUTTON_SLOTS: readonly KeySlot[] = Object.freeze(
  mouse_info_q5.DefaultProfile.mouseKeys.map(({ type, code1, code2, code3 }) => Object.freeze({ type, code1, code2, code3 })),
);

/** Slots 5-9, written unchanged with every key table. */
export const FIXED_SLOTS: readonly KeySlot[] = [
  { type: 0x21, code1: 0x55, code2: 0x00, code3: 0 },
  { type: 0x21, code1: 0x38, code2: 0x01, code3: 0 },
  { type: 0x21, code1: 0x38, code2: 0xff, code3: 0 },
  { type: 0x21, code1: 0xaa, code2: 0x00, code3: 0 },
  { type: 0x21, code1: 0x61, code2: 0x00, code3: 0 },
];

/** Writes slots 0-4 from `buttons` (array order) and the fixed slots 5-9 into P. */
export function encodeKeyTable(buttons: readonly Partial<KeySlot>[], p: number[]): void {
  for (let i = 0; i < 5; i++) {
    const b = buttons[i];
    const at = KEY_TABLE_OFFSET + 4 * i;
    p[at] = num(b?.type);
    p[at + 1] = num(b?.code1);
    p[at + 2] = num(b?.code2);
    p[at + 3] = num(b?.code3);
  }
  FIXED_SLOTS.forEach((s, k) => {
    const at = KEY_TABLE_OFFSET + 4 * (5 + k);
    p[at] = s.type;
    p[at + 1] = s.code1;
    p[at + 2] = s.code2;
    p[at + 3] = s.code3;
  });
}

/** Reads slot i of a key-table reply. */
export function decodeKeySlot(r: readonly number[], i: number): KeySlot {
  const at = KEY_TABLE_OFFSET + 4 * i;
  return { type: r[at] ?? 0, code1: r[at + 1] ?? 0, code2: r[at + 2] ?? 0, code3: r[at + 3] ?? 0 };
}
