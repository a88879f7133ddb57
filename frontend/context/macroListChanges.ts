// What each change of the macro list does to the list and to the buttons bound
// to its macros, as plain functions of the list and the buttons as they are
// when the change's turn comes. Buttons name a macro by its position in the
// whole list, so every change that moves positions rebinds the buttons of
// every stored profile with it. `MacroListWriter` carries the changes out.
import { cloneDeep } from "lodash-es";
import { KeySlotType, playModeByte } from "../device/mouseConfig";
import type { Macro, MouseKey } from "../model/types";
import { reindexMacroBindings } from "./macroBindings";
import { isFireKeyMacro } from "./macroStore";

/** What a change starts from: the list, the buttons the mouse holds (as the pages show them), the selected button. */
export interface MacroScene {
  list: readonly Macro[];
  keys: readonly MouseKey[];
  /** The selected button's index, -1 for none. */
  selected: number;
  /** A mouse is connected: its buttons and its macro area follow the change. */
  online: boolean;
  translate: (key: string) => string;
}

export interface MacroListChange {
  /** The list after the change. */
  list: Macro[];
  /** The mouse gets the new list (the active mark alone is not the mouse's). */
  upload: boolean;
  /** The current buttons after the change, made from the buttons as they are by then; none: they stay. */
  keys?: (keys: readonly MouseKey[]) => MouseKey[];
  /** Every other stored profile's buttons after the change; none: they stay. */
  others?: (keys: readonly MouseKey[]) => MouseKey[];
  /**
   * A removal: it is carried out in the list and the profiles even when the
   * shorter list still does not fit the mouse (which then keeps its macros).
   */
  removal?: boolean;
}

/** A change that cannot be made; the pack key of its notice. */
export interface MacroRefusal {
  refused: string;
}

export type MacroPlan = (scene: MacroScene) => MacroListChange | MacroRefusal | null;

/** The repeat count a binding carries: the macro's `cycle`, 1 when it has none. */
const repeatsOf = (cycle: unknown): number => (typeof cycle === "number" && Number.isFinite(cycle) ? cycle : 1);

/** The binding a button takes for the macro at `position`. */
export function macroBinding(key: MouseKey, macro: Macro, position: number): MouseKey {
  return { ...key, keyName: macro.name, type: KeySlotType.MACRO, code1: position, code2: repeatsOf(macro.cycle), code3: playModeByte(macro.type) };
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

/** Binds the selected button to the macro at `position` (a click on its row), which becomes the only active one. */
export function bindMacro(position: number): MacroPlan {
  return ({ list, selected }) => {
    const target = list[position];
    if (!target) return null;
    return {
      list: withActive(list, position),
      upload: false,
      keys: (keys) => keys.map((key) => (key.index === selected ? macroBinding(key, target, position) : key)),
    };
  };
}

/** Marks the macro at `position` the only active one (an export while none was). */
export function markActive(position: number): MacroPlan {
  return ({ list }) => (list[position] ? { list: withActive(list, position), upload: false } : null);
}

/** Replaces the macro at `position` by its edited form; its buttons, in every profile, follow. */
export function editMacro(position: number, edited: Macro): MacroPlan {
  return ({ list }) => {
    if (!list[position]) return null;
    const next = list.map((macro, i) => (i === position ? cloneDeep(edited) : macro));
    const rebind = (keys: readonly MouseKey[]) => keysAfterEdit(keys, next, position);
    return { list: next, upload: true, keys: rebind, others: rebind };
  };
}

/** Removes the macro at `position`; its buttons, in every profile, get their own button back, later ones move up. */
export function removeMacro(position: number): MacroPlan {
  return ({ list, translate }) => {
    if (!list[position]) return null;
    const rebind = (keys: readonly MouseKey[]) => keysAfterRemove(keys, position, translate);
    return { list: list.filter((_macro, i) => i !== position), upload: true, keys: rebind, others: rebind, removal: true };
  };
}

/**
 * Adds a macro at the end of the list as the only active one (a creation's
 * first save, an import). `replaces` is the entry an earlier save of the same
 * creation added: while it is still the last one it is replaced instead.
 * With a mouse the bound buttons take the play modes again.
 */
export function addMacro(made: Macro, replaces?: Macro): MacroPlan {
  return ({ list, online }) => {
    const last = list[list.length - 1];
    const again = replaces !== undefined && last !== undefined && sameMacro(last, replaces);
    const kept = again ? list.slice(0, -1) : list;
    const next = [...kept.map((macro) => ({ ...cloneDeep(macro), active: false })), { ...cloneDeep(made), active: true }];
    return {
      list: next,
      upload: true,
      keys: online ? (keys) => keysWithModes(keys, next, list.length) : undefined,
    };
  };
}

/** Equal apart from the active mark, which other changes move. */
function sameMacro(a: Macro, b: Macro): boolean {
  const { active: _a, ...restA } = a;
  const { active: _b, ...restB } = b;
  return JSON.stringify(restA) === JSON.stringify(restB);
}

/**
 * Removes every fire-key macro (the resets, once the buttons hold their
 * factory actions); the other profiles' buttons follow. Nothing when there is none.
 */
export function dropFireKeyMacros(label: string): MacroPlan {
  return ({ list, translate }) => {
    const removed = list.map((m, i) => (isFireKeyMacro(m.name, label) ? i : -1)).filter((i) => i >= 0);
    if (removed.length === 0) return null;
    const gone = new Set(removed);
    const rebind = (keys: readonly MouseKey[]) => reindexMacroBindings(keys, removed, translate);
    return { list: list.filter((_m, i) => !gone.has(i)), upload: true, others: rebind, removal: true };
  };
}
