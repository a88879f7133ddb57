// Buttons refer to macros by their position in the macro list. When macros are
// removed from the list, every button that pointed at one of them gets its own
// factory button back, and every button that pointed further down the list
// follows its macro to the new position.
import { KeySlotType } from "../device/mouseConfig";
import { factoryKeyOf } from "../model/defaults";
import type { MouseKey } from "../model/types";

/** The key with its physical button's factory action, named in the current language. */
export function factoryButtonOf(key: MouseKey, translate: (key: string) => string): MouseKey {
  const factory = factoryKeyOf(key.keyValue) ?? factoryKeyOf(key.index) ?? factoryKeyOf(0)!;
  return {
    ...key,
    keyName: translate(factory.keyName),
    type: factory.type,
    code1: factory.code1,
    code2: factory.code2,
    code3: factory.code3,
  };
}

/**
 * The keys after the macros at `removed` (positions in the old list) have been
 * taken out of the list: bindings of a removed macro fall back to the button's
 * factory action, bindings further down move up by the number of removed
 * macros before them. Returns the same array when nothing changes.
 */
export function reindexMacroBindings(
  keys: readonly MouseKey[],
  removed: readonly number[],
  translate: (key: string) => string,
): MouseKey[] {
  if (removed.length === 0) return keys as MouseKey[];
  const gone = new Set(removed);
  const sorted = [...gone].sort((a, b) => a - b);
  let changed = false;
  const out = keys.map((key) => {
    if (key.type !== KeySlotType.MACRO) return key;
    if (gone.has(key.code1)) {
      changed = true;
      return factoryButtonOf(key, translate);
    }
    const before = sorted.filter((index) => index < key.code1).length;
    if (before === 0) return key;
    changed = true;
    return { ...key, code1: key.code1 - before };
  });
  return changed ? out : (keys as MouseKey[]);
}

/** Where the macro at `position` stands once the macros at `removed` are gone; undefined when it is one of them. */
export function positionAfterRemoval(position: number, removed: readonly number[]): number | undefined {
  if (removed.includes(position)) return undefined;
  return position - removed.filter((index) => index < position).length;
}
