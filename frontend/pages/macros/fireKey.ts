// The fire key: a macro of left-button clicks generated from two settings, and
// what applying it does to the macro list and the buttons.
import type { Macro, MacroAction, MouseKey } from "../../model/types";
import { KeySlotType, playModeByte } from "../../device/mouseConfig";
import { FIRE_KEY_DELAY_STORAGE_KEY, FIRE_KEY_TIMES_STORAGE_KEY } from "../../model/storageKeys";

export interface FireKeySettings {
  /** Milliseconds between clicks. */
  interval: number;
  /** Clicks per press; 0 clicks for as long as the button is held. */
  clicks: number;
}

export const FIRE_KEY_DEFAULTS: FireKeySettings = { interval: 10, clicks: 1 };
const INTERVAL_FIELD = { min: 1, max: 16000 };
const CLICKS_FIELD = { min: 0, max: 100 };
/** Stored values are taken within these wider ranges. */
const INTERVAL_STORED = { min: 1, max: 100000 };
const CLICKS_STORED = { min: 0, max: 10000 };

const clamp = (v: number, r: { min: number; max: number }) => Math.min(r.max, Math.max(r.min, v));

/** The interval field after a change: its leading integer, 1 when there is none, within 1..16000. */
export function intervalFieldValue(text: string): number {
  const v = parseInt(text, 10);
  return Number.isNaN(v) ? INTERVAL_FIELD.min : clamp(v, INTERVAL_FIELD);
}

/** The clicks field after a change: its leading integer, 0 when there is none, within 0..100. */
export function clicksFieldValue(text: string): number {
  const v = parseInt(text, 10);
  return Number.isNaN(v) ? CLICKS_FIELD.min : clamp(v, CLICKS_FIELD);
}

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
  const fire = macros.map((m, i) => (label !== "" && m.name.startsWith(label) ? i : -1)).filter((i) => i >= 0);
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
  const nextKeys = keys.map((k, i) => {
    if (i === selected) return { ...k, keyName: made.name, type: KeySlotType.MACRO, code1: position, code2: 0, code3: made.type };
    if (k.type === KeySlotType.MACRO && others.includes(k.code1)) return { ...k, keyName: list[k.code1].name, code3: playModeByte(list[k.code1].type) };
    return k;
  });
  return { macros: list, keys: nextKeys, position };
}
