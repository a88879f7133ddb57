// Every button action the key lists offer, in titled groups, with its key slot bytes.
import { hidKeyLabel } from "./keyNames";
import { KeySlotType } from "./mouseConfig";

/** A catalogue entry as stored: codes as hexadecimal texts. */
export interface CatalogEntry {
  name: string;
  lang: string;
  desc: string;
  type: string;
  code1: string;
  code2: string;
  code3: string;
}

export interface CatalogGroup {
  type: string;
  name: string;
  keycodes: readonly CatalogEntry[];
}

/** An action with numeric codes, as the builders hand it out. */
export interface KeyEntry {
  name: string;
  lang: string;
  desc: string;
  type: number;
  code1: number;
  code2: number;
  code3: number;
}

export interface KeyGroup {
  type: string;
  name: string;
  show: boolean;
  keycodes: KeyEntry[];
}

export type Translate = (key: string) => string;

function k(name: string, lang: string, desc: string, type: string, code1: string, code2: string): CatalogEntry {
  return { name, lang, desc, type, code1, code2, code3: "0x00" };
}

const hex = (n: number) => "0x" + n.toString(16).toUpperCase().padStart(2, "0");

const LETTERS: CatalogEntry[] = Array.from({ length: 26 }, (_, i) =>
  k(String.fromCharCode(0x41 + i), "", "", "0x10", "0x00", hex(0x04 + i)),
);

const KEYBOARD_GROUP: CatalogGroup = {
  type: "keyboard",
  name: "keyboard",
  keycodes: [
    ...LETTERS,
    k("0", "", "数字 0", "0x10", "0x00", "0x27"),
    k("1", "", "数字 1", "0x10", "0x00", "0x1E"),
    k("Enter", "", "回车键", "0x10", "0x00", "0x28"),
    k("Space", "", "空格键", "0x10", "0x00", "0x2C"),
    k("Backspace", "", "退格键", "0x10", "0x00", "0x2A"),
    k("Tab", "", "Tab 键", "0x10", "0x00", "0x2B"),
    k("Esc", "", "Esc 键", "0x10", "0x00", "0x29"),
    k("Delete", "", "删除键", "0x10", "0x00", "0x4C"),
    k("Up", "", "向上键", "0x10", "0x00", "0x52"),
    k("Down", "", "向下键", "0x10", "0x00", "0x51"),
    k("Left", "", "向左键", "0x10", "0x00", "0x50"),
    k("Right", "", "向右键", "0x10", "0x00", "0x4F"),
  ],
};

const MOUSE_GROUP: CatalogGroup = {
  type: "mouse",
  name: "mouse",
  keycodes: [
    k("leftButton", "102_left", "", "0x20", "0x01", "0x00"),
    k("rightButton", "104_right", "", "0x20", "0x02", "0x00"),
    k("middleButton", "105_middle", "", "0x20", "0x04", "0x00"),
    k("forward", "106_forward", "", "0x20", "0x10", "0x00"),
    k("backward", "107_back", "", "0x20", "0x08", "0x00"),
    k("scrollUp", "108_scrollup", "", "0x21", "0x38", "0x01"),
    k("scrollDown", "109_scrolldown", "", "0x21", "0x38", "0xFF"),
    k("DPI", "110_dpi", "", "0x21", "0x55", "0x00"),
    k("forbidden", "123_disable", "", "0x20", "0x00", "0x00"),
  ],
};

const MEDIA_GROUP: CatalogGroup = {
  type: "media",
  name: "multimedia",
  keycodes: [
    k("playPause", "129_play_pause", "", "0x30", "0xCD", "0x00"),
    k("mute", "128_mute", "", "0x30", "0xE2", "0x00"),
    k("previousTrack", "131_prev", "", "0x30", "0xB6", "0x00"),
    k("nextTrack", "132_next", "", "0x30", "0xB5", "0x00"),
    k("volumeUp", "126_add_volume", "", "0x30", "0xE9", "0x00"),
    k("volumeDown", "127_reduce_volume", "", "0x30", "0xEA", "0x00"),
  ],
};

const WINDOWS_GROUP: CatalogGroup = {
  type: "windows",
  name: "Windows",
  keycodes: [
    k("hideShowDesktop", "", "LWindows + D", "0x10", "0x08", "0x07"),
    k("fileExplorer", "", "LWindows + E", "0x10", "0x08", "0x08"),
    k("lockScreen", "", "LWindows + L", "0x10", "0x08", "0x0F"),
    k("search", "", "LWindows + S", "0x10", "0x08", "0x16"),
    k("taskbar", "", "LWindows + Tab", "0x10", "0x08", "0x2B"),
    k("run", "", "LWindows + R", "0x10", "0x08", "0x15"),
    k("windowsSettingsCenter", "", "LWindows + I", "0x10", "0x08", "0x0C"),
  ],
};

const EFFICIENCY_GROUP: CatalogGroup = {
  type: "efficiency",
  name: "efficiency",
  keycodes: [
    k("appSwitcher", "", "Alt + Tab", "0x10", "0x04", "0x2B"),
    k("closeWindow", "", "Alt + F4", "0x10", "0x04", "0x3D"),
    k("taskManager", "", "Ctrl + Shift + Esc", "0x10", "0x03", "0x29"),
  ],
};

const WINDOWS_SYSTEM_GROUP: CatalogGroup = {
  type: "system",
  name: "system",
  keycodes: [
    k("browserHomePage", "134_homepage", "", "0x30", "0x23", "0x02"),
    k("browserRefresh", "135_refresh", "", "0x30", "0x27", "0x02"),
    k("browserBackward", "138_back", "", "0x30", "0x24", "0x02"),
    k("calculator", "141_calculator", "", "0x30", "0x92", "0x01"),
    k("myComputer", "142_computer", "", "0x30", "0x94", "0x01"),
  ],
};

const WINDOWS_EDIT_GROUP: CatalogGroup = {
  type: "edit",
  name: "edit",
  keycodes: [
    k("cut", "", "Ctrl + X", "0x10", "0x01", "0x1B"),
    k("copy", "", "Ctrl + C", "0x10", "0x01", "0x06"),
    k("paste", "", "Ctrl + V", "0x10", "0x01", "0x19"),
    k("redo", "", "Ctrl + Y", "0x10", "0x01", "0x1C"),
    k("selectAll", "", "Ctrl + A", "0x10", "0x01", "0x04"),
    k("undo", "", "Ctrl + Z", "0x10", "0x01", "0x1D"),
    k("save", "", "Ctrl + S", "0x10", "0x01", "0x16"),
    k("find", "", "Ctrl + F", "0x10", "0x01", "0x09"),
    k("new", "", "Ctrl + N", "0x10", "0x01", "0x11"),
    k("closeItem", "", "Ctrl + W", "0x10", "0x01", "0x1A"),
    k("open", "", "Ctrl + O", "0x10", "0x01", "0x12"),
    k("zoomIn", "", "Ctrl + =", "0x10", "0x01", "0x2E"),
    k("zoomOut", "", "Ctrl + -", "0x10", "0x01", "0x2D"),
    k("resetting", "", "Ctrl + 0", "0x10", "0x01", "0x27"),
  ],
};

const MAC_GROUP: CatalogGroup = {
  type: "mac",
  name: "Mac",
  keycodes: [
    k("spotlight", "", "Cmd + Space", "0x10", "0x08", "0x2C"),
    k("hideApp", "", "Cmd + H", "0x10", "0x08", "0x0B"),
    k("quitApp", "", "Cmd + Q", "0x10", "0x08", "0x14"),
    k("appSwitcher", "", "Cmd + Tab", "0x10", "0x08", "0x2B"),
    k("forceQuit", "", "Cmd + Option + Esc", "0x10", "0x0C", "0x29"),
    k("preferences", "", "Cmd + ,", "0x10", "0x08", "0x36"),
    k("missionControl", "", "Ctrl + Up", "0x10", "0x01", "0x52"),
  ],
};

const MAC_EDIT_GROUP: CatalogGroup = {
  type: "edit",
  name: "edit",
  keycodes: [
    k("cut", "", "Cmd + X", "0x10", "0x08", "0x1B"),
    k("copy", "", "Cmd + C", "0x10", "0x08", "0x06"),
    k("paste", "", "Cmd + V", "0x10", "0x08", "0x19"),
    k("selectAll", "", "Cmd + A", "0x10", "0x08", "0x04"),
    k("undo", "", "Cmd + Z", "0x10", "0x08", "0x1D"),
    k("save", "", "Cmd + S", "0x10", "0x08", "0x16"),
    k("find", "", "Cmd + F", "0x10", "0x08", "0x09"),
    k("closeItem", "", "Cmd + W", "0x10", "0x08", "0x1A"),
    k("new", "", "Cmd + N", "0x10", "0x08", "0x11"),
    k("open", "", "Cmd + O", "0x10", "0x08", "0x12"),
    k("zoomIn", "", "Cmd + =", "0x10", "0x08", "0x2E"),
    k("zoomOut", "", "Cmd + -", "0x10", "0x08", "0x2D"),
  ],
};

const MAC_SYSTEM_GROUP: CatalogGroup = {
  type: "system",
  name: "system",
  keycodes: [
    k("screenBrightnessUp", "144_screenBrightnessUp", "", "0x30", "0x6F", "0x00"),
    k("screenBrightnessDown", "145_screenBrightnessDown", "", "0x30", "0x70", "0x00"),
  ],
};

/** Freezes the catalogue's tables so that no page can change them in place. */
function freeze<T>(value: T): T {
  if (value && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const v of Object.values(value)) freeze(v);
  }
  return value;
}

export const KEY_CATALOG: {
  readonly universal: readonly CatalogGroup[];
  readonly windows: readonly CatalogGroup[];
  readonly mac: readonly CatalogGroup[];
} = freeze({
  universal: [KEYBOARD_GROUP, MOUSE_GROUP, MEDIA_GROUP],
  windows: [WINDOWS_GROUP, EFFICIENCY_GROUP, WINDOWS_SYSTEM_GROUP, WINDOWS_EDIT_GROUP],
  mac: [MAC_GROUP, MAC_EDIT_GROUP, MAC_SYSTEM_GROUP],
});

/** Not in the catalogue; the shortcut list appends them. */
export const OTHER_GROUP: CatalogGroup = freeze({
  type: "other",
  name: "other",
  keycodes: [k("forbidden", "", "", "0x20", "0x00", "0x00")],
});

export const DPI_GROUP: CatalogGroup = freeze({
  type: "dpi",
  name: "dpi",
  keycodes: [
    k("DPI +", "", "", "0xF0", "0x01", "0x01"),
    k("DPI -", "", "", "0xF0", "0x01", "0x02"),
    k("dpiSwitch", "", "", "0xF0", "0x01", "0x03"),
  ],
});

/** The platform that picks the shortcut groups (the desktop host runs on Windows). */
export type KeyPlatform = "mac" | "windows" | "other" | "unknown";

function toEntry(e: CatalogEntry): KeyEntry {
  return {
    name: e.name,
    lang: e.lang,
    desc: e.desc,
    type: parseInt(e.type, 16),
    code1: parseInt(e.code1, 16),
    code2: parseInt(e.code2, 16),
    code3: parseInt(e.code3, 16),
  };
}

function toGroup(g: CatalogGroup): KeyGroup {
  return { type: g.type, name: g.name, show: true, keycodes: g.keycodes.map(toEntry) };
}

function group(set: readonly CatalogGroup[], type: string): CatalogGroup {
  const found = set.find((g) => g.type === type);
  if (!found) throw new Error("key catalogue has no group " + type);
  return found;
}

/** The system-key list: mouse and media, then the platform's groups. */
export function mouseFunctionGroups(platform: KeyPlatform): KeyGroup[] {
  const groups = [group(KEY_CATALOG.universal, "mouse"), group(KEY_CATALOG.universal, "media")];
  if (platform === "windows") groups.push(group(KEY_CATALOG.windows, "efficiency"), group(KEY_CATALOG.windows, "system"));
  else if (platform === "mac") groups.push(group(KEY_CATALOG.mac, "system"));
  return groups.map(toGroup);
}

/** The keyboard-key list. */
export function keyboardGroups(): KeyGroup[] {
  return [toGroup(group(KEY_CATALOG.universal, "keyboard"))];
}

/** The shortcut list: the platform's edit and shortcut groups, then "other" and "dpi". */
export function shortcutGroups(platform: KeyPlatform): KeyGroup[] {
  const groups: CatalogGroup[] = [];
  if (platform === "windows") {
    groups.push(
      group(KEY_CATALOG.windows, "edit"),
      group(KEY_CATALOG.windows, "windows"),
      group(KEY_CATALOG.windows, "efficiency"),
    );
  } else if (platform === "mac") {
    groups.push(group(KEY_CATALOG.mac, "edit"), group(KEY_CATALOG.mac, "mac"));
  }
  groups.push(OTHER_GROUP, DPI_GROUP);
  return groups.map(toGroup);
}

/** Every catalogue entry (universal, windows, mac), flattened; names translated where a `lang` key exists. */
export function allKeyEntries(t: Translate): KeyEntry[] {
  const out: KeyEntry[] = [];
  for (const set of [KEY_CATALOG.universal, KEY_CATALOG.windows, KEY_CATALOG.mac]) {
    for (const g of set) {
      for (const e of g.keycodes) {
        const entry = toEntry(e);
        if (entry.lang) entry.name = t(entry.lang);
        out.push(entry);
      }
    }
  }
  return out;
}

/**
 * The name a key list gives the action of a slot: the first entry with these
 * bytes, of the catalogue (universal, windows, mac) and then "other" and
 * "dpi", untranslated as the entry holds it. The lists, the factory keys and
 * the restores name a button's action so; a slot read back from the mouse
 * takes the same name, so that one action shows one label whichever way it
 * reached the button. Undefined for a slot that no list offers.
 */
export function listedActionName(type: number, code1: number, code2: number, code3: number): string | undefined {
  for (const set of [KEY_CATALOG.universal, KEY_CATALOG.windows, KEY_CATALOG.mac, [OTHER_GROUP, DPI_GROUP]]) {
    for (const g of set) {
      for (const e of g.keycodes) {
        const entry = toEntry(e);
        if (sameSlot(entry, type, code1, code2, code3)) return entry.name;
      }
    }
  }
  return undefined;
}

/** The entries a read-back key slot is named from: every catalogue entry, then "other" and "dpi". */
export function readBackEntries(t: Translate): KeyEntry[] {
  return [...allKeyEntries(t), ...OTHER_GROUP.keycodes.map(toEntry), ...DPI_GROUP.keycodes.map(toEntry)];
}

const MODIFIERS: ReadonlyArray<readonly [string, number]> = [
  ["CTRL", 0x11],
  ["WIN", 0x88],
  ["ALT", 0x44],
  ["SHIFT", 0x22],
];

/** The modifier names of a modifier byte, left- or right-hand bit alike. */
export function modifierNames(bits: number): string[] {
  return MODIFIERS.filter(([, mask]) => (bits & mask) !== 0).map(([name]) => name);
}

function sameSlot(e: KeyEntry, type: number, code1: number, code2: number, code3: number): boolean {
  return e.type === type && e.code1 === code1 && e.code2 === code2 && e.code3 === code3;
}

/** The display name of a key slot read back from the mouse. */
export function describeKey(
  entries: readonly KeyEntry[],
  type: number,
  code1: number,
  code2: number,
  code3: number,
  t: Translate,
): string {
  const known = allKeyEntries(t).find((e) => sameSlot(e, type, code1, code2, code3));
  if (known) return known.name;
  if (type === KeySlotType.KEYBOARD) {
    const caption = hidKeyLabel(code2) || "0x" + code2.toString(16).toUpperCase();
    return [...modifierNames(code1), caption].join("+");
  }
  if (type === KeySlotType.MACRO) return t("530_macro") + String(code1 + 1);
  const other = entries.find((e) => sameSlot(e, type, code1, code2, code3));
  if (!other) return "";
  return other.lang ? t(other.lang) : other.name;
}
