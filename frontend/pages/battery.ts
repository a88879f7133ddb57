// How the battery level is shown: in steps of ten, red from 20 % down.
import { roleColor } from "../app/theme";

export const BATTERY_LOW_COLOR = roleColor("caution.base");
export const BATTERY_COLOR = roleColor("fg.panel");
export const BATTERY_LOW_LEVEL = 20;

/** The level shown for a level in percent: 10 to 100 in steps of ten; anything outside 0 to 100 shows 10. */
export function batteryBucket(level: number): number {
  if (!Number.isFinite(level) || level < 0 || level > 100) return 10;
  if (level >= 99) return 100;
  if (level >= 85) return 90;
  if (level < 15) return 10;
  return Math.floor((level - 5) / 10) * 10 + 10;
}

export function batteryColor(level: number): string {
  return level <= BATTERY_LOW_LEVEL ? BATTERY_LOW_COLOR : BATTERY_COLOR;
}

/** Width of the battery icon's fill bar on its 24-unit grid. */
export function batteryFillWidth(level: number): number {
  const clamped = Math.min(100, Math.max(0, Number.isFinite(level) ? level : 0));
  return (15 * clamped) / 100;
}
