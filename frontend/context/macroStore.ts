// The macro list, kept in local storage under "macro_" + the device id.
import { cloneDeep } from "lodash-es";
import { useMemo, useSyncExternalStore } from "react";
import { macroStorageKey, pageStorage } from "../model/storageKeys";
import { stepProblem, type MacroStep } from "../device/macroArea";
import {
  canStoreList,
  isFiniteNumber,
  isRecord,
  ListStore,
  liveView,
  MAX_TEXT_LENGTH,
  readStoredList,
  writeStoredList,
  type StoredListNotice,
  type Update,
} from "./storedList";
import type { Macro, MacroAction } from "../model/types";

const isText = (value: unknown): value is string => typeof value === "string" && value.length <= MAX_TEXT_LENGTH;

/** A step the editors and the upload can work with: the members of a step, each of its type, an action its kind takes. */
export function isMacroAction(value: unknown): value is MacroAction {
  return (
    isRecord(value) &&
    isFiniteNumber(value.type) &&
    (value.id === undefined || isText(value.id) || isFiniteNumber(value.id)) &&
    (value.action === undefined || isText(value.action)) &&
    // a button picked in the button card is kept as its number
    (value.webCode === undefined || isText(value.webCode) || isFiniteNumber(value.webCode)) &&
    (value.delay === undefined || isFiniteNumber(value.delay)) &&
    stepProblem(value as unknown as MacroStep) === null
  );
}

/**
 * The step a file or the stored list gives, with only the members a step has
 * (`id`, `type`, `action`, `webCode`, `delay`); undefined when one of them is
 * not of its type or the step is not one the mouse can play.
 */
export function macroActionOf(value: unknown): MacroAction | undefined {
  if (!isRecord(value)) return undefined;
  const step: Record<string, unknown> = {};
  for (const member of STEP_MEMBERS) if (value[member] !== undefined) step[member] = value[member];
  return isMacroAction(step) ? step : undefined;
}

const STEP_MEMBERS = ["id", "type", "action", "webCode", "delay"] as const;

/** A macro the editors and the upload can work with. */
export function isMacro(value: unknown): value is Macro {
  return (
    isRecord(value) &&
    isText(value.name) &&
    isFiniteNumber(value.type) &&
    Array.isArray(value.actions) &&
    value.actions.every(isMacroAction) &&
    (value.cycle === undefined || isFiniteNumber(value.cycle)) &&
    (value.active === undefined || typeof value.active === "boolean")
  );
}

/** A fire-key macro is recognised by the fire-key label (in the language in use) inside its name. */
export function isFireKeyMacro(name: string, label: string): boolean {
  return Boolean(name) && Boolean(label) && name.includes(label);
}

/**
 * Removes every fire-key macro: returns the list without them, and deletes
 * them from the store highest index first so the indexes still to come stay valid.
 */
export function removeFireKeyMacros(
  macros: Macro[],
  label: string,
  deleteMacro: (index: number) => void,
): { macros: Macro[]; changed: boolean } {
  const indexes = macros
    .map((macro, index) => (isFireKeyMacro(macro.name, label) ? index : -1))
    .filter((index) => index >= 0)
    .sort((a, b) => b - a);
  if (indexes.length === 0) return { macros, changed: false };
  const remove = new Set(indexes);
  const rest = macros.filter((_macro, index) => !remove.has(index));
  for (const index of indexes) deleteMacro(index);
  return { macros: rest, changed: true };
}

export class MacroStore extends ListStore<Macro> {
  private dropped: readonly number[] = [];

  constructor(storage: Storage | undefined = pageStorage(), onRead?: (what: StoredListNotice) => void) {
    super(storage, onRead);
  }

  get macroList(): Macro[] {
    return this.list;
  }

  /**
   * Reads the stored list for `deviceId`. A usable list becomes the current one
   * and is returned at once; otherwise an empty list is returned and the current
   * list is left as it is.
   */
  readonly initMacro = (deviceId: string): Macro[] => {
    this.storageId = deviceId;
    const read = readStoredList(this.storage, macroStorageKey(deviceId), {
      isEntry: isMacro,
      emptyIsMissing: false,
      what: "macros",
    });
    this.noteRead(read);
    this.dropped = read.kind === "list" ? (read.dropped?.indexes ?? []) : [];
    if (read.kind !== "list") return [];
    this.list = read.list;
    this.emit();
    return cloneDeep(read.list);
  };

  /**
   * Positions in the stored list of the macros the last read left out (broken
   * ones): the macros after them have moved up, and so must the buttons bound to them.
   */
  readonly droppedAtRead = (): readonly number[] => this.dropped;

  // Every change returns whether it was stored; a change that storage refused
  // leaves the list as it was (it would be gone at the next start).

  readonly setMacroList = (next: Update<Macro[]>): boolean => {
    const value = typeof next === "function" ? next(this.list) : next;
    return this.commit(cloneDeep(value));
  };

  /** Replaces the macro at `index` and returns a copy of the list as it then is (the one to upload). */
  readonly changeMacro = (index: number, macro: Macro): Macro[] => {
    const copy = cloneDeep(macro);
    this.commit(this.list.map((current, i) => (i === index ? copy : current)));
    return cloneDeep(this.list);
  };

  readonly checkName = (name: string): boolean => this.list.some((macro) => macro.name === name);

  readonly deleteMacro = (index: number): boolean => {
    if (!this.list[index]) return false;
    return this.commit(this.list.filter((_macro, i) => i !== index));
  };

  /** Whether storage would take `list` now; nothing changes. */
  readonly canStore = (list: readonly Macro[]): boolean =>
    this.storageId === null || canStoreList(this.storage, macroStorageKey(this.storageId), [...list], "macros");

  private commit(list: Macro[]): boolean {
    // The empty list is stored too; nothing is written before the list was read for a device.
    if (this.storageId !== null && !writeStoredList(this.storage, macroStorageKey(this.storageId), list, "macros")) return false;
    this.list = list;
    this.emit();
    return true;
  }
}

const MACRO_STORE_API = ["macroList", "deviceId", "setMacroList", "initMacro", "droppedAtRead", "changeMacro", "checkName", "deleteMacro", "canStore"] as const;

export type MacroStoreApi = Pick<MacroStore, (typeof MACRO_STORE_API)[number]>;

/** The store's operations with `macroList` and `deviceId` read at the moment of each use. */
export const liveMacroStore = (store: MacroStore): MacroStoreApi => liveView(store, MACRO_STORE_API);

/** The store's view for rendering: a new object whenever the list changes. */
export function useMacroStoreView(store: MacroStore): MacroStoreApi {
  const macroList = useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
  return useMemo(() => ({ ...liveMacroStore(store), macroList }), [macroList, store]);
}
