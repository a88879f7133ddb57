// The fire key: a macro of left-button clicks generated from two settings, and
// what applying it to a button does to the macro list and the buttons.
import { KeySlotType, playModeByte } from "../device/mouseConfig";
import { FIRE_KEY_DELAY_STORAGE_KEY, FIRE_KEY_TIMES_STORAGE_KEY } from "../model/storageKeys";
import type { Macro, MacroAction, MouseKey } from "../model/types";
import type { MacroPlan } from "./macroListChanges";

export interface FireKeySettings {
  /** Milliseconds between clicks. */
  interval: number;
  /** Clicks per press; 0 clicks for as long as the button is held. */
  clicks: number;
}

export const FIRE_KEY_DEFAULTS: FireKeySettings = { interval: 10, clicks: 1 };
/** Stored values are taken within these ranges, wider than the fields'. */
const INTERVAL_STORED = { min: 1, max: 100000 };
const CLICKS_STORED = { min: 0, max: 10000 };

/** The settings kept in local storage; a value missing or out of range leaves its default. */
export function readFireKeySettings(storage: Storage | undefined): FireKeySettings {
  const settings = { ...FIRE_KEY_DEFAULTS };
  try {
    const interval = parseInt(storage?.getItem(FIRE_KEY_DELAY_STORAGE_KEY) ?? "", 10);
    if (interval >= INTERVAL_STORED.min && interval <= INTERVAL_STORED.max) settings.interval = interval;
    const clicks = parseInt(storage?.getItem(FIRE_KEY_TIMES_STORAGE_KEY) ?? "", 10);
    if (clicks >= CLICKS_STORED.min && clicks <= CLICKS_STORED.max) settings.clicks = clicks;
  } catch (error) {
    console.error("读取火力键配置失败:", error);
  }
  return settings;
}

export function storeFireKeySettings(storage: Storage | undefined, settings: FireKeySettings): void {
  try {
    storage?.setItem(FIRE_KEY_DELAY_STORAGE_KEY, String(settings.interval));
    storage?.setItem(FIRE_KEY_TIMES_STORAGE_KEY, String(settings.clicks));
  } catch (error) {
    console.error("保存火力键参数失败:", error);
  }
}

/** Play mode of a fire-key macro: while held for 0 clicks, else a set number per press. */
const HOLD = 2;
const PER_PRESS = 0;

/** A new fire-key macro: left-button presses and releases, the steps numbered 0, 1, 2 … */
export function buildFireKeyMacro(settings: FireKeySettings, label: string): Macro {
  const pairs = settings.clicks === 0 ? 1 : settings.clicks;
  const actions: MacroAction[] = [];
  for (let i = 0; i < pairs; i++) {
    const lastRelease = settings.clicks !== 0 && i === pairs - 1;
    actions.push({ id: actions.length, type: 3, webCode: "0", action: "mousedown", delay: 0 });
    actions.push({ id: actions.length, type: 3, webCode: "0", action: "mouseup", delay: lastRelease ? 0 : settings.interval });
  }
  return { name: label, type: settings.clicks === 0 ? HOLD : PER_PRESS, actions };
}

export interface FireKeyPlan {
  macros: Macro[];
  keys: MouseKey[];
  /** The position of the selected button's fire-key macro. */
  position: number;
}

/** The positions of the macros taken for fire-key macros here: their names begin with the label. */
const fireKeyPositions = (macros: readonly Macro[], label: string): number[] =>
  macros.map((m, i) => (label !== "" && m.name.startsWith(label) ? i : -1)).filter((i) => i >= 0);

/** Buttons bound to a rebuilt fire-key macro take its name and play mode again. */
function refreshed(keys: readonly MouseKey[], macros: readonly Macro[], rebuilt: ReadonlySet<number>): MouseKey[] {
  return keys.map((k) =>
    k.type === KeySlotType.MACRO && rebuilt.has(k.code1) ? { ...k, keyName: macros[k.code1].name, code3: playModeByte(macros[k.code1].type) } : k,
  );
}

/**
 * What applying the fire key to the button at `selected` makes of the macro
 * list and the buttons: the button's own fire-key macro is rebuilt in its
 * place (or a new one appended), every other fire-key macro is rebuilt with the
 * same settings, and buttons bound to those get their name and play mode again.
 */
export function planFireKey(
  macros: readonly Macro[],
  keys: readonly MouseKey[],
  selected: number,
  settings: FireKeySettings,
  label: string,
): FireKeyPlan {
  const fire = fireKeyPositions(macros, label);
  const list = macros.map((m) => m);
  const key = keys[selected];
  let position: number;
  if (key && key.type === KeySlotType.MACRO && fire.includes(key.code1)) {
    position = key.code1;
    list[position] = buildFireKeyMacro(settings, label);
  } else {
    list.push(buildFireKeyMacro(settings, label));
    position = list.length - 1;
  }
  const others = fire.filter((i) => i !== position);
  for (const i of others) list[i] = buildFireKeyMacro(settings, label);
  const made = list[position];
  const nextKeys = refreshed(keys, list, new Set(others)).map((k, i) =>
    i === selected ? { ...k, keyName: made.name, type: KeySlotType.MACRO, code1: position, code2: 0, code3: made.type } : k,
  );
  return { macros: list, keys: nextKeys, position };
}

/**
 * The fire key applied to the selected button, as a change of the list: the
 * buttons of the other profiles bound to a fire-key macro follow its rebuild.
 */
export function applyFireKey(settings: FireKeySettings, label: string): MacroPlan {
  return ({ list, keys, selected }) => {
    const plan = planFireKey(list, keys, selected, settings, label);
    const rebuilt = new Set(fireKeyPositions(plan.macros, label));
    return {
      list: plan.macros,
      upload: true,
      keys: (current) => planFireKey(list, current, selected, settings, label).keys,
      others: (other) => refreshed(other, plan.macros, rebuilt),
    };
  };
}
