// The notice table and how a row is drawn.
import { describe, expect, it } from "vitest";
import { MACRO_AREA_NOTICES } from "../device/macroArea";
import en from "../locales/en_US.json";
import { NOTICES, type NoticeKey } from "./notices";
import { noticeOptions } from "./notify";

const EN = en as Record<string, string>;
const translate = (key: string) => EN[key] ?? key;

describe("the notice table", () => {
  it("has a text in the language pack for every title and description", () => {
    const missing = Object.entries(NOTICES).flatMap(([key, row]) =>
      [row.text, "description" in row ? row.description : undefined].filter((text) => text !== undefined && !(text in EN)).map((text) => `${key}: ${text}`),
    );
    expect(missing).toEqual([]);
  });

  it("has a row for every notice of the macro area's check", () => {
    expect(Object.values(MACRO_AREA_NOTICES).filter((key) => !(key in NOTICES))).toEqual([]);
  });
});

describe("noticeOptions", () => {
  const cases: Array<[string, NoticeKey, (key: string) => string, object]> = [
    ["a plain row", "setFail", translate, { title: EN.setFail, status: "error", duration: 3000, isClosable: true, position: "top" }],
    ["a fixed description", "factoryRestored", translate, { title: EN.restoreFactorySetting, description: EN.mouseReset, status: "success" }],
    ["the fallback for a missing text", "combinedKeySaveTip", () => "", { title: "组合键保存成功", status: "success", duration: 2000 }],
    ["no fallback for a row without one", "setFail", () => "", { title: "" }],
    ["not closable", "noAllowDel", translate, { isClosable: false, duration: 2000, containerStyle: { marginTop: "60px" } }],
    ["top right", "keyTip", translate, { position: "top-right", status: "info", duration: 3000 }],
  ];
  it.each(cases)("%s", (_label, key, t, expected) => {
    expect(noticeOptions(key, t)).toMatchObject(expected);
  });

  it("draws a row below the header only when it says so", () => {
    expect(noticeOptions("succeededRename", translate)).not.toHaveProperty("containerStyle");
    expect(noticeOptions("setFail", translate)).not.toHaveProperty("description");
  });

  it("lets the caller add to a row and compose its title", () => {
    expect(noticeOptions("haveSet", translate, { title: "Set: A", colorScheme: "blue" })).toMatchObject({
      title: "Set: A",
      colorScheme: "blue",
      status: "info",
      duration: 3000,
    });
  });
});
