import { describe, expect, it } from "vitest";
import { batteryBucket, batteryColor, batteryFillWidth, BATTERY_COLOR, BATTERY_LOW_COLOR } from "./battery";
import { connectModeBadge, DEFAULT_CONNECT_MODE_BADGE } from "./connectModeBadges";
import { selectedTabIndex } from "./pageTabs";

describe("battery level shown", () => {
  it.each([
    [0, 10], [14, 10], [15, 20], [24, 20], [25, 30], [34, 30], [35, 40], [44, 40], [45, 50], [54, 50],
    [55, 60], [64, 60], [65, 70], [74, 70], [75, 80], [84, 80], [85, 90], [98, 90], [99, 100], [100, 100],
    [-1, 10], [101, 10], [255, 10], [Number.NaN, 10],
  ])("level %d shows %d%%", (level, shown) => {
    expect(batteryBucket(level)).toBe(shown);
  });

  it("turns red at 20 and below, while 20 and 21 both show 20%", () => {
    expect([batteryColor(20), batteryBucket(20)]).toEqual([BATTERY_LOW_COLOR, 20]);
    expect([batteryColor(21), batteryBucket(21)]).toEqual([BATTERY_COLOR, 20]);
    expect(batteryColor(0)).toBe("#EA5E56");
    expect(batteryColor(100)).toBe("#05273e");
  });

  it.each([
    [0, 0], [50, 7.5], [100, 15], [150, 15], [-20, 0],
  ])("fill bar of level %d is %d wide", (level, width) => {
    expect(batteryFillWidth(level)).toBe(width);
  });
});

describe("connection badge and page tab", () => {
  it.each([
    ["有线连接", "svgs/mode_usb.svg", "wired", "wiredConnect"],
    ["2.4G连接", "svgs/mode_dongle.svg", "2.4G", "2.4GConnect"],
    ["蓝牙连接", "svgs/mode_bluetooth.svg", "bluetooth", "bluetoothConnect"],
    ["USB", "svgs/mode_dongle.svg", "connection", "2.4GConnect"],
    ["toString", "svgs/mode_dongle.svg", "connection", "2.4GConnect"],
  ])("mode %s shows %s", (mode, image, alt, labelKey) => {
    expect(connectModeBadge(mode)).toEqual({ image, alt, labelKey });
  });

  it("falls back to the first tab for home, none and unknown keys", () => {
    expect(["home", "", "mousekey", "other", "mousedpi", "mouseconfig", "mousesetting"].map(selectedTabIndex)).toEqual([
      0, 0, 0, 0, 1, 2, 3,
    ]);
    expect(DEFAULT_CONNECT_MODE_BADGE.alt).toBe("connection");
  });
});
