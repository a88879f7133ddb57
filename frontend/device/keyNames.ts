// Key names: captions of HID keyboard usages, and the tables that turn a
// recorded KeyboardEvent.code into the usage the macro area stores and the
// caption a recorded key step shows.

export interface HidKeyLabel {
  code: number;
  key: string;
}

function run(first: number, keys: readonly string[]): HidKeyLabel[] {
  return keys.map((key, i) => Object.freeze({ code: first + i, key }));
}

const LETTERS = Array.from({ length: 26 }, (_, i) => String.fromCharCode(0x41 + i));

export const HID_KEY_LABELS: readonly HidKeyLabel[] = Object.freeze([
  ...run(0x04, LETTERS),
  ...run(0x1e, ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0"]),
  ...run(0x28, ["Enter", "Esc", "Backspace", "Tab", "Space", "-", "=", "[", "]", "\\"]),
  ...run(0x33, [";", "'", "`", ",", ".", "/", "Caps Lock"]),
  ...run(0x3a, ["F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"]),
  ...run(0x46, ["Print Screen", "Scroll Lock", "Pause", "Insert", "Home", "Page Up", "Delete", "End", "Page Down"]),
  ...run(0x4f, ["→", "←", "↓", "↑"]),
  ...run(0x53, ["Num Lock", "Num /", "Num *", "Num -", "Num +", "Num Enter"]),
  ...run(0x59, ["Num 1", "Num 2", "Num 3", "Num 4", "Num 5", "Num 6", "Num 7", "Num 8", "Num 9"]),
  ...run(0x62, ["Num 0", "Num ."]),
  ...run(0x64, ["Intl \\", "Menu"]),
  ...run(0xe0, ["LCTRL", "LSHIFT", "LALT", "LGUI", "RCTRL", "RSHIFT", "RALT", "RGUI"]),
]);

const kc: Record<string, number> = {};
LETTERS.forEach((l, i) => (kc["KC_" + l] = 0x04 + i));
["1", "2", "3", "4", "5", "6", "7", "8", "9", "0"].forEach((d, i) => (kc["KC_" + d] = 0x1e + i));
Object.assign(kc, {
  KC_ENT: 0x28, KC_ESC: 0x29, KC_BSPC: 0x2a, KC_TAB: 0x2b, KC_SPC: 0x2c, KC_MINS: 0x2d, KC_EQL: 0x2e,
  KC_LBRC: 0x2f, KC_RBRC: 0x30, KC_BSLS: 0x31, KC_SCLN: 0x33, KC_QUOT: 0x34, KC_GRV: 0x35, KC_COMM: 0x36,
  KC_DOT: 0x37, KC_SLSH: 0x38, KC_CAPS: 0x39,
});
for (let f = 1; f <= 12; f++) kc["KC_F" + f] = 0x3a + f - 1;
Object.assign(kc, {
  KC_PSCR: 0x46, KC_SLCK: 0x47, KC_PAUS: 0x48, KC_INS: 0x49, KC_HOME: 0x4a, KC_PGUP: 0x4b, KC_DEL: 0x4c,
  KC_END: 0x4d, KC_PGDN: 0x4e, KC_RGHT: 0x4f, KC_LEFT: 0x50, KC_DOWN: 0x51, KC_UP: 0x52,
  KC_NLCK: 0x53, KC_PSLS: 0x54, KC_PAST: 0x55, KC_PMNS: 0x56, KC_PPLS: 0x57, KC_PENT: 0x58,
});
for (let n = 1; n <= 9; n++) kc["KC_P" + n] = 0x59 + n - 1;
Object.assign(kc, { KC_P0: 0x62, KC_PDOT: 0x63, KC_APP: 0x65, KC_PEQL: 0x67 });
for (let f = 13; f <= 24; f++) kc["KC_F" + f] = 0x68 + f - 13;
Object.assign(kc, {
  KC_HELP: 0x75, KC_RO: 0x87, KC_JYEN: 0x89,
  KC_MUTE: 0xa8, KC_VOLU: 0xa9, KC_VOLD: 0xaa,
  KC_LCTL: 0xe0, KC_LSFT: 0xe1, KC_LALT: 0xe2, KC_LGUI: 0xe3,
  KC_RCTL: 0xe4, KC_RSFT: 0xe5, KC_RALT: 0xe6, KC_RGUI: 0xe7,
});

/** Key name → HID keyboard usage. */
export const KC_CODES: Readonly<Record<string, number>> = Object.freeze(kc);

const kcl: Record<string, string> = {};
LETTERS.forEach((l) => (kcl["KC_" + l] = l));
Object.assign(kcl, {
  KC_1: "1 !", KC_2: "2 @", KC_3: "3 #", KC_4: "4 $", KC_5: "5 %", KC_6: "6 ^", KC_7: "7 &", KC_8: "8 *",
  KC_9: "9 (", KC_0: "0 )",
  KC_ENT: "ENTER", KC_ESC: "ESC", KC_BSPC: "BACKSPACE", KC_TAB: "TAB", KC_SPC: "SPACE", KC_MINS: "- _",
  KC_EQL: "= +", KC_LBRC: "[ {", KC_RBRC: "] }", KC_BSLS: "\\ |", KC_SCLN: "; :", KC_QUOT: "' \"",
  KC_GRV: "`", KC_COMM: ", <", KC_DOT: ". >", KC_SLSH: "/ ?", KC_CAPS: "CAPS",
});
for (let f = 1; f <= 13; f++) kcl["KC_F" + f] = "F" + f;
Object.assign(kcl, {
  KC_PSCR: "PR", KC_SLCK: "SC", KC_PAUS: "PS", KC_INS: "INS", KC_HOME: "HOME", KC_PGUP: "PGUP", KC_DEL: "DEL",
  KC_END: "END", KC_PGDN: "PGDN", KC_RGHT: "→", KC_LEFT: "←", KC_DOWN: "↓", KC_UP: "↑",
  KC_NLCK: "N.Lck", KC_PSLS: "÷", KC_PAST: "×", KC_PMNS: "-", KC_PPLS: "+", KC_PENT: "N.Ent", KC_PDOT: ".",
  KC_PEQL: "=", KC_APP: "MENU", KC_HELP: "Help", KC_RO: "/",
  KC_LALT: "ALT", KC_RALT: "ALT", KC_LCTL: "CTRL", KC_RCTL: "CTRL", KC_LGUI: "WIN", KC_RGUI: "WIN",
  KC_LSFT: "SHIFT", KC_RSFT: "SHIFT", KC_VOLU: "Vol+", KC_VOLD: "Vol-", KC_MUTE: "Mute",
});
for (let n = 1; n <= 9; n++) kcl["KC_P" + n] = "Num " + n;
kcl.KC_P0 = "Num 0";

/** Key name → caption of a recorded key step. */
export const KC_LABELS: Readonly<Record<string, string>> = Object.freeze(kcl);

const web: Record<string, string> = {};
for (let d = 0; d <= 9; d++) web["Digit" + d] = "KC_" + d;
LETTERS.forEach((l) => (web["Key" + l] = "KC_" + l));
Object.assign(web, {
  Comma: "KC_COMM", Period: "KC_DOT", Semicolon: "KC_SCLN", Quote: "KC_QUOT", BracketLeft: "KC_LBRC",
  BracketRight: "KC_RBRC", Backspace: "KC_BSPC", Backquote: "KC_GRV", Slash: "KC_SLSH", Backslash: "KC_BSLS",
  Minus: "KC_MINS", Equal: "KC_EQL", IntlRo: "KC_RO", IntlYen: "KC_JYEN",
  AltLeft: "KC_LALT", AltRight: "KC_RALT", CapsLock: "KC_CAPS", ControlLeft: "KC_LCTL", ControlRight: "KC_RCTL",
  MetaLeft: "KC_LGUI", MetaRight: "KC_RGUI", OSLeft: "KC_LGUI", OSRight: "KC_RGUI", ShiftLeft: "KC_LSFT",
  ShiftRight: "KC_RSFT", ContextMenu: "KC_APP",
  Enter: "KC_ENT", Space: "KC_SPC", Tab: "KC_TAB", Delete: "KC_DEL", End: "KC_END", Help: "KC_HELP",
  Home: "KC_HOME", Insert: "KC_INS", PageDown: "KC_PGDN", PageUp: "KC_PGUP",
  ArrowDown: "KC_DOWN", ArrowLeft: "KC_LEFT", ArrowRight: "KC_RGHT", ArrowUp: "KC_UP",
  Escape: "KC_ESC", PrintScreen: "KC_PSCR", ScrollLock: "KC_SLCK",
  AudioVolumeUp: "KC_VOLU", AudioVolumeDown: "KC_VOLD", AudioVolumeMute: "KC_MUTE", Pause: "KC_PAUS",
});
for (let f = 1; f <= 24; f++) web["F" + f] = "KC_F" + f;
web.NumLock = "KC_NLCK";
for (let n = 0; n <= 9; n++) web["Numpad" + n] = "KC_P" + n;
Object.assign(web, {
  NumpadAdd: "KC_PPLS", NumpadComma: "KC_COMM", NumpadDecimal: "KC_PDOT", NumpadDivide: "KC_PSLS",
  NumpadEnter: "KC_PENT", NumpadEqual: "KC_PEQL", NumpadMultiply: "KC_PAST", NumpadSubtract: "KC_PMNS",
});

/** KeyboardEvent.code → the key name whose usage and caption it takes. */
export const WEB_CODE_TO_KC: Readonly<Record<string, string>> = Object.freeze(web);

function mapValues<T>(pick: (kcName: string) => T | undefined): Record<string, T> {
  const out: Record<string, T> = {};
  for (const [code, name] of Object.entries(WEB_CODE_TO_KC)) {
    const value = pick(name);
    if (value !== undefined) out[code] = value;
  }
  return out;
}

const own = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key);

/** KeyboardEvent.code → HID keyboard usage. */
export const WEB_CODE_TO_HID: Readonly<Record<string, number>> = Object.freeze(
  mapValues((n) => (own(KC_CODES, n) ? KC_CODES[n] : undefined)),
);

/** KeyboardEvent.code → caption (codes whose key has no caption are absent). */
export const WEB_CODE_TO_LABEL: Readonly<Record<string, string>> = Object.freeze(
  mapValues((n) => (own(KC_LABELS, n) ? KC_LABELS[n] : undefined)),
);

const HID_LABEL_BY_CODE = new Map(HID_KEY_LABELS.map((row) => [row.code, row.key]));

/** The caption of a HID keyboard usage, or "". */
export function hidKeyLabel(usage: number): string {
  return HID_LABEL_BY_CODE.get(usage) ?? "";
}

/** The caption of a recorded KeyboardEvent.code, or "". */
export function webCodeLabel(code: string): string {
  return own(WEB_CODE_TO_LABEL, code) ? WEB_CODE_TO_LABEL[code] : "";
}

/** The HID usage of a KeyboardEvent.code, or 0 when it has none. */
export function webCodeToHid(code: string | undefined): number {
  return code !== undefined && own(WEB_CODE_TO_HID, code) ? WEB_CODE_TO_HID[code] : 0;
}
