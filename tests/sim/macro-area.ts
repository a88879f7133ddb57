// The mouse's macro area: a 64-byte header of 32 little-endian offsets, the empty
// record at 64, then 4-byte records. Decodes an area into readable macros and says
// what is wrong with one that the host uploaded.
import { hex2, le16, toHex } from "./bytes";
import { decodeKeyTable, usageName } from "./keys";
import {
  EMPTY_RECORD,
  MACRO_AREA_SIZE,
  MACRO_EMPTY_RECORD_AT,
  MACRO_FIRST_RECORD_AT,
  MACRO_SLOTS,
} from "./protocol";

export type DecodedAction =
  | { kind: "key"; press: boolean; usage: number; code: string; modifier: boolean; delay: number }
  | { kind: "button"; press: boolean; bit: number; button: number | null; delay: number }
  | { kind: "pause"; delay: number }
  | { kind: "move"; x: number; y: number; delay: number }
  | { kind: "unknown"; record: number[] };

export interface MacroBinding {
  /** Button slot 0..4 (left, right, middle, back, forward). */
  button: number;
  /** Repeat count as stored in the slot (0 for a fire-key binding). */
  repeat: number;
  /** Play mode as stored in the slot. */
  macroType: number;
}

export interface DecodedMacro {
  /** Position in the macro list (header slot). */
  position: number;
  /** The header's offset for this position. */
  offset: number;
  /** Raw 4-byte records, in order (none for a macro at the empty record). */
  records: number[][];
  actions: DecodedAction[];
  /** One readable line per action, e.g. "keydown ControlLeft 20ms", "move {x:-3,y:15} 10ms". */
  text: string[];
  /** Buttons of the key table that play this macro, with their repeat count and play mode. */
  bindings: MacroBinding[];
}

/** Browser mouse-button number of each button bit. */
const BUTTON_NUMBER: Record<number, number> = { 0x01: 0, 0x04: 1, 0x02: 2, 0x08: 3, 0x10: 4 };

function isMoveRecord(r: ArrayLike<number>): boolean {
  return (r[2] & 0x7f) === 0x46;
}

function isLastRecord(r: ArrayLike<number>): boolean {
  return (r[2] & 0x80) !== 0;
}

export function decodeRecord(r: ArrayLike<number>): DecodedAction {
  if (isMoveRecord(r)) {
    const delay = r[0] | ((r[1] & 0x3f) << 8);
    const dx = r[3] >> 4;
    const dy = r[3] & 0x0f;
    return { kind: "move", x: r[1] & 0x40 ? -dx : dx, y: r[1] & 0x80 ? -dy : dy, delay };
  }
  const delay = le16(r, 0);
  const kind = r[2] & 0x3f;
  const press = (r[2] & 0x40) !== 0;
  const code = r[3];
  if (kind === 1) {
    const bit = Math.log2(code);
    if (!Number.isInteger(bit)) return { kind: "unknown", record: Array.from(r) };
    const usage = 0xe0 + bit;
    return { kind: "key", press, usage, code: usageName(usage), modifier: true, delay };
  }
  if (kind === 2) {
    if (code === 0 && !press) return { kind: "pause", delay };
    return { kind: "key", press, usage: code, code: usageName(code), modifier: false, delay };
  }
  if (kind === 3) return { kind: "button", press, bit: code, button: BUTTON_NUMBER[code] ?? null, delay };
  return { kind: "unknown", record: Array.from(r) };
}

export function actionText(a: DecodedAction): string {
  switch (a.kind) {
    case "key":
      return `${a.press ? "keydown" : "keyup"} ${a.code} ${a.delay}ms`;
    case "button":
      return `${a.press ? "mousedown" : "mouseup"} ${a.button ?? "bit 0x" + hex2(a.bit)} ${a.delay}ms`;
    case "pause":
      return `pause ${a.delay}ms`;
    case "move":
      return `move {x:${a.x},y:${a.y}} ${a.delay}ms`;
    default:
      return `unknown ${toHex(a.record)}`;
  }
}

/** The header's 32 offsets. */
export function macroHeader(area: ArrayLike<number>): number[] {
  return Array.from({ length: MACRO_SLOTS }, (_, i) => le16(area, 2 * i));
}

/** The records of the macro at `offset`, up to and including its last record. */
function recordRun(area: ArrayLike<number>, offset: number, limit: number): { records: number[][]; ended: boolean } {
  const records: number[][] = [];
  for (let at = offset; at + 4 <= limit; at += 4) {
    const r = [area[at], area[at + 1], area[at + 2], area[at + 3]];
    records.push(r);
    if (isLastRecord(r)) return { records, ended: true };
  }
  return { records, ended: false };
}

/**
 * The macros of an area, one per used header slot, in position order. Names, play mode
 * and repeat count are not kept in the area; pass the key table (40 bytes) to see which
 * buttons play each macro and how.
 */
export function decodeMacroArea(area: ArrayLike<number>, keyTable?: ArrayLike<number>): DecodedMacro[] {
  const slots = keyTable ? decodeKeyTable(keyTable).slice(0, 5) : [];
  const out: DecodedMacro[] = [];
  macroHeader(area).forEach((offset, position) => {
    if (offset === 0) return;
    const records = offset === MACRO_EMPTY_RECORD_AT ? [] : recordRun(area, offset, Math.min(area.length, MACRO_AREA_SIZE)).records;
    const actions = records.map(decodeRecord);
    const bindings = slots
      .filter((s) => s.type === 0x70 && s.code1 === position)
      .map((s) => ({ button: s.slot, repeat: s.code2, macroType: s.code3 }));
    out.push({ position, offset, records, actions, text: actions.map(actionText), bindings });
  });
  return out;
}

/** Where the records of the area end, going by its header (68 for an area without records). */
export function macroAreaEnd(area: ArrayLike<number>): number {
  let end = MACRO_FIRST_RECORD_AT;
  for (const offset of macroHeader(area)) {
    if (offset < MACRO_FIRST_RECORD_AT) continue;
    const run = recordRun(area, offset, Math.min(area.length, MACRO_AREA_SIZE));
    end = Math.max(end, offset + 4 * run.records.length);
  }
  return end;
}

/**
 * What is wrong with an area that the host uploaded (`length` bytes from offset 0 were
 * written in this upload): offsets that point nowhere, gaps in the list, macros that do
 * not follow each other, records the mouse cannot play, bytes left over or missing.
 */
export function macroAreaProblems(area: ArrayLike<number>, length: number): string[] {
  const out: string[] = [];
  if (length < MACRO_FIRST_RECORD_AT) {
    out.push(`upload of ${length} bytes is shorter than the header and the empty record (68 bytes)`);
    return out;
  }
  const header = macroHeader(area);
  const empty = [0, 1, 2, 3].map((i) => area[MACRO_EMPTY_RECORD_AT + i]);
  if (empty.some((b, i) => b !== EMPTY_RECORD[i])) out.push(`bytes 64..67 are ${toHex(empty)}, not the empty record 00 00 80 00`);
  let expected = MACRO_FIRST_RECORD_AT;
  let seenFree = -1;
  header.forEach((offset, i) => {
    if (offset === 0) {
      if (seenFree < 0) seenFree = i;
      return;
    }
    if (seenFree >= 0) out.push(`position ${i} holds a macro after the free position ${seenFree}`);
    if (offset === MACRO_EMPTY_RECORD_AT) return;
    if (offset < MACRO_FIRST_RECORD_AT || (offset - MACRO_FIRST_RECORD_AT) % 4 !== 0) {
      out.push(`position ${i}: offset ${offset} is not 64 or a record boundary from 68`);
      return;
    }
    if (offset >= length) {
      out.push(`position ${i}: offset ${offset} lies beyond the ${length} bytes uploaded`);
      return;
    }
    if (offset !== expected) out.push(`position ${i}: records start at ${offset}, expected ${expected} (right after the macros before it)`);
    const run = recordRun(area, offset, length);
    if (!run.ended) out.push(`position ${i}: records from ${offset} run past the uploaded ${length} bytes without a last record`);
    run.records.forEach((r, k) => {
      const at = offset + 4 * k;
      const problem = recordProblem(r);
      if (problem) out.push(`position ${i}, record at ${at} (${toHex(r)}): ${problem}`);
    });
    expected = Math.max(expected, offset + 4 * run.records.length);
  });
  if (length !== expected) out.push(`upload of ${length} bytes, but the records end at ${expected}`);
  if (length > MACRO_AREA_SIZE) out.push(`upload of ${length} bytes exceeds the ${MACRO_AREA_SIZE}-byte area`);
  return out;
}

function recordProblem(r: number[]): string | null {
  if (isMoveRecord(r)) {
    const delay = r[0] | ((r[1] & 0x3f) << 8);
    return delay === 0 ? "move without delay" : null;
  }
  const kind = r[2] & 0x3f;
  const press = (r[2] & 0x40) !== 0;
  if (le16(r, 0) === 0) return "event record with a delay of 0 (the mouse needs at least 1 ms)";
  if (kind === 1 && !Number.isInteger(Math.log2(r[3]))) return `modifier record with code 0x${hex2(r[3])} (not one modifier bit)`;
  if (kind === 3 && !(r[3] in BUTTON_NUMBER)) return `button record with code 0x${hex2(r[3])} (not one button bit)`;
  if (kind === 2 && press && r[3] === 0) return null; // a key without usage plays nothing; allowed
  if (kind < 1 || kind > 3) return `record kind ${kind} is not 1, 2 or 3`;
  return null;
}

/** A readable dump of every used position: "0: keydown ControlLeft 20ms | ...". */
export function describeMacroArea(area: ArrayLike<number>, keyTable?: ArrayLike<number>): string[] {
  return decodeMacroArea(area, keyTable).map((m) => `${m.position}: ${m.text.join(" | ") || "(no steps)"}`);
}
