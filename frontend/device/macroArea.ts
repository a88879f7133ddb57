// The mouse's macro area: a header of 32 offsets, the empty record, then the
// 4-byte records of every macro, written in chunks of 56 bytes and committed.
import { highByte, lowByte, toLE16 } from "./bytes";
import { COMMANDS, request } from "./commands";
import { webCodeToHid } from "./keyNames";
import { MACRO_SLOTS } from "./mouseConfig";

/** One step of a macro, as the macro store keeps it. */
export interface MacroStep {
  type: number;
  action?: string;
  /** A button step's number may be kept as a number as well as a digit text. */
  webCode?: string | number;
  delay?: number;
}

export interface MacroSource {
  name?: string;
  actions?: readonly MacroStep[];
}

export { MACRO_SLOTS };
export const MACRO_HEADER_BYTES = 64;
export const MACRO_RECORD_BYTES = 4;
export const MACRO_FIRST_RECORD = MACRO_HEADER_BYTES + MACRO_RECORD_BYTES; // 68
export const MACRO_BANK_BYTES = 2048;
export const MACRO_MAX_RECORDS = (MACRO_BANK_BYTES - MACRO_FIRST_RECORD) / MACRO_RECORD_BYTES; // 495
export const MACRO_CHUNK_BYTES = 56;
/** Delay steps merge into the record before them only up to this total. */
export const MACRO_MERGE_LIMIT_MS = 16000;
export const EVENT_DELAY_MAX_MS = 0xffff;
export const MOVE_DELAY_MAX_MS = 0x3fff;
export const MOVE_DISTANCE_MAX = 15;
export const DEFAULT_STEP_DELAY_MS = 10;
/** An event or pause record never carries a delay of 0. */
export const ZERO_DELAY_STANDIN_MS = 2;

export const EMPTY_RECORD: readonly number[] = [0x00, 0x00, 0x80, 0x00];

export const RecordKind = { MODIFIER: 1, KEY_OR_PAUSE: 2, MOUSE_BUTTON: 3 } as const;
export const FLAG_PRESS = 0x40;
export const FLAG_LAST = 0x80;
export const MOVE_FLAGS = 0x46;

export const StepType = { KEY: 1, DELAY: 2, MOUSE_BUTTON: 3, MOUSE_MOVE: 6 } as const;

/** Browser mouse button number → the mouse's button bit. */
const BUTTON_BITS: Readonly<Record<string, number>> = { "0": 0x01, "1": 0x04, "2": 0x02, "3": 0x08, "4": 0x10 };

export function buttonBit(webCode: string | number | undefined): number {
  const key = webCode === undefined ? "" : String(webCode);
  return Object.prototype.hasOwnProperty.call(BUTTON_BITS, key) ? BUTTON_BITS[key] : 0x01;
}

const textOf = (webCode: string | number | undefined): string | undefined => (typeof webCode === "string" ? webCode : undefined);

/** The actions each kind of step takes; a step of any other kind adds nothing to the area. */
const STEP_ACTIONS: Readonly<Record<number, readonly (string | undefined)[]>> = {
  [StepType.KEY]: ["keydown", "keyup"],
  [StepType.MOUSE_BUTTON]: ["mousedown", "mouseup"],
  [StepType.DELAY]: ["", "time", undefined],
  [StepType.MOUSE_MOVE]: ["move", undefined],
};

/**
 * What is wrong with a step for the mouse, or null: key steps take key
 * actions and a key code text, button steps button actions and a button
 * number (text or number), delay and move steps their own action; a delay,
 * when given, is a number.
 * The action decides a record's kind, so a key step with a button action
 * would be written as a button record.
 */
export function stepProblem(step: MacroStep): string | null {
  const actions = STEP_ACTIONS[step.type];
  if (!actions) return null;
  if (!actions.includes(step.action)) return `a step of type ${step.type} with the action ${JSON.stringify(step.action)}`;
  if (step.delay !== undefined && !(typeof step.delay === "number" && Number.isFinite(step.delay))) return "a step whose delay is not a number";
  switch (step.type) {
    case StepType.KEY:
    case StepType.MOUSE_MOVE:
      return step.webCode === undefined || typeof step.webCode === "string" ? null : `a step of type ${step.type} whose code is not a text`;
    case StepType.MOUSE_BUTTON:
      return step.webCode === undefined || typeof step.webCode === "string" || (typeof step.webCode === "number" && Number.isFinite(step.webCode))
        ? null
        : "a button step whose button is not a number";
    default:
      return null;
  }
}

export type MacroAreaProblem = "tooManyMacros" | "areaTooLarge" | "badStep";

/** The language-pack key of each problem's notice. */
export const MACRO_AREA_NOTICES: Readonly<Record<MacroAreaProblem, string>> = {
  tooManyMacros: "maxLimit",
  areaTooLarge: "macroMemoryFull",
  badStep: "macroStepInvalid",
};

/** Why a macro list cannot be written to the mouse; `noticeKey` is the language-pack key of the notice. */
export class MacroAreaError extends Error {
  readonly reason: MacroAreaProblem;
  readonly noticeKey: string;
  readonly macroCount: number;
  readonly areaBytes: number;

  constructor(reason: MacroAreaProblem, macroCount: number, areaBytes: number, detail = "") {
    super(
      reason === "tooManyMacros"
        ? `${macroCount} macros do not fit the mouse's ${MACRO_SLOTS} macro slots`
        : reason === "areaTooLarge"
          ? `the macros need ${areaBytes} bytes, the mouse's macro area holds ${MACRO_BANK_BYTES}`
          : `the mouse cannot play ${detail}`,
    );
    this.name = "MacroAreaError";
    this.reason = reason;
    this.noticeKey = MACRO_AREA_NOTICES[reason];
    this.macroCount = macroCount;
    this.areaBytes = areaBytes;
  }
}

type Draft =
  | { form: "event"; delay: number; kind: number; press: boolean; code: number }
  | { form: "move"; delay: number; x: number; y: number };

function finite(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

/** A delay that counts as given: a positive number; anything else takes the default. */
function positive(value: unknown): number | undefined {
  const v = finite(value);
  return v !== undefined && v > 0 ? v : undefined;
}

function clamp(value: number, max: number): number {
  return Math.min(max, Math.max(0, Math.trunc(value)));
}

function eventDraft(step: MacroStep, usage: number | undefined, code: number): Draft {
  const mouse = step.action === "mousedown" || step.action === "mouseup";
  let kind: number = RecordKind.KEY_OR_PAUSE;
  if (usage !== undefined && usage >= 0xe0) {
    kind = RecordKind.MODIFIER;
    code = 1 << (usage & 0x0f);
  } else if (mouse) kind = RecordKind.MOUSE_BUTTON;
  return {
    form: "event",
    delay: Math.max(0, finite(step.delay) ?? 0),
    kind,
    press: step.action === "keydown" || step.action === "mousedown",
    code,
  };
}

function drafts(steps: readonly MacroStep[]): Draft[] {
  const out: Draft[] = [];
  for (const step of steps) {
    switch (step.type) {
      case StepType.KEY: {
        const usage = webCodeToHid(textOf(step.webCode));
        out.push(eventDraft(step, usage, usage));
        break;
      }
      case StepType.MOUSE_BUTTON:
        out.push(eventDraft(step, undefined, buttonBit(step.webCode)));
        break;
      case StepType.DELAY: {
        const d = positive(step.delay) ?? DEFAULT_STEP_DELAY_MS;
        const last = out[out.length - 1];
        if (last && last.form === "event" && last.delay + d <= MACRO_MERGE_LIMIT_MS) last.delay += d;
        else out.push({ form: "event", delay: d, kind: RecordKind.KEY_OR_PAUSE, press: false, code: 0 });
        break;
      }
      case StepType.MOUSE_MOVE: {
        const move = parseMoveText(textOf(step.webCode)) ?? { signedX: 0, signedY: 0 };
        out.push({
          form: "move",
          delay: positive(step.delay) ?? DEFAULT_STEP_DELAY_MS,
          x: move.signedX,
          y: move.signedY,
        });
        break;
      }
      default:
        break;
    }
  }
  return out;
}

function encode(d: Draft, last: boolean): number[] {
  if (d.form === "move") {
    const delay = clamp(d.delay, MOVE_DELAY_MAX_MS);
    const dx = Math.min(Math.abs(d.x), MOVE_DISTANCE_MAX);
    const dy = Math.min(Math.abs(d.y), MOVE_DISTANCE_MAX);
    return [
      lowByte(delay),
      (highByte(delay) & 0x3f) | (d.x < 0 ? 0x40 : 0) | (d.y < 0 ? 0x80 : 0),
      MOVE_FLAGS | (last ? FLAG_LAST : 0),
      (dx << 4) | dy,
    ];
  }
  const delay = clamp(d.delay, EVENT_DELAY_MAX_MS) || ZERO_DELAY_STANDIN_MS;
  return [...toLE16(delay), d.kind | (d.press ? FLAG_PRESS : 0) | (last ? FLAG_LAST : 0), d.code & 0xff];
}

/** The 4-byte records of one macro, in step order; the final one carries the last-record bit. */
export function macroRecords(macro: MacroSource): number[][] {
  const list = drafts(macro.actions ?? []);
  return list.map((d, i) => encode(d, i === list.length - 1));
}

export interface MacroArea {
  /** The area's bytes from offset 0: header, empty record, records. */
  bytes: number[];
  /** Header offsets, one per macro position (32 entries). */
  offsets: number[];
  recordCount: number;
}

/** The area's size for a list, without building it. */
export function macroAreaSize(macros: readonly MacroSource[]): number {
  let records = 0;
  for (const m of macros) records += drafts(m.actions ?? []).length;
  return MACRO_FIRST_RECORD + MACRO_RECORD_BYTES * records;
}

/**
 * Null when the list fits the mouse and it can play every step, else the
 * reason it cannot; every upload is checked so before anything is sent.
 */
export function checkMacroArea(macros: readonly MacroSource[]): MacroAreaError | null {
  if (macros.length > MACRO_SLOTS) return new MacroAreaError("tooManyMacros", macros.length, macroAreaSize(macros));
  for (const [position, macro] of macros.entries()) {
    for (const step of macro.actions ?? []) {
      const problem = stepProblem(step);
      if (problem) return new MacroAreaError("badStep", macros.length, 0, `${problem} (macro ${position} ${JSON.stringify(macro.name ?? "")})`);
    }
  }
  const size = macroAreaSize(macros);
  if (size > MACRO_BANK_BYTES) return new MacroAreaError("areaTooLarge", macros.length, size);
  return null;
}

/** Builds the whole area; throws MacroAreaError when the list does not fit. */
export function buildMacroArea(macros: readonly MacroSource[]): MacroArea {
  const problem = checkMacroArea(macros);
  if (problem) throw problem;
  const offsets = new Array<number>(MACRO_SLOTS).fill(0);
  const records: number[] = [];
  macros.forEach((macro, i) => {
    const own = macroRecords(macro);
    offsets[i] = own.length > 0 ? MACRO_FIRST_RECORD + records.length : MACRO_HEADER_BYTES;
    for (const r of own) records.push(...r);
  });
  const header = offsets.flatMap((o) => toLE16(o));
  const bytes = [...header, ...EMPTY_RECORD, ...records];
  return { bytes, offsets, recordCount: records.length / MACRO_RECORD_BYTES };
}

/** Sum of P[4] to the chunk's last data byte, AND 0xFF (the zeros after a short chunk add nothing). */
export function chunkChecksum(p: readonly number[]): number {
  let sum = 0;
  for (let i = 4; i < p.length; i++) sum += p[i];
  return sum & 0xff;
}

/**
 * The chunk requests (report id first) that write `area` into bank `bank`:
 * P[3] the checksum, P[4] the data length, P[5..6] the address, the data from P[8].
 */
export function macroChunks(area: readonly number[], bank = 0): number[][] {
  const out: number[][] = [];
  for (let start = 0; start < area.length; start += MACRO_CHUNK_BYTES) {
    const data = area.slice(start, start + MACRO_CHUNK_BYTES);
    const address = MACRO_BANK_BYTES * bank + start;
    const length = data.length === MACRO_CHUNK_BYTES ? 64 : 63;
    const chunk = request(
      COMMANDS.macroChunk,
      (p) => {
        p[4] = data.length;
        p[5] = lowByte(address);
        p[6] = highByte(address);
        data.forEach((b, i) => (p[8 + i] = b));
        p[3] = chunkChecksum(p);
      },
      length,
    );
    out.push(chunk);
  }
  return out;
}

export const MACRO_COMMIT_REQUEST: readonly number[] = request(COMMANDS.macroCommit);

export interface MoveOffsets {
  signedX: number;
  signedY: number;
}

const MOVE_X = /x\s*:\s*(-?\d+)/;
const MOVE_Y = /y\s*:\s*(-?\d+)/;

/** Reads "{x:X,y:Y}"; with `requireBracePrefix` the trimmed text must begin with "{". */
export function parseMoveText(
  text: string | null | undefined,
  options: { requireBracePrefix?: boolean } = {},
): MoveOffsets | undefined {
  const trimmed = (text ?? "").trim();
  const x = MOVE_X.exec(trimmed);
  const y = MOVE_Y.exec(trimmed);
  if (!x || !y) return undefined;
  if (options.requireBracePrefix && !trimmed.startsWith("{")) return undefined;
  return { signedX: parseInt(x[1], 10), signedY: parseInt(y[1], 10) };
}
