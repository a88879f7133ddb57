// The mouse's settings record (bytes 9..54 of the settings reports) and what it
// means, read by the record's field list (frontend/device/mouseConfig.ts): its
// fields, where each sits and the values the mouse takes in each.
import {
  CONFIG_FIELDS,
  decodeMouseConfig,
  DPI_VALUE_FIELDS,
  encodeMouseConfig,
  takesValue,
  valuesTaken,
  type MouseConfig,
} from "../../frontend/device/mouseConfig";
import { mouse_info_q5 } from "../../frontend/model/mouse_info_q5";
import { hex2 } from "./bytes";
import { CONFIG_REPORT_SIZE, SETTINGS_FIRST, SETTINGS_LAST, SETTINGS_LENGTH } from "./protocol";

type DpiValueField = (typeof DPI_VALUE_FIELDS)[number];

/** The settings record as the mouse holds it, decoded. Wire-offset fields are shown as indexes. */
export type DecodedSettings = Omit<Required<MouseConfig>, DpiValueField | "dpi_flag"> & {
  /** Polling rate in Hz, or null for a wire byte outside 1..4. */
  report_rate_hz: number | null;
  dpi: [number, number, number, number, number, number];
  /** Bytes no field covers (25..47), which the mouse keeps but nothing gives a meaning. */
  reserved: number[];
};

/** Fields a test may give to build a record; what is left out takes the factory value. */
export type SettingsFields = Partial<Omit<DecodedSettings, "report_rate_hz" | "reserved" | "dpi">> & {
  dpi?: number[];
};

export const REPORT_RATES_HZ = [125, 250, 500, 1000] as const;

/** The record a mouse leaves the factory with: the model's default settings. */
const FACTORY_RECORD: MouseConfig = mouse_info_q5.DefaultProfile.defaultConfig;

/** Index in the record bytes (report bytes 9..54) of the byte a field starts at. */
export function settingsByte(field: keyof MouseConfig): number {
  const entry = CONFIG_FIELDS.find((f) => f.field === field);
  if (!entry) throw new Error(`the settings record has no field ${field}`);
  return entry.offset - SETTINGS_FIRST;
}

/** The record bytes in a report's place, the rest 0. */
function asReport(rec: ArrayLike<number>): number[] {
  const r = new Array<number>(CONFIG_REPORT_SIZE).fill(0);
  for (let i = 0; i < SETTINGS_LENGTH; i++) r[SETTINGS_FIRST + i] = rec[i] ?? 0;
  return r;
}

/** Builds the 46 record bytes (report bytes 9..54) from fields, factory values for the rest. */
export function encodeSettings(fields: SettingsFields = {}): number[] {
  const { dpi, ...rest } = fields;
  const record: MouseConfig = { ...FACTORY_RECORD, ...rest };
  if (dpi) DPI_VALUE_FIELDS.forEach((field, i) => (record[field] = dpi[i] ?? 0));
  const p = new Array<number>(CONFIG_REPORT_SIZE).fill(0);
  encodeMouseConfig(record, p);
  return p.slice(SETTINGS_FIRST, SETTINGS_LAST + 1).map((b) => b & 0xff);
}

/** Decodes the 46 record bytes (report bytes 9..54). */
export function decodeSettings(rec: ArrayLike<number>): DecodedSettings {
  const r = asReport(rec);
  const record = decodeMouseConfig(r) as Required<MouseConfig>;
  const dpi = DPI_VALUE_FIELDS.map((field) => record[field]) as DecodedSettings["dpi"];
  const rest: Partial<Required<MouseConfig>> = { ...record };
  for (const field of [...DPI_VALUE_FIELDS, "dpi_flag"] as const) delete rest[field];
  const rate = record.report_rate;
  const covered = new Set(CONFIG_FIELDS.flatMap(({ offset, codec }) => Array.from({ length: codec.bytes }, (_, k) => offset + k)));
  const reserved: number[] = [];
  for (let b = SETTINGS_FIRST; b <= SETTINGS_LAST; b++) if (!covered.has(b)) reserved.push(r[b]);
  return {
    ...(rest as Omit<Required<MouseConfig>, DpiValueField | "dpi_flag">),
    report_rate_hz: rate >= 0 && rate <= 3 ? REPORT_RATES_HZ[rate] : null,
    dpi,
    reserved,
  };
}

/** Why the mouse would not take `value` in `field` of `record`, or nothing when it would. */
function fieldProblem(field: keyof MouseConfig, value: number, record: MouseConfig): string | undefined {
  if (takesValue(field, value, record)) return undefined;
  const entry = CONFIG_FIELDS.find((f) => f.field === field)!;
  const takes = valuesTaken(field, record)!;
  if (takes.kind === "bits") return `${entry.name} 0x${hex2(value)} carry unknown bits`;
  const wire = entry.codec.onWire ?? ((v: number) => v);
  const steps = takes.step ? ` in steps of ${takes.step}` : "";
  return `${entry.name} ${wire(value)} is not ${wire(takes.min)}..${wire(takes.max)}${steps}`;
}

/**
 * What the mouse thinks of a record the host wants to store: a list of problems, empty
 * when every field holds a value the mouse knows. The mouse stores the bytes either way.
 */
export function settingsProblems(rec: ArrayLike<number>): string[] {
  const record = decodeMouseConfig(asReport(rec));
  const out: string[] = [];
  // A field that is only read shares its byte with one that is written, and is judged there.
  for (const { field, codec } of CONFIG_FIELDS) {
    if (!codec.encode) continue;
    const problem = fieldProblem(field, record[field] ?? 0, record);
    if (problem) out.push(problem);
  }
  return out;
}

/** Why the mouse would not take a lighting command's effect, or nothing. */
export function lightingProblem(effect: number): string | undefined {
  const takes = valuesTaken("lighting_effect");
  if (takesValue("lighting_effect", effect) || takes?.kind !== "range") return undefined;
  return `effect ${effect} is not ${takes.min}..${takes.max}`;
}
