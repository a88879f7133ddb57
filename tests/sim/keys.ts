// The mouse's key table (ten 4-byte slots) and readable names for its contents.
import { hex2 } from "./bytes";
import { FACTORY_BUTTON_SLOTS, FIXED_KEY_SLOTS, KEY_SLOTS, MACRO_SLOTS } from "./protocol";

export type SlotBytes = [number, number, number, number];

export interface DecodedSlot {
  slot: number;
  type: number;
  code1: number;
  code2: number;
  code3: number;
  /** A readable name such as "button right", "key LCtrl+KeyC", "macro 2 repeat 1 mode 0". */
  text: string;
}

export const BUTTON_NAMES = ["left", "right", "middle", "back", "forward"] as const;

const MOUSE_BUTTON_BITS: Record<number, string> = {
  0x00: "disabled",
  0x01: "left",
  0x02: "right",
  0x04: "middle",
  0x08: "back",
  0x10: "forward",
};

const MODIFIER_NAMES = ["LCtrl", "LShift", "LAlt", "LWin", "RCtrl", "RShift", "RAlt", "RWin"];

/** KeyboardEvent.code of each HID keyboard usage the mouse can hold (canonical names). */
export const HID_USAGE_CODES: Record<number, string> = (() => {
  const t: Record<number, string> = {};
  for (let i = 0; i < 26; i++) t[0x04 + i] = "Key" + String.fromCharCode(65 + i);
  for (let i = 1; i <= 9; i++) t[0x1d + i] = "Digit" + i;
  t[0x27] = "Digit0";
  const named: Array<[number, string]> = [
    [0x28, "Enter"], [0x29, "Escape"], [0x2a, "Backspace"], [0x2b, "Tab"], [0x2c, "Space"],
    [0x2d, "Minus"], [0x2e, "Equal"], [0x2f, "BracketLeft"], [0x30, "BracketRight"],
    [0x31, "Backslash"], [0x33, "Semicolon"], [0x34, "Quote"], [0x35, "Backquote"],
    [0x36, "Comma"], [0x37, "Period"], [0x38, "Slash"], [0x39, "CapsLock"],
    [0x46, "PrintScreen"], [0x47, "ScrollLock"], [0x48, "Pause"], [0x49, "Insert"],
    [0x4a, "Home"], [0x4b, "PageUp"], [0x4c, "Delete"], [0x4d, "End"], [0x4e, "PageDown"],
    [0x4f, "ArrowRight"], [0x50, "ArrowLeft"], [0x51, "ArrowDown"], [0x52, "ArrowUp"],
    [0x53, "NumLock"], [0x54, "NumpadDivide"], [0x55, "NumpadMultiply"], [0x56, "NumpadSubtract"],
    [0x57, "NumpadAdd"], [0x58, "NumpadEnter"], [0x62, "Numpad0"], [0x63, "NumpadDecimal"],
    [0x64, "IntlBackslash"], [0x65, "ContextMenu"], [0x67, "NumpadEqual"], [0x75, "Help"],
    [0x85, "NumpadComma"], [0x87, "IntlRo"], [0x89, "IntlYen"],
    [0xa8, "AudioVolumeMute"], [0xa9, "AudioVolumeUp"], [0xaa, "AudioVolumeDown"],
    [0xe0, "ControlLeft"], [0xe1, "ShiftLeft"], [0xe2, "AltLeft"], [0xe3, "MetaLeft"],
    [0xe4, "ControlRight"], [0xe5, "ShiftRight"], [0xe6, "AltRight"], [0xe7, "MetaRight"],
  ];
  for (const [u, n] of named) t[u] = n;
  for (let i = 0; i < 12; i++) t[0x3a + i] = "F" + (i + 1);
  for (let i = 0; i < 12; i++) t[0x68 + i] = "F" + (i + 13);
  for (let i = 1; i <= 9; i++) t[0x58 + i] = "Numpad" + i;
  return t;
})();

export function usageName(usage: number): string {
  return HID_USAGE_CODES[usage] ?? `usage 0x${hex2(usage)}`;
}

export function modifierText(bits: number): string[] {
  return MODIFIER_NAMES.filter((_, i) => bits & (1 << i));
}

/** A readable name of one slot's four bytes. */
export function describeSlot(type: number, code1: number, code2: number, code3: number): string {
  switch (type) {
    case 0x00:
    case 0xff:
      return "none";
    case 0x10: {
      const parts = [...modifierText(code1)];
      if (code2 !== 0 || parts.length === 0) parts.push(usageName(code2));
      return "key " + parts.join("+");
    }
    case 0x20:
      return "button " + (MOUSE_BUTTON_BITS[code1] ?? `0x${hex2(code1)}`);
    case 0x21:
      if (code1 === 0x38) return code2 === 0x01 ? "wheel up" : code2 === 0xff ? "wheel down" : `wheel 0x${hex2(code2)}`;
      if (code1 === 0x55) return "dpi button";
      return `mouse function 0x${hex2(code1)}`;
    case 0x30:
      return `consumer 0x${hex2(code2)}${hex2(code1)}`;
    case 0x70:
      return `macro ${code1} repeat ${code2} mode ${code3}`;
    case 0xf0:
      return code2 === 1 ? "dpi up" : code2 === 2 ? "dpi down" : code2 === 3 ? "dpi switch" : `dpi function 0x${hex2(code2)}`;
    default:
      return `type 0x${hex2(type)} ${hex2(code1)} ${hex2(code2)} ${hex2(code3)}`;
  }
}

/** Decodes the key table's 40 bytes (ten slots). */
export function decodeKeyTable(table: ArrayLike<number>): DecodedSlot[] {
  const out: DecodedSlot[] = [];
  for (let i = 0; i < KEY_SLOTS; i++) {
    const [type, code1, code2, code3] = [0, 1, 2, 3].map((j) => table[4 * i + j] ?? 0);
    out.push({ slot: i, type, code1, code2, code3, text: describeSlot(type, code1, code2, code3) });
  }
  return out;
}

/** The table the mouse leaves the factory with. */
export function factoryKeyTable(): number[] {
  return [...FACTORY_BUTTON_SLOTS, ...FIXED_KEY_SLOTS].flat();
}

/**
 * What the mouse thinks of a button's new action: a list of problems, empty for an
 * action it can play. Slot 0 is the left button, which keeps its own action.
 */
export function slotProblems(slot: number, type: number, code1: number, code2: number, code3: number): string[] {
  const name = `${BUTTON_NAMES[slot] ?? "slot " + slot} button`;
  const out: string[] = [];
  if (slot === 0 && !(type === 0x20 && code1 === 0x01 && code2 === 0 && code3 === 0)) {
    out.push(`${name}: the left button keeps its own action (got ${[type, code1, code2, code3].map(hex2).join(" ")})`);
    return out;
  }
  const rest0 = (...bytes: number[]) => bytes.every((b) => b === 0);
  switch (type) {
    case 0x00:
    case 0xff:
      break;
    case 0x10:
      if (code3 !== 0) out.push(`${name}: keyboard action with code3 0x${hex2(code3)}`);
      if (code1 === 0 && code2 === 0) out.push(`${name}: keyboard action without a key or modifier`);
      break;
    case 0x20:
      if (!(code1 in MOUSE_BUTTON_BITS) || !rest0(code2, code3)) out.push(`${name}: mouse-button action ${[code1, code2, code3].map(hex2).join(" ")}`);
      break;
    case 0x21:
      if (!((code1 === 0x38 && (code2 === 0x01 || code2 === 0xff) && code3 === 0) || (code1 === 0x55 && rest0(code2, code3)))) {
        out.push(`${name}: mouse function ${[code1, code2, code3].map(hex2).join(" ")}`);
      }
      break;
    case 0x30:
      if (code3 !== 0) out.push(`${name}: consumer action with code3 0x${hex2(code3)}`);
      break;
    case 0x70:
      if (code1 >= MACRO_SLOTS) out.push(`${name}: macro ${code1} is beyond the ${MACRO_SLOTS} macro slots`);
      if (![0, 2, 3, 4].includes(code3)) out.push(`${name}: macro play mode ${code3} is not 0, 2, 3 or 4`);
      break;
    case 0xf0:
      if (!(code1 === 0x01 && code2 >= 1 && code2 <= 3 && code3 === 0)) out.push(`${name}: DPI function ${[code1, code2, code3].map(hex2).join(" ")}`);
      break;
    default:
      out.push(`${name}: unknown action type 0x${hex2(type)}`);
  }
  return out;
}
