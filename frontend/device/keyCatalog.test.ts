import { describe, expect, it } from "vitest";
import {
  allKeyEntries,
  describeKey,
  DPI_GROUP,
  KEY_CATALOG,
  keyboardGroups,
  modifierNames,
  mouseFunctionGroups,
  OTHER_GROUP,
  readBackEntries,
  shortcutGroups,
} from "./keyCatalog";

// A stand-in for the English pack: the few texts these cases show.
const EN: Record<string, string> = {
  "102_left": "Left Button",
  "104_right": "Right Button",
  "110_dpi": "DPI",
  "530_macro": "Macro",
  dpiSwitch: "DPI switch",
};
const t = (key: string) => EN[key] ?? key;

describe("KEY_CATALOG", () => {
  it("has the groups in order with their sizes", () => {
    const shape = (set: typeof KEY_CATALOG.universal) => set.map((g) => [g.type, g.name, g.keycodes.length]);
    expect(shape(KEY_CATALOG.universal)).toEqual([
      ["keyboard", "keyboard", 38],
      ["mouse", "mouse", 9],
      ["media", "multimedia", 6],
    ]);
    expect(shape(KEY_CATALOG.windows)).toEqual([
      ["windows", "Windows", 7],
      ["efficiency", "efficiency", 3],
      ["system", "system", 5],
      ["edit", "edit", 14],
    ]);
    expect(shape(KEY_CATALOG.mac)).toEqual([
      ["mac", "Mac", 7],
      ["edit", "edit", 12],
      ["system", "system", 2],
    ]);
    expect([OTHER_GROUP.keycodes.length, DPI_GROUP.keycodes.length]).toEqual([1, 3]);
  });

  it("stores codes as hexadecimal texts and code3 is 0 throughout", () => {
    for (const set of Object.values(KEY_CATALOG))
      for (const g of set)
        for (const e of g.keycodes) {
          for (const c of [e.type, e.code1, e.code2, e.code3]) expect(c).toMatch(/^0x[0-9A-F]{2}$/);
          expect(e.code3).toBe("0x00");
        }
  });

  it("keyboard group: letters, then 0, 1 and the named keys", () => {
    const [kb] = keyboardGroups();
    expect(kb.keycodes.slice(0, 26).map((e) => [e.name, e.code2])).toEqual(
      Array.from({ length: 26 }, (_, i) => [String.fromCharCode(65 + i), 4 + i]),
    );
    expect(kb.keycodes.slice(26).map((e) => [e.name, e.code2, e.desc])).toEqual([
      ["0", 0x27, "数字 0"], ["1", 0x1e, "数字 1"], ["Enter", 0x28, "回车键"], ["Space", 0x2c, "空格键"],
      ["Backspace", 0x2a, "退格键"], ["Tab", 0x2b, "Tab 键"], ["Esc", 0x29, "Esc 键"], ["Delete", 0x4c, "删除键"],
      ["Up", 0x52, "向上键"], ["Down", 0x51, "向下键"], ["Left", 0x50, "向左键"], ["Right", 0x4f, "向右键"],
    ]);
    expect(kb.keycodes.every((e) => e.type === 0x10 && e.code1 === 0)).toBe(true);
  });

  it("the mac edit group has no redo or reset; the system groups differ", () => {
    const macEdit = KEY_CATALOG.mac[1].keycodes.map((e) => e.name);
    expect(macEdit).not.toContain("redo");
    expect(macEdit).not.toContain("resetting");
    const win = KEY_CATALOG.windows[2].keycodes.map((e) => e.code1);
    const mac = KEY_CATALOG.mac[2].keycodes.map((e) => e.code1);
    expect(win.filter((c) => mac.includes(c))).toEqual([]);
  });
});

describe("group builders", () => {
  const names = (groups: { name: string }[]) => groups.map((g) => g.name);
  it.each([
    ["windows", ["mouse", "multimedia", "efficiency", "system"], ["edit", "Windows", "efficiency", "other", "dpi"]],
    ["mac", ["mouse", "multimedia", "system"], ["edit", "Mac", "other", "dpi"]],
    ["other", ["mouse", "multimedia"], ["other", "dpi"]],
  ] as const)("on %s", (platform, mouseList, shortcutList) => {
    expect(names(mouseFunctionGroups(platform))).toEqual(mouseList);
    expect(names(shortcutGroups(platform))).toEqual(shortcutList);
  });

  it("gives numeric codes, show true, and fresh objects on every call", () => {
    const a = shortcutGroups("windows");
    expect(a[0].keycodes[0]).toEqual({ name: "cut", lang: "", desc: "Ctrl + X", type: 0x10, code1: 1, code2: 0x1b, code3: 0 });
    expect(a.every((g) => g.show)).toBe(true);
    a[0].show = false;
    a[0].keycodes[0].name = "changed";
    const b = shortcutGroups("windows");
    expect(b[0].show).toBe(true);
    expect(b[0].keycodes[0].name).toBe("cut");
    expect(KEY_CATALOG.windows[3].keycodes[0].name).toBe("cut");
  });

  it("mac system group shows the brightness keys", () => {
    const sys = mouseFunctionGroups("mac")[2];
    expect(sys.keycodes.map((e) => [e.name, e.type, e.code1])).toEqual([
      ["screenBrightnessUp", 0x30, 0x6f],
      ["screenBrightnessDown", 0x30, 0x70],
    ]);
  });
});

describe("allKeyEntries", () => {
  it("flattens universal, windows, mac, translating names that have a lang key", () => {
    const all = allKeyEntries(t);
    expect(all).toHaveLength(38 + 9 + 6 + 7 + 3 + 5 + 14 + 7 + 12 + 2);
    expect(all[38]).toMatchObject({ name: "Left Button", lang: "102_left", type: 0x20, code1: 1 });
    expect(all[38 + 9 + 6]).toMatchObject({ name: "hideShowDesktop", desc: "LWindows + D" });
    expect(all.some((e) => e.type === 0xf0)).toBe(false);
  });
});

describe("describeKey", () => {
  const entries = readBackEntries(t);
  it.each([
    ["Windows search first, even for Cmd + S", [0x10, 0x08, 0x16, 0x00], "search"],
    ["taskbar before the Mac app switcher", [0x10, 0x08, 0x2b, 0x00], "taskbar"],
    ["left button through its lang key", [0x20, 0x01, 0x00, 0x00], "Left Button"],
    ["entry without lang key gives the pack key", [0x10, 0x08, 0x07, 0x00], "hideShowDesktop"],
    ["unknown shortcut with caption", [0x10, 0x03, 0x04, 0x00], "CTRL+SHIFT+A"],
    ["unknown shortcut without caption", [0x10, 0x01, 0x32, 0x00], "CTRL+0x32"],
    ["no modifiers and no usage", [0x10, 0x00, 0x00, 0x00], "0x0"],
    ["right-hand modifiers", [0x10, 0xa0, 0x4f, 0x00], "WIN+SHIFT+→"],
    ["DPI up", [0xf0, 0x01, 0x01, 0x00], "DPI +"],
    ["DPI switch", [0xf0, 0x01, 0x03, 0x00], "dpiSwitch"],
    ["macro by position", [0x70, 0x02, 0x01, 0x00], "Macro3"],
    ["first macro", [0x70, 0x00, 0x00, 0x02], "Macro1"],
    ["disabled button", [0x20, 0x00, 0x00, 0x00], "123_disable"],
    ["DPI mouse function", [0x21, 0x55, 0x00, 0x00], "DPI"],
    ["nothing matches", [0x30, 0x01, 0x02, 0x00], ""],
    ["no-action slot", [0xff, 0xff, 0xff, 0xff], ""],
  ])("%s", (_case, [type, c1, c2, c3], expected) => {
    expect(describeKey(entries, type, c1, c2, c3, t)).toBe(expected);
  });

  it("the dpiSwitch name translates to its English text", () => {
    expect(t(describeKey(entries, 0xf0, 1, 3, 0, t))).toBe("DPI switch");
  });
});

describe("modifierNames", () => {
  it.each([
    [0x11, ["CTRL"]],
    [0x0f, ["CTRL", "WIN", "ALT", "SHIFT"]],
    [0xf0, ["CTRL", "WIN", "ALT", "SHIFT"]],
    [0x88, ["WIN"]],
    [0x24, ["ALT", "SHIFT"]],
    [0x00, []],
  ])("modifierNames(%i)", (bits, expected) => {
    expect(modifierNames(bits)).toEqual(expected);
  });
});
