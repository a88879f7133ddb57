import { describe, expect, it } from "vitest";
import {
  HID_KEY_LABELS,
  hidKeyLabel,
  KC_CODES,
  KC_LABELS,
  WEB_CODE_TO_HID,
  WEB_CODE_TO_KC,
  WEB_CODE_TO_LABEL,
  webCodeLabel,
  webCodeToHid,
} from "./keyNames";

describe("key-name table sizes", () => {
  it.each([
    ["HID_KEY_LABELS", HID_KEY_LABELS.length, 105],
    ["KC_CODES", Object.keys(KC_CODES).length, 123],
    ["WEB_CODE_TO_HID", Object.keys(WEB_CODE_TO_HID).length, 126],
    ["KC_LABELS", Object.keys(KC_LABELS).length, 111],
    ["WEB_CODE_TO_LABEL", Object.keys(WEB_CODE_TO_LABEL).length, 114],
  ])("%s has %i rows", (_name, size, expected) => {
    expect(size).toBe(expected);
  });

  it("every web code names a key that exists", () => {
    for (const name of Object.values(WEB_CODE_TO_KC)) expect(KC_CODES).toHaveProperty(name);
  });

  it("HID_KEY_LABELS holds each usage once, in ascending order", () => {
    const codes = HID_KEY_LABELS.map((r) => r.code);
    expect(codes).toEqual([...new Set(codes)].sort((a, b) => a - b));
  });

  it("the captionless keys are exactly F14-F24 and JYEN", () => {
    const missing = Object.keys(KC_CODES).filter((n) => !(n in KC_LABELS));
    expect(missing.sort()).toEqual(
      ["KC_JYEN", ...Array.from({ length: 11 }, (_, i) => `KC_F${14 + i}`)].sort(),
    );
    const unlabelled = Object.keys(WEB_CODE_TO_HID).filter((c) => !(c in WEB_CODE_TO_LABEL));
    expect(unlabelled.sort()).toEqual(["IntlYen", ...Array.from({ length: 11 }, (_, i) => `F${14 + i}`)].sort());
  });
});

describe("WEB_CODE_TO_HID", () => {
  // Usages of the KeyboardEvent.code standard, and the table's own exceptions.
  it.each([
    ["KeyA", 0x04], ["KeyZ", 0x1d], ["Digit1", 0x1e], ["Digit0", 0x27], ["Enter", 0x28], ["Escape", 0x29],
    ["Backspace", 0x2a], ["Tab", 0x2b], ["Space", 0x2c], ["Minus", 0x2d], ["Equal", 0x2e], ["BracketLeft", 0x2f],
    ["BracketRight", 0x30], ["Backslash", 0x31], ["Semicolon", 0x33], ["Quote", 0x34], ["Backquote", 0x35],
    ["Comma", 0x36], ["Period", 0x37], ["Slash", 0x38], ["CapsLock", 0x39], ["F1", 0x3a], ["F12", 0x45],
    ["PrintScreen", 0x46], ["ScrollLock", 0x47], ["Pause", 0x48], ["Insert", 0x49], ["Home", 0x4a],
    ["PageUp", 0x4b], ["Delete", 0x4c], ["End", 0x4d], ["PageDown", 0x4e], ["ArrowRight", 0x4f],
    ["ArrowLeft", 0x50], ["ArrowDown", 0x51], ["ArrowUp", 0x52], ["NumLock", 0x53], ["NumpadDivide", 0x54],
    ["NumpadMultiply", 0x55], ["NumpadSubtract", 0x56], ["NumpadAdd", 0x57], ["NumpadEnter", 0x58],
    ["Numpad1", 0x59], ["Numpad9", 0x61], ["Numpad0", 0x62], ["NumpadDecimal", 0x63], ["ContextMenu", 0x65],
    ["NumpadEqual", 0x67], ["F13", 0x68], ["F24", 0x73], ["Help", 0x75], ["IntlRo", 0x87], ["IntlYen", 0x89],
    ["ControlLeft", 0xe0], ["ShiftLeft", 0xe1], ["AltLeft", 0xe2], ["MetaLeft", 0xe3], ["OSLeft", 0xe3],
    ["ControlRight", 0xe4], ["ShiftRight", 0xe5], ["AltRight", 0xe6], ["MetaRight", 0xe7], ["OSRight", 0xe7],
    ["NumpadComma", 0x36], ["AudioVolumeUp", 0xa9], ["AudioVolumeDown", 0xaa], ["AudioVolumeMute", 0xa8],
  ])("%s → %i", (code, usage) => {
    expect(WEB_CODE_TO_HID[code]).toBe(usage);
  });

  it("a code outside the table has no usage", () => {
    expect(webCodeToHid("IntlBackslash")).toBe(0);
    expect(webCodeToHid(undefined)).toBe(0);
    expect(webCodeToHid("toString")).toBe(0);
  });
});

describe("captions", () => {
  it.each([
    [0x04, "A"], [0x1e, "1"], [0x27, "0"], [0x31, "\\"], [0x32, ""], [0x34, "'"], [0x35, "`"], [0x39, "Caps Lock"],
    [0x45, "F12"], [0x4f, "→"], [0x52, "↑"], [0x63, "Num ."], [0x64, "Intl \\"], [0x65, "Menu"], [0x66, ""],
    [0xe3, "LGUI"], [0xe7, "RGUI"],
  ])("hidKeyLabel(%i) = %j", (usage, caption) => {
    expect(hidKeyLabel(usage)).toBe(caption);
  });

  it.each([
    ["KeyQ", "Q"], ["Digit2", "2 @"], ["Backslash", "\\ |"], ["Quote", "' \""], ["Backquote", "`"],
    ["NumpadComma", ", <"], ["OSRight", "WIN"], ["ControlRight", "CTRL"], ["F13", "F13"], ["Numpad0", "Num 0"],
    ["NumpadDivide", "÷"], ["AudioVolumeMute", "Mute"], ["IntlRo", "/"], ["F14", ""], ["IntlYen", ""],
    ["IntlBackslash", ""],
  ])("webCodeLabel(%s) = %j", (code, caption) => {
    expect(webCodeLabel(code)).toBe(caption);
  });
});
