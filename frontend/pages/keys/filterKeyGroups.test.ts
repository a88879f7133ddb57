import { describe, expect, it } from "vitest";
import { keyboardGroups, mouseFunctionGroups, shortcutGroups, type KeyGroup } from "../../device/keyCatalog";
import en from "../../locales/en_US.json";
import { filterKeyGroups, keyListMatchers } from "./filterKeyGroups";

const EN = en as Record<string, string>;
const t = (key: string) => EN[key] ?? key;

function filtered(groups: KeyGroup[], keyword: string, translated: boolean) {
  const { groupMatches, keyMatches } = keyListMatchers(t, translated);
  return filterKeyGroups(groups, keyword, groupMatches, keyMatches);
}

/** Group names with the names of the entries they keep. */
const view = (groups: ReturnType<typeof filtered>) =>
  groups.map((g) => [g.name, g._originalIndex, g.keycodes.map((e) => `${e.name}@${e._keyIndex}`)]);

describe("filterKeyGroups on the Instruction list (Windows)", () => {
  const groups = () => shortcutGroups("windows");

  it.each([
    ["an empty keyword keeps every group and entry", ""],
    ["blanks only count as empty", "   "],
  ])("%s", (_name, keyword) => {
    const all = filtered(groups(), keyword, true);
    expect(all.map((g) => g.name)).toEqual(["edit", "Windows", "efficiency", "other", "dpi"]);
    all.forEach((g, gi) => {
      expect(g._originalIndex).toBe(gi);
      g.keycodes.forEach((e, ki) => expect(e._keyIndex).toBe(ki));
    });
    expect(all[0].keycodes).toHaveLength(14);
  });

  it.each([
    // keyword, expected [group, position, entries@position]
    ["edit", [["edit", 0, groups()[0].keycodes.map((e, i) => `${e.name}@${i}`)]]],
    ["cut", [["edit", 0, ["cut@0"]]]],
    ["  CUT ", [["edit", 0, ["cut@0"]]]],
    // matched through the key combination
    ["ctrl + v", [["edit", 0, ["paste@2"]]]],
    ["lwindows + e", [["Windows", 1, ["fileExplorer@1"]]]],
    // the group title "DPI" matches, so the whole group stays
    ["dpi", [["dpi", 4, ["DPI +@0", "DPI -@1", "dpiSwitch@2"]]]],
    ["disable", [["other", 3, ["forbidden@0"]]]],
    ["nothing like this", []],
  ])("%j keeps %j", (keyword, expected) => {
    expect(view(filtered(groups(), keyword, true))).toEqual(expected);
  });

  it("keeps a closed group closed while filtered, and open again when cleared", () => {
    const list = groups().map((g, i) => (i === 0 ? { ...g, show: false } : g));
    const hit = filtered(list, "copy", true);
    expect(hit.map((g) => [g.name, g.show])).toEqual([["edit", false]]);
    const cleared = filtered(list, "", true);
    expect(cleared.map((g) => g.show)).toEqual([false, true, true, true, true]);
  });

  it("does not change the groups it is given", () => {
    const list = groups();
    const before = JSON.stringify(list);
    filtered(list, "cut", true);
    expect(JSON.stringify(list)).toBe(before);
  });
});

describe("filterKeyGroups on the System and Keyboard lists", () => {
  it("matches the translated names of the System list", () => {
    expect(view(filtered(mouseFunctionGroups("windows"), "volume", true))).toEqual([
      ["multimedia", 1, ["volumeUp@4", "volumeDown@5"]],
    ]);
    // "leftButton" is the pack key, not what the user reads
    expect(view(filtered(mouseFunctionGroups("windows"), "leftbutton", true))).toEqual([]);
  });

  it("matches the Keyboard list's own captions and its Chinese descriptions untranslated", () => {
    expect(view(filtered(keyboardGroups(), "回车", false))).toEqual([["keyboard", 0, ["Enter@28"]]]);
    expect(view(filtered(keyboardGroups(), "space", false))).toEqual([["keyboard", 0, ["Space@29", "Backspace@30"]]]);
    // a title match keeps the whole group
    expect(filtered(keyboardGroups(), "keyboard", false)[0].keycodes).toHaveLength(38);
  });
});
