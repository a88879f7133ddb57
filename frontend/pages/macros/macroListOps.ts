// What the macro tab's operations do to the macro list and the buttons, as
// plain functions. Buttons name a macro by its position in the whole list.
import { cloneDeep } from "lodash-es";
import { reindexMacroBindings } from "../../context/macroBindings";
import { KeySlotType, playModeByte } from "../../device/mouseConfig";
import type { Macro, MouseKey, Profile } from "../../model/types";
import { cycleOf } from "./settingsFields";

/** The binding a button takes for the macro at `position` (a play mode the mouse does not know plays as the plain one). */
export function macroBinding(key: MouseKey, macro: Macro, position: number): MouseKey {
  return { ...key, keyName: macro.name, type: KeySlotType.MACRO, code1: position, code2: cycleOf(macro.cycle), code3: playModeByte(macro.type) };
}

/** The drag payload of a macro row. */
export function macroDragPayload(macro: Macro, position: number): string {
  return JSON.stringify({ type: KeySlotType.MACRO, keyName: macro.name, code1: position, code2: cycleOf(macro.cycle), code3: playModeByte(macro.type) });
}

/** The list with only the macro at `position` marked active (every macro a copy). */
export function withActive(macros: readonly Macro[], position: number): Macro[] {
  return macros.map((m, i) => ({ ...cloneDeep(m), active: i === position }));
}

/** The buttons after the macro at `position` was edited: its bindings take its name, count and mode; others their mode. */
export function keysAfterEdit(keys: readonly MouseKey[], macros: readonly Macro[], position: number): MouseKey[] {
  return keys.map((key) => {
    if (key.type !== KeySlotType.MACRO) return key;
    if (key.code1 === position) return macroBinding(key, macros[position], position);
    const macro = macros[key.code1];
    return macro ? { ...key, code3: playModeByte(macro.type) } : key;
  });
}

/** The buttons bound to macros within the first `count` positions take the play mode of the macro there. */
export function keysWithModes(keys: readonly MouseKey[], macros: readonly Macro[], count: number): MouseKey[] {
  return keys.map((key) => {
    if (key.type !== KeySlotType.MACRO || key.code1 < 0 || key.code1 >= count) return key;
    const macro = macros[key.code1];
    return macro ? { ...key, code3: playModeByte(macro.type) } : key;
  });
}

/** The buttons after the macro at `position` was removed: its buttons get their own button back, later ones move up. */
export function keysAfterRemove(keys: readonly MouseKey[], position: number, translate: (key: string) => string): MouseKey[] {
  return reindexMacroBindings(keys, [position], translate);
}

/** Applies a change of the buttons to every profile: the current one gets `current`, the others `change` of their own. */
export function profilesWithKeys(
  profiles: readonly Profile[],
  currentIndex: number,
  current: MouseKey[],
  change: (keys: readonly MouseKey[]) => MouseKey[],
): Profile[] {
  return profiles.map((profile, i) => {
    const keys = i === currentIndex ? current : change(profile.mouseKeys);
    return keys === profile.mouseKeys ? profile : { ...profile, mouseKeys: keys };
  });
}

/** The rows whose macro's name contains the search text (trimmed, any case). */
export function visibleRows<T extends { macro: Macro }>(rows: readonly T[], keyword: string): T[] {
  const s = keyword.trim().toLowerCase();
  return s === "" ? [...rows] : rows.filter((row) => row.macro.name.toLowerCase().includes(s));
}
