// What the macro list shows: its rows and the drag payload of a row. What the
// list's changes do to the macros and the buttons is the device context's
// (context/macroListChanges).
import { KeySlotType, playModeByte } from "../../device/mouseConfig";
import type { Macro } from "../../model/types";
import { cycleOf } from "./settingsFields";

/** The drag payload of a macro row. */
export function macroDragPayload(macro: Macro, position: number): string {
  return JSON.stringify({ type: KeySlotType.MACRO, keyName: macro.name, code1: position, code2: cycleOf(macro.cycle), code3: playModeByte(macro.type) });
}

/** The rows whose macro's name contains the search text (trimmed, any case). */
export function visibleRows<T extends { macro: Macro }>(rows: readonly T[], keyword: string): T[] {
  const s = keyword.trim().toLowerCase();
  return s === "" ? [...rows] : rows.filter((row) => row.macro.name.toLowerCase().includes(s));
}
