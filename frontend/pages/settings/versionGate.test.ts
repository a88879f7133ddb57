import { describe, expect, it } from "vitest";
import en from "../../locales/en_US.json";
import zh from "../../locales/zh_CN.json";
import { missingImageNote, settingRows, versionTip } from "./versionGate";

const english = (key: string) => (en as Record<string, string>)[key] ?? key;
const chinese = (key: string) => (zh as Record<string, string>)[key] ?? english(key);

const CABLE = "有线连接";
const RECEIVER = "2.4G连接";
const BLUETOOTH = "蓝牙连接";
const PLEASE_UPDATE = "Detected latest version：V1.0.0，Please update";
const UP_TO_DATE = "The firmware is already up to date, no update is needed";

describe("the version row", () => {
  it.each([
    { mode: CABLE, version: "0.9.9", btn: "Upgrade", status: "normal", tips: PLEASE_UPDATE },
    { mode: CABLE, version: "0.9.8", btn: "Upgrade", status: "normal", tips: PLEASE_UPDATE },
    { mode: CABLE, version: "1.0.0", btn: "Latest", status: "disable", tips: UP_TO_DATE },
    { mode: CABLE, version: "2.2.5", btn: "Latest", status: "disable", tips: UP_TO_DATE },
    { mode: CABLE, version: "1.0.1", btn: "Latest", status: "disable", tips: UP_TO_DATE }, // before the mouse has reported
    { mode: RECEIVER, version: "0.9.9", btn: "Pending connection", status: "disable", tips: PLEASE_UPDATE },
    { mode: RECEIVER, version: "2.2.5", btn: "Pending connection", status: "disable", tips: UP_TO_DATE },
    { mode: BLUETOOTH, version: "0.9.9", btn: "Pending connection", status: "disable", tips: PLEASE_UPDATE },
    { mode: "USB", version: "0.9.9", btn: "Pending connection", status: "disable", tips: PLEASE_UPDATE }, // no mode yet
  ])("$mode, $version: $btn ($status)", ({ mode, version, btn, status, tips }) => {
    const [row] = settingRows(english, version, mode);
    expect(row).toEqual({ key: "mouseVersion", name: `Mouse firmware version:${version}`, tips, btn, status });
  });

  it("the tip in Chinese", () => {
    expect(versionTip(chinese, "0.9.9")).toBe("检测到最新版本：V1.0.0，请更新");
    expect(versionTip(chinese, "1.0.0")).toBe("固件已是最新版本，无需更新");
  });

  it("the restore row is always offered", () => {
    expect(settingRows(english, "0.9.9", RECEIVER)[1]).toEqual({
      key: "restoreFactorySetting",
      name: "Restore factory settings",
      tips: "All settings will be restored to factory defaults, please proceed with caution",
      btn: "Restore",
      status: "normal",
    });
  });
});

describe("the note of a build without a firmware image", () => {
  const NOTE = "This build of the program carries no firmware image, only a placeholder: an upgrade writes nothing to the mouse.";
  it.each([
    { version: "0.9.9", placeholder: true, note: NOTE },
    { version: "1.0.0", placeholder: true, note: null }, // nothing to update
    { version: "1.0.1", placeholder: true, note: null }, // before the mouse has reported
    { version: "0.9.9", placeholder: false, note: null }, // a build with the real image
  ])("firmware $version, placeholder $placeholder", ({ version, placeholder, note }) => {
    expect(missingImageNote(english, version, placeholder)).toBe(note);
  });

  it("in Chinese", () => {
    expect(missingImageNote(chinese, "0.9.9", true)).toBe("此版本程序未附带固件映像（只有占位文件），升级不会向鼠标写入任何数据。");
  });
});
