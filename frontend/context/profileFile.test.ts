import { cloneDeep } from "lodash-es";
import { describe, expect, it } from "vitest";
import {
  importedProfileName,
  isImportableProfileData,
  profileFileName,
  profileFileText,
  readProfileFile,
  type ProfileImport,
} from "./profileFile";
import {
  ONBOARD_NAME_TRANSLATIONS,
  PROFILE_LIMITS,
  profileNameErrorText,
  validateProfileName,
  validateProfileRename,
  withOnboardNames,
} from "./profileNames";
import { DEFAULT_PROFILES } from "../model/defaults";
import type { Profile } from "../model/types";

const DEVICE = "ZK VORSEL";
const profile = (name: string, active = false): Profile => ({ ...(cloneDeep(DEFAULT_PROFILES[0]) as Profile), name, active });
const named = (...names: string[]) => names.map((name, i) => profile(name, i === 0));
/**
 * A member nested far deeper than anything of a profile (copying it whole
 * overflows the stack): a mark here, which a file's text holds as the nested lists.
 */
const DEEP = "\u0000nested\u0000";
const deeplyNested = (): unknown => DEEP;
const DEEP_TEXT = "[".repeat(200_000) + "]".repeat(200_000);

describe("create field", () => {
  const list = named("onboardConfig", "Work");
  const cases: [string, string, ReturnType<typeof validateProfileName>][] = [
    ["empty", "", "lengthNotAllowEmpty"],
    ["spaces only", "   ", "lengthNotAllowEmpty"],
    ["tab and line break only", "\t\n", "lengthNotAllowEmpty"],
    ["21 characters", "a".repeat(21), "lengthLimit"],
    ["20 characters", "a".repeat(20), null],
    ["21 with the spaces counted", " " + "a".repeat(19) + " ", "lengthLimit"],
    ["11 emoji are 22 code units", "😀".repeat(11), "lengthLimit"],
    ["10 emoji are 20 code units", "😀".repeat(10), null],
    ["too long before forbidden", "<".repeat(21), "lengthLimit"],
    ...[..."<>:\"/\\|?*"].map((c): [string, string, "specialCharacters"] => [`holding ${c}`, `a${c}b`, "specialCharacters"]),
    ["a NUL", "a\u0000", "specialCharacters"],
    ["a control character", "a\u0001b", "specialCharacters"],
    ["U+001F", "a\u001f", "specialCharacters"],
    ["DEL is not a control character here", "a\u007f", null],
    ["an existing name", "Work", "haveSameName"],
    ["the onboard profile's stored name", "onboardConfig", "haveSameName"],
    ["another letter case", "work", null],
    ["kept with its spaces", " Work ", null],
    ["Chinese", "游戏配置", null],
  ];
  it.each(cases)("%s", (_label, text, expected) => {
    expect(validateProfileName(text, list)).toBe(expected);
  });

  it("shows the fixed text for forbidden characters in every language, the pack's otherwise", () => {
    const t = (key: string) => `<${key}>`;
    expect(profileNameErrorText("specialCharacters", t)).toBe("配置名称不能包含特殊字符");
    expect(profileNameErrorText("haveSameName", t)).toBe("<haveSameName>");
  });
});

describe("rename field", () => {
  const list = named("onboardConfig", "Work", "Home");
  const cases: [string, string, ReturnType<typeof validateProfileRename>][] = [
    ["its own name", "Work", null],
    ["another profile's name", "Home", "isHave"],
    ["the onboard profile's name", "onboardConfig", "isHave"],
    ["empty", "", "lengthLimit"],
    ["21 characters", "b".repeat(21), "lengthLimit"],
    ["another's name before length", "Home", "isHave"],
    ["spaces only", "  ", null],
    ["a slash", "a/b", null],
  ];
  it.each(cases)("%s", (_label, text, expected) => {
    expect(validateProfileRename(text, list, 1)).toBe(expected);
  });
});

describe("file name of an export", () => {
  const cases: [string, string][] = [
    ["Onboard configuration", "Onboard configuration.json"],
    ["a/b", "a_b.json"],
    ["a:b*c", "a_b_c.json"],
    ["   ", "profile.json"],
    ["", "profile.json"],
    ["?", "_.json"],
    ['\\/:*?"<>|', "_________.json"],
    ["  Work  ", "Work.json"],
    ["板载配置", "板载配置.json"],
  ];
  it.each(cases)("%j gives %j", (name, expected) => expect(profileFileName(name)).toBe(expected));
});

describe("onboard names", () => {
  it("lists the nine pack texts in order", () => {
    expect(ONBOARD_NAME_TRANSLATIONS).toEqual([
      "板载配置",
      "Встроеная конфигурация",
      "Konfiguracja pokładowa.",
      "온보드 구성",
      "オンボード設定",
      "Configuration intégrée",
      "Configuración integrada",
      "Onboard configuration",
      "Onboard-Konfiguration",
    ]);
  });

  it("puts every translated onboard name back, and keeps the same list when there is none", () => {
    const list = named("onboardConfig", "Onboard configuration", "Work", "板载配置", "Konfiguracja pokładowa");
    expect(withOnboardNames(list).map((p) => p.name)).toEqual([
      "onboardConfig",
      "onboardConfig",
      "Work",
      "onboardConfig",
      "Konfiguracja pokładowa",
    ]);
    const plain = named("onboardConfig", "Work");
    expect(withOnboardNames(plain)).toBe(plain);
  });
});

describe("profile file text", () => {
  it("writes the onboard profile as the format gives it", () => {
    const text = profileFileText(DEVICE, profile("onboardConfig", true), "板载配置");
    const keyLines = (index: number, keyName: string, lang: string, code1: number) =>
      [
        "      {",
        `        "index": ${index},`,
        `        "keyValue": ${index},`,
        `        "keyName": "${keyName}",`,
        `        "lang": "${lang}",`,
        '        "type": 32,',
        `        "code1": ${code1},`,
        '        "code2": 0,',
        '        "code3": 0',
        "      }",
      ].join("\n");
    const expected = [
      "{",
      '  "deviceModel": "ZK VORSEL",',
      '  "profileData": {',
      '    "name": "板载配置",',
      '    "active": true,',
      '    "mouseKeys": [',
      [
        keyLines(0, "leftButton", "102_left", 1),
        keyLines(1, "rightButton", "104_right", 2),
        keyLines(2, "middleButton", "105_middle", 4),
        keyLines(3, "backward", "107_back", 8),
        keyLines(4, "forward", "106_forward", 16),
      ].join(",\n"),
      "    ],",
      '    "defaultConfig": {',
      '      "report_rate": 3,',
      '      "dpi_index": 2,',
      '      "dpi_flag": 6,',
      '      "dpi_count": 6,',
      '      "dpi1_value": 800,',
      '      "dpi2_value": 1600,',
      '      "dpi3_value": 2400,',
      '      "dpi4_value": 3200,',
      '      "dpi5_value": 4800,',
      '      "dpi6_value": 12800,',
      '      "scroll_flag": 0,',
      '      "lod_value": 1,',
      '      "sensor_flag": 0,',
      '      "key_respond": 8,',
      '      "sleep_light": 20,',
      '      "wakeup_flag": 1,',
      '      "highspeed_mode": 0,',
      '      "lighting_effect": 0',
      "    }",
      "  }",
      "}",
    ].join("\n");
    expect(text).toBe(expected);
  });

  it("keeps the profile's own member order and whatever it holds beyond the four", () => {
    const odd = { defaultConfig: profile("x").defaultConfig, name: "x", extra: "kept", mouseKeys: profile("x").mouseKeys, active: false };
    const parsed = JSON.parse(profileFileText(DEVICE, odd as unknown as Profile, "Shown"));
    expect(Object.keys(parsed)).toEqual(["deviceModel", "profileData"]);
    expect(Object.keys(parsed.profileData)).toEqual(["defaultConfig", "name", "extra", "mouseKeys", "active"]);
    expect(parsed.profileData.name).toBe("Shown");
  });
});

describe("importing a profile file", () => {
  const fileOf = (data: unknown, deviceModel: unknown = DEVICE) =>
    JSON.stringify({ deviceModel, profileData: data }, null, 2).split(JSON.stringify(DEEP)).join(DEEP_TEXT);
  const good = () => profile("Saved", true) as unknown as Record<string, unknown>;
  const refused = (notice: object): ProfileImport => ({ kind: "refused", notice } as ProfileImport);
  const errorType = refused({ title: "errorType" });
  const failType = refused({ title: "importFail", description: "failTypeError" });

  function read(text: string, fileName = "Work.json", profiles = named("onboardConfig")) {
    return readProfileFile(text, fileName, { deviceName: DEVICE, profiles });
  }

  it("names the profile after the file, adds (n) until it is unique, and keeps it inactive", () => {
    const result = read(fileOf(good()), "Work.JSON", named("onboardConfig", "Work", "Work(1)"));
    expect(result.kind).toBe("accepted");
    const added = (result as Extract<ProfileImport, { kind: "accepted" }>).profile;
    expect(added.name).toBe("Work(2)");
    expect(added.active).toBe(false);
    expect(added.mouseKeys).toEqual(DEFAULT_PROFILES[0].mouseKeys);
    expect(added.defaultConfig).toEqual(DEFAULT_PROFILES[0].defaultConfig);
  });

  const nameCases: [string, unknown, string[], string][] = [
    ["Work.json", "Saved", ["onboardConfig"], "Work"],
    ["Work.JSON", "Saved", ["onboardConfig", "Work"], "Work(1)"],
    ["Work.json.json", "Saved", [], "Work.json"],
    [".json", "Saved", [], "Saved"],
    [".json", "", [], "profile"],
    [".json", undefined, ["profile"], "profile(1)"],
    ["work.json", "Saved", ["Work"], "work"],
  ];
  it.each(nameCases)("file %j with profile name %j among %j is named %j", (fileName, dataName, existing, expected) => {
    expect(importedProfileName(fileName, dataName, existing.map((name) => ({ name })))).toBe(expected);
  });

  const fileCases: [string, string, ProfileImport][] = [
    ["an empty file", "", { kind: "empty" }],
    ["text that is not JSON", "{not json", failType],
    ["JSON null", "null", failType],
    ["an empty object", "{}", errorType],
    ["a number", "42", errorType],
    ["a list", "[]", errorType],
    ["no profileData", JSON.stringify({ deviceModel: DEVICE }), errorType],
    ["an empty deviceModel", fileOf(good(), ""), errorType],
    ["a false profileData", JSON.stringify({ deviceModel: DEVICE, profileData: false }), errorType],
    ["another product's file", fileOf(good(), "OTHER MOUSE"), refused({ title: "notApplicable" })],
    ["another letter case of the product", fileOf(good(), "zk vorsel"), refused({ title: "notApplicable" })],
  ];
  it.each(fileCases)("%s", (_label, text, expected) => expect(read(text)).toEqual(expected));

  it("refuses a sixth profile's import once six are there", () => {
    const six = named("onboardConfig", "a", "b", "c", "d", "e");
    expect(six).toHaveLength(PROFILE_LIMITS.maxProfiles);
    expect(read(fileOf(good()), "Work.json", six)).toEqual(refused({ title: "importFail", description: "maxLimit" }));
    expect(read(fileOf(good()), "Work.json", six.slice(0, 5)).kind).toBe("accepted");
  });

  const withKey = (i: number, patch: Record<string, unknown>) => {
    const data = good();
    (data.mouseKeys as Record<string, unknown>[])[i] = { ...(data.mouseKeys as Record<string, unknown>[])[i], ...patch };
    return data;
  };
  const withConfig = (patch: Record<string, unknown>) => {
    const data = good();
    data.defaultConfig = { ...(data.defaultConfig as object), ...patch };
    return data;
  };
  const without = (member: string, inConfig = false) => {
    const data = good();
    if (inConfig) delete (data.defaultConfig as Record<string, unknown>)[member];
    else delete data[member];
    return data;
  };

  const malformed: [string, unknown][] = [
    ["a list", []],
    ["a text", "profile"],
    ["a name that is a number", { ...good(), name: 7 }],
    ["a name longer than any", { ...good(), name: "n".repeat(1025) }],
    ["a name nested deeply", { ...good(), name: deeplyNested() }],
    ["no mouseKeys", without("mouseKeys")],
    ["four keys", { ...good(), mouseKeys: (good().mouseKeys as unknown[]).slice(0, 4) }],
    ["six keys", { ...good(), mouseKeys: [...(good().mouseKeys as unknown[]), (good().mouseKeys as unknown[])[4]] }],
    ["keys out of order", { ...good(), mouseKeys: [...(good().mouseKeys as unknown[])].reverse() }],
    ["a key without index", withKey(2, { index: undefined })],
    ["a key whose name is not a text", withKey(2, { keyName: 5 })],
    ["a type as text", withKey(2, { type: "32" })],
    ["a code above 255", withKey(3, { code1: 256 })],
    ["a negative code", withKey(3, { code2: -1 })],
    ["a fractional code", withKey(4, { code3: 1.5 })],
    ["a null key", { ...good(), mouseKeys: [...(good().mouseKeys as unknown[]).slice(0, 4), null] }],
    ["the left button reassigned", withKey(0, { type: 0x10, code1: 4 })],
    ["the left button as right button", withKey(0, { code1: 2 })],
    // Actions the mouse does not take on a button.
    ["a key of type 0x99", withKey(2, { type: 0x99, code1: 1, code2: 0, code3: 0 })],
    ["a macro with play mode 9", withKey(3, { type: 0x70, code1: 0, code2: 1, code3: 9 })],
    ["a macro beyond the 32 slots", withKey(3, { type: 0x70, code1: 32, code2: 1, code3: 0 })],
    ["a mouse button that is not one", withKey(1, { type: 0x20, code1: 3 })],
    ["a keyboard action without a key", withKey(1, { type: 0x10, code1: 0, code2: 0, code3: 0 })],
    ["a DPI function beyond switch", withKey(4, { type: 0xf0, code1: 1, code2: 4, code3: 0 })],
    ["a key name longer than any", withKey(2, { keyName: "k".repeat(1025) })],
    ["a key name nested deeply", withKey(2, { keyName: deeplyNested() })],
    ["a key for another button", withKey(2, { keyValue: 3 })],
    ["no defaultConfig", without("defaultConfig")],
    ["a defaultConfig list", { ...good(), defaultConfig: [] }],
    ["a factory field missing", without("lighting_effect", true)],
    ["a DPI value as text", withConfig({ dpi1_value: "800" })],
    ["a DPI value above 65535", withConfig({ dpi3_value: 65536 })],
    ["report_rate below -1", withConfig({ report_rate: -2 })],
    ["dpi_index above 254", withConfig({ dpi_index: 255 })],
    ["a byte field above 255", withConfig({ sleep_light: 256 })],
    ["a byte field negative", withConfig({ scroll_flag: -1 })],
    ["a fractional field", withConfig({ lod_value: 0.5 })],
    ["a wake-up flag that does not fit its four bits", withConfig({ wakeup_flag: 16 })],
    ["a move-light flag that does not fit its four bits", withConfig({ move_light_flag: 16 })],
    ["null in a field", withConfig({ key_respond: null })],
    // Values the mouse does not take, though the record's bytes could carry them.
    ["a DPI stage of 0", withConfig({ dpi1_value: 0 })],
    ["a DPI stage below the range", withConfig({ dpi2_value: 50 })],
    ["a DPI stage above the range", withConfig({ dpi6_value: 26000 })],
    ["a DPI stage off the step", withConfig({ dpi4_value: 3210 })],
    ["lighting 200", withConfig({ lighting_effect: 200 })],
    ["a stage count of 0", withConfig({ dpi_count: 0 })],
    ["a stage count of 7", withConfig({ dpi_count: 7, dpi_flag: 7 })],
    ["an active stage of 200", withConfig({ dpi_index: 200 })],
    ["an active stage beyond the stage count", withConfig({ dpi_count: 3, dpi_flag: 3, dpi_index: 3 })],
    ["scroll 9", withConfig({ scroll_flag: 9 })],
    ["a polling rate of 4", withConfig({ report_rate: 4 })],
    ["a lift-off distance of 3", withConfig({ lod_value: 3 })],
    ["a sensor flag the mouse does not know", withConfig({ sensor_flag: 0x02 })],
    ["a wake-up flag of 2", withConfig({ wakeup_flag: 2 })],
    ["the values the mouse gives for a blank record", withConfig({ report_rate: -1, dpi_index: -1, dpi1_value: 65535, dpi_count: 255, wakeup_flag: 15, move_light_flag: 15 })],
    ["a settings field nested deeply", withConfig({ lighting_effect: deeplyNested() })],
  ];
  it.each(malformed)("refuses profileData with %s", (_label, data) => {
    const text = fileOf(data);
    expect(isImportableProfileData(JSON.parse(text).profileData)).toBe(false);
    expect(read(text)).toEqual(errorType);
  });

  const edges: [string, unknown][] = [
    ["an empty name", { ...good(), name: "" }],
    ["no name", without("name")],
    ["no active member", without("active")],
    ["an active mark as text", { ...good(), active: "true" }],
    ["the edges of every range", withConfig({ dpi1_value: 200, dpi6_value: 12800, lighting_effect: 9, report_rate: 0, sensor_flag: 0x31, lod_value: 2 })],
    ["fewer stages in use", withConfig({ dpi_count: 1, dpi_flag: 1, dpi_index: 0 })],
    ["another button's action on the right button", withKey(1, { type: 0x10, code1: 4, code2: 0, code3: 0, keyName: "A" })],
    ["a macro in the last slot, held down", withKey(4, { type: 0x70, code1: 31, code2: 1, code3: 2, keyName: "M" })],
    ["a key without its pack key", withKey(3, { lang: undefined })],
    ["a name as long as any", { ...good(), name: "n".repeat(1024) }],
  ];
  it.each(edges)("takes profileData with %s", (_label, data) => {
    expect(isImportableProfileData(data)).toBe(true);
    expect(read(fileOf(data)).kind).toBe("accepted");
  });

  it("takes only the members a profile has: anything else of the file, however deep, is left unread", () => {
    const data = good();
    data.extra = deeplyNested();
    (data.mouseKeys as Record<string, unknown>[])[1].note = deeplyNested();
    data.defaultConfig = { ...(data.defaultConfig as object), extra_flag: 3, move_light_flag: 2, other: deeplyNested() };
    const text = fileOf(data);
    const result = read(text);
    expect(result).toEqual({
      kind: "accepted",
      profile: { ...profile("Work"), defaultConfig: { ...DEFAULT_PROFILES[0].defaultConfig, move_light_flag: 2 } },
    });
    // What was taken can be copied and stored like any profile.
    expect(() => JSON.stringify(cloneDeep(result))).not.toThrow();
  });

  it.each<[string, string, string[], string]>([
    ["a file named only .json", ".json", [], "profile"],
    ["a file named only .json, profile taken", ".json", ["profile"], "profile(1)"],
    ["a file with a name", "Home.json", [], "Home"],
  ])("names a profile without a name after %s", (_label, fileName, existing, expected) => {
    const result = read(fileOf(without("name")), fileName, named("onboardConfig", ...existing));
    expect(result).toMatchObject({ kind: "accepted", profile: { name: expected, active: false } });
  });

  it("imports what it exported, under the shown name as the file gives it", () => {
    const stored = { ...profile("delete", true), defaultConfig: { ...profile("x").defaultConfig, report_rate: 1, move_light_flag: 2 } };
    const text = profileFileText(DEVICE, stored, "Delete");
    const result = read(text, ".json", named("onboardConfig", "delete"));
    expect(result).toEqual({ kind: "accepted", profile: { ...stored, name: "Delete", active: false } });
  });
});
