import { describe, expect, it } from "vitest";
import { clicksFieldValue, intervalFieldValue } from "./fireKey";

describe("fire-key settings", () => {
  it.each([
    ["", 1, 0],
    ["20000", 16000, 100],
    ["150", 150, 100],
    ["12abc", 12, 12],
    ["0", 1, 0],
  ])("typed %j: interval %d, clicks %d", (text, interval, clicks) => {
    expect(intervalFieldValue(text)).toBe(interval);
    expect(clicksFieldValue(text)).toBe(clicks);
  });
});
