// The mouse's configuration commands as data: one row per request form (the
// command byte, the fixed bytes after it, the data length on the wire, the
// bytes its payload fills, how the reply is taken and where the reply's values
// sit), and one row per report the mouse sends on its own. The protocol builds
// every request and reads every reply by these rows, and the simulated mouse
// checks requests and lays out its replies by the same ones. A new command is a
// new row plus the method that fills its payload.
import { bytesToChars } from "./bytes";
import { CONFIG_FIELDS, CONFIG_FIRST_BYTE, CONFIG_LAST_BYTE, FIXED_SLOTS, KEY_TABLE_OFFSET, KEY_TABLE_SLOTS } from "./mouseConfig";

/** P[0] of every request. */
export const REQUEST_MARK = 0x55;
/** R[0] of every reply and of the reports the mouse sends on its own. */
export const REPLY_MARK = 0xaa;

/** A value at a fixed place of a report (positions are report data, after the report id). */
export interface Field<T> {
  readonly at: number;
  /** Bytes it takes; Infinity for "to the end of the report". */
  readonly length: number;
  read(r: readonly number[]): T;
}

const at = (r: readonly number[], i: number) => r[i] ?? 0;

/** One byte as it stands. */
export const byteAt = (i: number): Field<number> => ({ at: i, length: 1, read: (r) => at(r, i) });
/** One byte carrying the value + 1. */
export const plusOneAt = (i: number): Field<number> => ({ at: i, length: 1, read: (r) => at(r, i) - 1 });
/** Bytes as characters, each byte one character (NUL included). */
export const charsAt = (i: number, length = Infinity): Field<string> => ({
  at: i,
  length,
  read: (r) => bytesToChars(r.slice(i, i + length)).join(""),
});
/** Bytes as they stand. */
export const bytesAt = (i: number, length: number): Field<number[]> => ({
  at: i,
  length,
  read: (r) => Array.from({ length }, (_, k) => at(r, i + k)),
});
/** A version of one digit per byte, "1.0.2": each byte an ASCII digit, anything else reads "0". */
export const digitsAt = (i: number, length: number): Field<string> => ({
  at: i,
  length,
  read: (r) =>
    Array.from({ length }, (_, k) => {
      const b = at(r, i + k);
      return b >= 0x30 && b <= 0x39 ? String.fromCharCode(b) : "0";
    }).join("."),
});

export type Fields = Readonly<Record<string, Field<unknown>>>;

/** The values of a row's fields, read from a report. */
export type FieldValues<F extends Fields> = { -readonly [K in keyof F]: F[K] extends Field<infer T> ? T : never };

export function readFields<F extends Fields>(fields: F, r: readonly number[]): FieldValues<F> {
  const out: Record<string, unknown> = {};
  for (const [name, field] of Object.entries(fields)) out[name] = field.read(r);
  return out as FieldValues<F>;
}

/** Puts `bytes` where `field` sits in `r` (as far as the field and the report reach); the mouse's side of a field. */
export function place(field: Field<unknown>, r: number[], bytes: readonly number[]): void {
  const end = Math.min(field.at + Math.min(field.length, bytes.length), r.length);
  for (let i = field.at; i < end; i++) r[i] = bytes[i - field.at] & 0xff;
}

/**
 * The event a report raises at the dispatcher: who gets it, the first listener
 * of its name or all of them. A command answered through its report also
 * serves the one-shot listeners of `${name}_temp`, which its request sets.
 */
export interface ReportEvent {
  readonly name: string;
  readonly which: "first" | "all";
}

export type ReplyKind =
  /** A write: the exchange waits for the mouse's echo, which is not examined. */
  | { kind: "none" }
  /** The echo (R[0] 0xAA, R[1] the command) is the answer, when `accept` takes it too. */
  | { kind: "echo"; accept?: (reply: readonly number[]) => boolean }
  /** The answer is the row's event, raised by the report dispatcher. */
  | { kind: "event" };

export interface CommandRow {
  /** What the command does, in messages. */
  readonly name: string;
  /** P[1]. */
  readonly command: number;
  /** P[2] onward: bytes the mouse expects as they stand. */
  readonly head: readonly number[];
  /** Further bytes the mouse expects as they stand, by P position. */
  readonly fixed?: Readonly<Record<number, number>>;
  /** Data bytes sent behind report id 0. */
  readonly length: 63 | 64;
  /** Where the request's content goes; every byte that is neither head, fixed nor payload is 0. */
  readonly payload?: Fields;
  readonly reply: ReplyKind;
  /** Where the values of the reply (and of the row's event) sit. */
  readonly fields?: Fields;
  /** The event the command's reports raise, whoever asked for them. */
  readonly event?: ReportEvent;
}

/** A report the mouse sends on its own. */
export interface ReportRow {
  /** R[0] and R[1]. */
  readonly head: readonly [number, number];
  readonly event: ReportEvent;
  readonly fields: Fields;
  /** Whether this report raises the event; every report with the head when missing. */
  readonly raises?: (r: readonly number[]) => boolean;
}

const none = { kind: "none" } as const;
const echo = { kind: "echo" } as const;
const answeredByEvent = { kind: "event" } as const;

function fixedSlotBytes(): Record<number, number> {
  const out: Record<number, number> = {};
  FIXED_SLOTS.forEach((s, k) => [s.type, s.code1, s.code2, s.code3].forEach((b, j) => (out[KEY_TABLE_OFFSET + 4 * (5 + k) + j] = b)));
  return out;
}

/** Slots 0-4 of a key-table write; slots 5-9 are fixed. */
const BUTTON_SLOTS = { buttons: bytesAt(KEY_TABLE_OFFSET, 4 * 5) };

/** Every byte the settings record writes, field by field. */
const SETTINGS_PAYLOAD: Fields = Object.fromEntries(
  CONFIG_FIELDS.filter(({ codec }) => codec.encode).map(({ field, offset, codec }) => [field, bytesAt(offset, codec.bytes)]),
);

const DEVICE_ID_KNOWN = byteAt(8);

export const COMMANDS = {
  version: {
    name: "version",
    command: 0x03,
    head: [],
    length: 64,
    reply: answeredByEvent,
    event: { name: "version", which: "all" },
    fields: { version: digitsAt(23, 3) },
  },
  dongleVersion: {
    name: "receiver version",
    command: 0x04,
    head: [],
    length: 64,
    reply: answeredByEvent,
    event: { name: "dongle_version", which: "all" },
    fields: { dongleVersion: charsAt(2) },
  },
  getKeys: {
    name: "read key table",
    command: 0x08,
    head: [0xa5, 0x0b, 0x2c],
    length: 64,
    reply: echo,
    fields: { keys: bytesAt(KEY_TABLE_OFFSET, 4 * KEY_TABLE_SLOTS) },
  },
  setKeys: {
    name: "write key table",
    command: 0x09,
    head: [0xa5, 0x22, 0x2c, 0x00, 0x00, 0x00],
    fixed: fixedSlotBytes(),
    length: 64,
    payload: BUTTON_SLOTS,
    reply: none,
  },
  resetKeys: {
    name: "reset key table",
    command: 0x09,
    head: [0xa5, 0x22, 0x20, 0x00, 0x00, 0x00],
    fixed: fixedSlotBytes(),
    length: 64,
    payload: BUTTON_SLOTS,
    reply: none,
  },
  /**
   * A chunk of 56 data bytes fills the report; a shorter last chunk goes out
   * with 63 data bytes. Its echo repeats it (the upload checks it, see `echoes`).
   */
  macroChunk: { name: "macro chunk", command: 0x0d, head: [0x00], length: 64, reply: echo },
  getConfig: {
    name: "read settings",
    command: 0x0e,
    head: [0xa5, 0x0b, 0x2e],
    length: 64,
    reply: echo,
    fields: { record: bytesAt(CONFIG_FIRST_BYTE, CONFIG_LAST_BYTE - CONFIG_FIRST_BYTE + 1) },
  },
  setConfig: {
    name: "write settings",
    command: 0x0f,
    head: [0xae, 0x0a, 0x2f, 0x01, 0x01, 0x01, 0x00],
    length: 64,
    payload: SETTINGS_PAYLOAD,
    reply: none,
  },
  macroCommit: { name: "macro commit", command: 0x10, head: [0xa5, 0x22, 0x00, 0x00, 0x00, 0x05], length: 63, reply: echo },
  setLight: { name: "lighting", command: 0x21, head: [0x01, 0x00, 0x03], length: 64, payload: { effect: byteAt(10) }, reply: none },
  battery: {
    name: "battery",
    command: 0x30,
    head: [0xa5, 0x0b, 0x2e],
    length: 64,
    reply: answeredByEvent,
    event: { name: "battery", which: "first" },
    fields: { battery: byteAt(8), charge_flag: byteAt(9) },
  },
  deviceId: {
    name: "device id",
    command: 0x52,
    head: [0x01],
    length: 64,
    // R[8] 0: the receiver answers for a mouse it cannot reach and knows no id.
    reply: { kind: "echo", accept: (r) => DEVICE_ID_KNOWN.read(r) !== 0 },
    fields: { known: DEVICE_ID_KNOWN, id: charsAt(9, 14), idBytes: bytesAt(9, 24) },
  },
  online: {
    name: "online state",
    command: 0xed,
    head: [],
    length: 64,
    reply: echo,
    event: { name: "mouse_status", which: "first" },
    fields: { mouse_status: byteAt(8) },
  },
} as const satisfies Record<string, CommandRow>;

export const REPORTS = {
  /** The mouse's DPI stage or polling rate changed on the mouse. */
  statu: {
    head: [REPLY_MARK, 0xfa],
    event: { name: "statu", which: "first" },
    fields: { dpi: plusOneAt(9), reportRate: plusOneAt(10) },
    raises: (r) => r[8] !== 0xd0,
  },
  /** The receiver has paired with the mouse. */
  match: { head: [0x13, 0xe2], event: { name: "match", which: "first" }, fields: {} },
} as const satisfies Record<string, ReportRow>;

export type CommandName = keyof typeof COMMANDS;

type Row = (typeof COMMANDS)[CommandName] | (typeof REPORTS)[keyof typeof REPORTS];
type EventRow = Extract<Row, { event: ReportEvent; fields: Fields }>;
type AnsweredRow = Extract<EventRow, { reply: { kind: "event" } }>;

/** The events that answer a request of their command. */
export type AnsweredEventName = AnsweredRow["event"]["name"];

type Flat<T> = { [K in keyof T]: T[K] };

/** Every event a report raises, with its record: the row's fields. */
export type ReportEventMap = Flat<
  { [R in EventRow as R["event"]["name"]]: FieldValues<R["fields"]> } & {
    [R in AnsweredRow as `${R["event"]["name"]}_temp`]: FieldValues<R["fields"]>;
  }
>;

/** The one-shot listener name that a request answered by `event` waits on. */
export function answerEvent<N extends string>(event: { name: N }): `${N}_temp` {
  return `${event.name}_temp`;
}

/**
 * The request of a row (report id 0 first): P[0] 0x55, P[1] the command, the
 * row's fixed bytes, then whatever `fill` puts into P (indexes are P
 * positions); every other byte is 0. `length` overrides the row's data length.
 */
export function request(row: CommandRow, fill?: (p: number[]) => void, length: 63 | 64 = row.length): number[] {
  const p = new Array<number>(length).fill(0);
  p[0] = REQUEST_MARK;
  p[1] = row.command;
  row.head.forEach((b, i) => (p[2 + i] = b));
  for (const [i, b] of Object.entries(row.fixed ?? {})) p[Number(i)] = b;
  fill?.(p);
  return [0, ...p];
}

/** True when `reply` answers a request of `row`: its echo, and what the row's check asks beyond it. */
export function answers(row: CommandRow, reply: readonly number[]): boolean {
  if (row.reply.kind !== "echo") return false;
  if (reply[0] !== REPLY_MARK || reply[1] !== row.command) return false;
  return row.reply.accept ? row.reply.accept(reply) : true;
}
