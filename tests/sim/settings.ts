// The mouse's settings record (bytes 9..54 of the settings reports) and what it means.
import { SETTINGS_FIRST, SETTINGS_LENGTH } from "./protocol";

/** The settings record as the mouse holds it, decoded. Wire-offset fields are shown as indexes. */
export interface DecodedSettings {
  lighting_effect: number;
  /** Polling-rate index 0..3 (125, 250, 500, 1000 Hz); the wire byte minus 1. */
  report_rate: number;
  /** Polling rate in Hz, or null for a wire byte outside 1..4. */
  report_rate_hz: number | null;
  dpi_count: number;
  /** Active stage, 0-based; the wire byte minus 1. */
  dpi_index: number;
  dpi: [number, number, number, number, number, number];
  scroll_flag: number;
  lod_value: number;
  sensor_flag: number;
  key_respond: number;
  sleep_light: number;
  highspeed_mode: number;
  wakeup_flag: number;
  move_light_flag: number;
  /** Bytes 25..47, which the mouse keeps but nothing gives a meaning. */
  reserved: number[];
}

/** Fields a test may give to build a record; what is left out takes the factory value. */
export type SettingsFields = Partial<Omit<DecodedSettings, "report_rate_hz" | "reserved" | "dpi">> & {
  dpi?: number[];
};

export const REPORT_RATES_HZ = [125, 250, 500, 1000] as const;

export const FACTORY_SETTINGS: Required<Omit<SettingsFields, "dpi">> & { dpi: number[] } = {
  lighting_effect: 0,
  report_rate: 3,
  dpi_count: 6,
  dpi_index: 2,
  dpi: [800, 1600, 2400, 3200, 4800, 12800],
  scroll_flag: 0,
  lod_value: 1,
  sensor_flag: 0,
  key_respond: 8,
  sleep_light: 20,
  highspeed_mode: 0,
  wakeup_flag: 1,
  move_light_flag: 0,
};

/** Byte position (in the report) of each field. */
export const SETTINGS_BYTE = {
  lighting_effect: 9,
  report_rate: 10,
  dpi_count: 11,
  dpi_index: 12,
  dpi1: 13,
  scroll_flag: 48,
  lod_value: 49,
  sensor_flag: 50,
  key_respond: 51,
  sleep_light: 52,
  highspeed_mode: 53,
  wake_and_light: 54,
} as const;

/** Builds the 46 record bytes (report bytes 9..54) from fields, factory values for the rest. */
export function encodeSettings(fields: SettingsFields = {}): number[] {
  const f = { ...FACTORY_SETTINGS, ...fields };
  const rec = new Array<number>(SETTINGS_LENGTH).fill(0);
  const put = (byte: number, v: number) => (rec[byte - SETTINGS_FIRST] = v & 0xff);
  put(9, f.lighting_effect);
  put(10, f.report_rate + 1);
  put(11, f.dpi_count);
  put(12, f.dpi_index + 1);
  for (let i = 0; i < 6; i++) {
    const v = f.dpi[i] ?? 0;
    put(13 + 2 * i, v & 0xff);
    put(14 + 2 * i, (v >> 8) & 0xff);
  }
  put(48, f.scroll_flag);
  put(49, f.lod_value);
  put(50, f.sensor_flag);
  put(51, f.key_respond);
  put(52, f.sleep_light);
  put(53, f.highspeed_mode);
  put(54, ((f.wakeup_flag & 0x0f) << 4) | (f.move_light_flag & 0x0f));
  return rec;
}

/** Decodes the 46 record bytes (report bytes 9..54). */
export function decodeSettings(rec: ArrayLike<number>): DecodedSettings {
  const at = (byte: number) => rec[byte - SETTINGS_FIRST] ?? 0;
  const rate = at(10) - 1;
  const dpi = [0, 1, 2, 3, 4, 5].map((i) => at(13 + 2 * i) | (at(14 + 2 * i) << 8)) as DecodedSettings["dpi"];
  const reserved: number[] = [];
  for (let b = 25; b <= 47; b++) reserved.push(at(b));
  return {
    lighting_effect: at(9),
    report_rate: rate,
    report_rate_hz: rate >= 0 && rate <= 3 ? REPORT_RATES_HZ[rate] : null,
    dpi_count: at(11),
    dpi_index: at(12) - 1,
    dpi,
    scroll_flag: at(48),
    lod_value: at(49),
    sensor_flag: at(50),
    key_respond: at(51),
    sleep_light: at(52),
    highspeed_mode: at(53),
    wakeup_flag: at(54) >> 4,
    move_light_flag: at(54) & 0x0f,
    reserved,
  };
}

/**
 * What the mouse thinks of a record the host wants to store: a list of problems, empty
 * when every field holds a value the mouse knows. The mouse stores the bytes either way.
 */
export function settingsProblems(rec: ArrayLike<number>): string[] {
  const s = decodeSettings(rec);
  const out: string[] = [];
  if (s.lighting_effect > 9) out.push(`lighting effect ${s.lighting_effect} is not 0..9`);
  if (s.report_rate < 0 || s.report_rate > 3) out.push(`polling-rate byte ${s.report_rate + 1} is not 1..4`);
  if (s.dpi_count < 1 || s.dpi_count > 6) out.push(`stage count ${s.dpi_count} is not 1..6`);
  if (s.dpi_index < 0 || s.dpi_index >= Math.max(1, Math.min(6, s.dpi_count))) {
    out.push(`active-stage byte ${s.dpi_index + 1} is not 1..${s.dpi_count}`);
  }
  s.dpi.forEach((v, i) => {
    if (v < 200 || v > 12800 || v % 50 !== 0) out.push(`stage ${i + 1} value ${v} is not 200..12800 in steps of 50`);
  });
  if (s.scroll_flag > 1) out.push(`scroll direction ${s.scroll_flag} is not 0 or 1`);
  if (s.lod_value < 1 || s.lod_value > 2) out.push(`lift-off distance ${s.lod_value} is not 1 or 2`);
  if ((s.sensor_flag & ~0x31) !== 0) out.push(`sensor flags 0x${s.sensor_flag.toString(16)} carry unknown bits`);
  if (s.wakeup_flag > 1) out.push(`wake-up flag ${s.wakeup_flag} is not 0 or 1`);
  return out;
}
