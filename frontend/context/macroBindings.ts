// Buttons refer to macros by their position in the macro list. When macros are
// removed from the list, every button that pointed at one of them gets its own
// factory button back, and every button that pointed further down the list
// follows its macro to the new position.
import type { MouseKey } from "./types";

/** Key slot type of a macro binding: code1 is the macro's position in the list. */
export const MACRO_KEY_TYPE = 0x70;

/** The factory mouse-button action of each physical button (by `keyValue`), with the pack key of its name. */
export const FACTORY_BUTTONS: readonly { code1: number; nameKey: string }[] = [
  { code1: 0x01, nameKey: "leftButton" },
  { code1: 0x02, nameKey: "rightButton" },
  { code1: 0x04, nameKey: "middleButton" },
  { code1: 0x08, nameKey: "backward" },
  { code1: 0x10, nameKey: "forward" },
];

const MOUSE_BUTTON_TYPE = 0x20;

/** The key with its physical button's factory action, named in the current language. */
export function factoryButtonOf(key: MouseKey, translate: (key: string) => string): MouseKey {
  const factory = FACTORY_BUTTONS[key.keyValue] ?? FACTORY_BUTTONS[key.index] ?? FACTORY_BUTTONS[0];
  return { ...key, keyName: translate(factory.nameKey), type: MOUSE_BUTTON_TYPE, code1: factory.code1, code2: 0, code3: 0 };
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
    if (key.type !== MACRO_KEY_TYPE) return key;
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
