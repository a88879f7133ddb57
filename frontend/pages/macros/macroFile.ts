// Macro files: one macro as two-space JSON, and what an import makes of one.
import { fitFileName } from "../../app/fileName";
import { macroActionOf } from "../../context/macroStore";
import { MAX_TEXT_LENGTH } from "../../context/storedList";
import type { Macro, MacroAction } from "../../model/types";
import { macroAreaSize, MACRO_BANK_BYTES, MACRO_FIRST_RECORD, MACRO_RECORD_BYTES, parseMoveText } from "../../device/macroArea";
import { MOVE_DELAY_DEFAULT_MS, MOVE_DISTANCE_MAX, moveText, newStepId, StepKind } from "./steps";

/** The largest macro file an import reads. */
export const MAX_MACRO_FILE_BYTES = 1024 * 1024;
/** The delay of the parts of a split move, and of the delay steps between them. */
export const SPLIT_PART_DELAY_MS = 10;

const UNSAFE_FILE_CHARACTERS = /[/\\?%*:|<>"]/g;

/**
 * "macro_" + the macro's name (or "macro"), with / \ ? % * : | < > and "
 * replaced by "_", + ".json"; fitted to what file systems take.
 */
export function macroFileName(name: string): string {
  return fitFileName(`macro_${(name || "macro").replace(UNSAFE_FILE_CHARACTERS, "_")}.json`);
}

/** The file's text: the macro without its `active` mark, indented by two spaces. */
export function macroFileText(macro: Macro): string {
  const { active: _active, ...rest } = macro;
  return JSON.stringify(rest, null, 2);
}

/** The moves that make (x, y) in parts of at most 15 per axis. */
export function splitMouseMove(x: number, y: number): { x: number; y: number }[] {
  if (Math.abs(x) <= MOVE_DISTANCE_MAX && Math.abs(y) <= MOVE_DISTANCE_MAX) return [{ x, y }];
  const parts: { x: number; y: number }[] = [];
  let rx = x;
  let ry = y;
  while (rx !== 0 || ry !== 0) {
    const px = rx === 0 ? 0 : Math.sign(rx) * Math.min(Math.abs(rx), MOVE_DISTANCE_MAX);
    const py = ry === 0 ? 0 : Math.sign(ry) * Math.min(Math.abs(ry), MOVE_DISTANCE_MAX);
    parts.push({ x: px, y: py });
    rx -= px;
    ry -= py;
  }
  return parts;
}

/** How many parts `splitMouseMove` gives, without making them (Infinity for a move too long to count). */
export function movePartCount(x: number, y: number): number {
  if (!Number.isFinite(x) || !Number.isFinite(y)) return Infinity;
  return Math.max(1, Math.ceil(Math.abs(x) / MOVE_DISTANCE_MAX), Math.ceil(Math.abs(y) / MOVE_DISTANCE_MAX));
}

/** A move step split into parts with a 10-ms delay step after each but the last. */
export function splitMoveStep(step: MacroAction): MacroAction[] {
  const move = parseMoveText(typeof step.webCode === "string" ? step.webCode : undefined);
  if (!move) return [step];
  const parts = splitMouseMove(move.signedX, move.signedY);
  if (parts.length === 1) return [{ ...step, webCode: moveText(parts[0].x, parts[0].y) }];
  const total = typeof step.delay === "number" && Number.isFinite(step.delay) ? step.delay : MOVE_DELAY_DEFAULT_MS;
  const out: MacroAction[] = [];
  parts.forEach((part, i) => {
    const last = i === parts.length - 1;
    out.push({
      ...step,
      id: newStepId(),
      webCode: moveText(part.x, part.y),
      delay: last ? Math.max(0, total - (parts.length - 1) * SPLIT_PART_DELAY_MS) : SPLIT_PART_DELAY_MS,
    });
    if (!last) out.push({ id: newStepId(), type: StepKind.DELAY, action: "", delay: SPLIT_PART_DELAY_MS });
  });
  return out;
}

/** A step `type` written as a decimal text counts as the number it names. */
function withNumericType(step: unknown): unknown {
  if (typeof step !== "object" || step === null || Array.isArray(step)) return step;
  const type = (step as { type?: unknown }).type;
  if (typeof type === "string" && /^\s*\d+\s*$/.test(type)) return { ...step, type: Number(type) };
  return step;
}

export type ImportRefusal = "maxLimit" | "macroMemoryFull" | "fireKeyName";

export type ImportResult =
  /** The file does not qualify: nothing happens and nothing is shown. */
  | { kind: "ignored"; why: string }
  /** The macro would not fit, or has a name the program keeps for itself: refused with a notice. */
  | { kind: "refused"; notice: ImportRefusal }
  | { kind: "imported"; macro: Macro };

export interface ImportContext {
  /** The whole macro list as it stands. */
  macros: readonly Macro[];
  /** The fire-key label in the language in use; a user macro's name may not contain it. */
  fireKeyLabel: string;
  /** The list may hold this many macros at most. */
  maxMacros: number;
}

/** The name, trimmed (or "macro"), made unique with " (n)". */
export function uniqueMacroName(name: string, macros: readonly Macro[]): string {
  const base = name.trim() || "macro";
  const taken = new Set(macros.map((m) => m.name));
  let candidate = base;
  for (let n = 1; taken.has(candidate); n++) candidate = `${base} (${n})`;
  return candidate;
}

const remainingRecords = (macros: readonly Macro[]): number =>
  (MACRO_BANK_BYTES - macroAreaSize(macros)) / MACRO_RECORD_BYTES;

/**
 * What an import makes of a file: its name and text. Checks size, form, play
 * mode and steps before it builds anything; a move is split only after its
 * parts have been counted against what the mouse's area still holds.
 */
export function normalizeImportedMacro(fileName: string, text: string, context: ImportContext): ImportResult {
  if (!fileName.toLowerCase().endsWith(".json")) return { kind: "ignored", why: "not a .json file" };
  if (context.macros.length >= context.maxMacros) return { kind: "refused", notice: "maxLimit" };
  if (text.length > MAX_MACRO_FILE_BYTES) return { kind: "ignored", why: "larger than 1 MiB" };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { kind: "ignored", why: "not JSON" };
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return { kind: "ignored", why: "not an object" };
  const file = value as Record<string, unknown>;
  // Only the members of a macro file, each of its type, and of each step the members of a step; nothing
  // else of the file is read (a member of any size or depth beyond them is never copied).
  if (typeof file.name !== "string" || typeof file.type !== "number" || !Array.isArray(file.actions)) {
    return { kind: "ignored", why: "name, type or actions missing" };
  }
  if (file.name.length > MAX_TEXT_LENGTH) return { kind: "ignored", why: "a name longer than any" };
  const picked = file.actions.map((step) => macroActionOf(withNumericType(step)));
  if (!picked.every((step): step is MacroAction => step !== undefined)) return { kind: "ignored", why: "a step is not one" };
  const steps = picked;

  // Count what the steps need on the mouse before anything is built.
  let budget = remainingRecords(context.macros);
  const plain = macroAreaSize([{ actions: steps }]) - MACRO_FIRST_RECORD;
  budget -= plain / MACRO_RECORD_BYTES;
  for (const step of steps) {
    if (step.type !== StepKind.MOUSE_MOVE) continue;
    const move = parseMoveText(typeof step.webCode === "string" ? step.webCode : undefined);
    if (!move) continue;
    // One record is counted already; a split adds a part and a pause per further part.
    budget -= 2 * (movePartCount(move.signedX, move.signedY) - 1);
    if (!(budget >= 0)) return { kind: "refused", notice: "macroMemoryFull" };
  }
  if (budget < 0) return { kind: "refused", notice: "macroMemoryFull" };

  const name = uniqueMacroName(file.name, context.macros);
  if (isReservedName(name, context.fireKeyLabel)) return { kind: "refused", notice: "fireKeyName" };
  const actions = steps.flatMap((step) => (step.type === StepKind.MOUSE_MOVE ? splitMoveStep(step) : [step]));
  return { kind: "imported", macro: { name, type: file.type, actions, active: true } };
}

/** A user macro may not carry the fire-key label in its name: it would be taken for a generated one. */
export function isReservedName(name: string, fireKeyLabel: string): boolean {
  return fireKeyLabel !== "" && name.includes(fireKeyLabel);
}
