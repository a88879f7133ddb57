// The simulated Q5 mouse: its memory and how it answers each request on its
// configuration collection. Pure model: no timers, no DOM, no transport. The bus
// (bus.ts) carries requests to it and its reports back to the host.
import { asciiBytes, hex2, toHex } from "./bytes";
import { decodeKeyTable, factoryKeyTable, slotProblems } from "./keys";
import { decodeMacroArea, macroAreaProblems, type DecodedMacro } from "./macro-area";
import { COMMANDS, place, REPORTS, type CommandName, type Field } from "../../frontend/device/commands";
import {
  CONFIG_REPORT_SIZE,
  EMPTY_RECORD,
  FACTORY_BUTTON_SLOTS,
  MACRO_AREA_SIZE,
  MACRO_CHUNK_DATA,
  REPLY_MARK,
  REQUEST_MARK,
  KEY_TABLE_AT,
  SETTINGS_FIRST,
  SETTINGS_LENGTH,
  commandName,
  knowsCommand,
  requestForm,
} from "./protocol";
import { decodeSettings, encodeSettings, lightingProblem, settingsByte, settingsProblems, type DecodedSettings, type SettingsFields } from "./settings";

export type FormName = "cable" | "receiver" | "bluetooth";
export const FORMS: readonly FormName[] = ["cable", "receiver", "bluetooth"];

export type ViolationKind =
  | "framing" // not a 0x55 request, empty report
  | "length" // 63 against 64 data bytes
  | "fixed" // a fixed byte of the command holds another value
  | "reserved" // a byte that must be 0 is not
  | "value" // a field holds a value the mouse does not know
  | "checksum" // macro chunk checksum
  | "address" // macro chunk address
  | "sequence" // order of chunks, commit, key writes during an upload
  | "macro-area" // the committed area is not what the mouse can play
  | "unknown-command"
  | "report" // a report the interface cannot take (report id, size, feature reports)
  | "overlap" // a request written while the previous one's reply was still due
  | "decoy"; // a write to a device that is not the mouse's configuration interface

export interface Problem {
  kind: ViolationKind;
  message: string;
}

export interface RequestOutcome {
  /** The reply's 64 data bytes, or null when the mouse does not answer. */
  reply: number[] | null;
  problems: Problem[];
  /** Why there is no reply, for the log. */
  silentBecause?: string;
}

/** Everything the mouse keeps; plain JSON so it survives a page reload in the browser. */
export interface MouseState {
  /** The three bytes the version report carries at 23..25 (ASCII digits normally). */
  firmwareVersion: number[];
  /** Bytes of the receiver's version report from byte 2 on. */
  receiverVersion: number[];
  battery: number;
  charging: boolean;
  /** 24 bytes from byte 9 of the id reply. */
  deviceId: number[];
  /** Switched on. Off: the receiver reports it offline and answers for itself only. */
  powered: boolean;
  /** The online byte the receiver reports while the mouse is off. */
  offlineStatus: number;
  /** Ten 4-byte key slots. */
  keys: number[];
  /** Settings record bytes 9..54. */
  settings: number[];
  /** Where chunks land until a commit. */
  staging: number[];
  /** The area that buttons play. */
  committed: number[];
  /** The upload in progress: next expected chunk address and bytes written, or null. */
  upload: { next: number; length: number; lastWasShort: boolean; rejectedChunks: number } | null;
  commits: number;
}

export interface MouseInit {
  /** "1.0.2" (one digit per part) or the three raw bytes of the version report. */
  firmwareVersion?: string | number[];
  /** Text (or raw bytes) of the receiver's version report. */
  receiverVersion?: string | number[];
  battery?: number;
  charging?: boolean;
  /** Up to 24 characters (or raw bytes) of the id reply. */
  deviceId?: string | number[];
  powered?: boolean;
  offlineStatus?: number;
  /** 40 bytes (ten slots), or 4-byte slots for the first buttons (the rest stay factory). */
  keys?: number[] | number[][];
  /** Fields (factory values for the rest) or the 46 raw record bytes. */
  settings?: SettingsFields | number[];
  /** The committed macro area (up to 2048 bytes; zero-filled after). */
  macroArea?: number[];
}

export const DEFAULT_FIRMWARE_VERSION = "1.0.2";
export const DEFAULT_RECEIVER_VERSION = "1.0.0";
export const DEFAULT_DEVICE_ID = "20251124094022";

function versionBytes(v: string | number[]): number[] {
  if (Array.isArray(v)) return [v[0] ?? 0, v[1] ?? 0, v[2] ?? 0].map((b) => b & 0xff);
  const parts = v.split(".");
  if (parts.length !== 3 || parts.some((p) => !/^\d$/.test(p))) {
    throw new Error(`firmware version "${v}" must be three single digits, such as "1.0.2"`);
  }
  return parts.map((p) => p.charCodeAt(0));
}

function fill(bytes: number[], length: number): number[] {
  const out = new Array<number>(length).fill(0);
  bytes.slice(0, length).forEach((b, i) => (out[i] = b & 0xff));
  return out;
}

export function emptyMacroArea(): number[] {
  const area = new Array<number>(MACRO_AREA_SIZE).fill(0);
  EMPTY_RECORD.forEach((b, i) => (area[64 + i] = b));
  return area;
}

export function initialMouseState(init: MouseInit = {}): MouseState {
  let keys = factoryKeyTable();
  if (init.keys) {
    if (Array.isArray(init.keys[0])) {
      (init.keys as number[][]).forEach((slot, i) => slot.forEach((b, j) => (keys[4 * i + j] = b & 0xff)));
    } else {
      keys = fill(init.keys as number[], 40);
    }
  }
  const settings = Array.isArray(init.settings) ? fill(init.settings, SETTINGS_LENGTH) : encodeSettings(init.settings ?? {});
  const committed = init.macroArea ? fill(init.macroArea, MACRO_AREA_SIZE) : emptyMacroArea();
  const rv = init.receiverVersion ?? DEFAULT_RECEIVER_VERSION;
  const id = init.deviceId ?? DEFAULT_DEVICE_ID;
  return {
    firmwareVersion: versionBytes(init.firmwareVersion ?? DEFAULT_FIRMWARE_VERSION),
    receiverVersion: fill(typeof rv === "string" ? asciiBytes(rv) : rv, CONFIG_REPORT_SIZE - 2),
    battery: init.battery ?? 80,
    charging: init.charging ?? false,
    deviceId: fill(typeof id === "string" ? asciiBytes(id) : id, 24),
    powered: init.powered ?? true,
    offlineStatus: init.offlineStatus ?? 0,
    keys,
    settings,
    staging: committed.slice(),
    committed,
    upload: null,
    commits: 0,
  };
}

/** The online byte: 2 while the host reaches a switched-on mouse. */
export function onlineByte(state: MouseState, form: FormName): number {
  if (form === "receiver" && !state.powered) return state.offlineStatus;
  return 2;
}

/** Whether requests on this form reach the mouse itself (not only the receiver). */
export function reachesMouse(state: MouseState, form: FormName): boolean {
  return form !== "receiver" || state.powered;
}

// ---- reports the mouse sends --------------------------------------------------------

function report([first, second]: readonly [number, number]): number[] {
  const r = new Array<number>(CONFIG_REPORT_SIZE).fill(0);
  r[0] = first;
  r[1] = second;
  return r;
}

/** Puts values where the fields of a row sit. */
function put<F extends Record<string, Field<unknown>>>(r: number[], fields: F, values: { [K in keyof F]?: readonly number[] }): number[] {
  for (const [name, bytes] of Object.entries(values)) if (bytes) place(fields[name], r, bytes as readonly number[]);
  return r;
}

export function statuReport(state: MouseState): number[] {
  return put(report(REPORTS.statu.head), REPORTS.statu.fields, {
    dpi: [state.settings[settingsByte("dpi_index")]],
    reportRate: [state.settings[settingsByte("report_rate")]],
  });
}

export function batteryReport(state: MouseState): number[] {
  return put(report([REPLY_MARK, COMMANDS.battery.command]), COMMANDS.battery.fields, batteryValues(state));
}

export function versionReport(state: MouseState): number[] {
  return put(report([REPLY_MARK, COMMANDS.version.command]), COMMANDS.version.fields, { version: state.firmwareVersion });
}

export function receiverVersionReport(state: MouseState): number[] {
  return put(report([REPLY_MARK, COMMANDS.dongleVersion.command]), COMMANDS.dongleVersion.fields, { dongleVersion: state.receiverVersion });
}

export function mouseStatusReport(state: MouseState, form: FormName): number[] {
  return put(report([REPLY_MARK, COMMANDS.online.command]), COMMANDS.online.fields, { mouse_status: [onlineByte(state, form)] });
}

/** The receiver's report when it has paired with the mouse. */
export function matchReport(): number[] {
  return report(REPORTS.match.head);
}

function batteryValues(state: MouseState) {
  return { battery: [state.battery & 0xff], charge_flag: [state.charging ? 1 : 0] };
}

// ---- requests ---------------------------------------------------------------------

function checkForm(cmd: number, p: number[], length: number, out: Problem[]): void {
  const form = requestForm(cmd);
  if (!form) return;
  const name = commandName(cmd);
  if (length !== form.length) out.push({ kind: "length", message: `${name}: ${length} data bytes, expected ${form.length}` });
  for (let i = 2; i < CONFIG_REPORT_SIZE; i++) {
    const want = form.fixed[i];
    if (want !== undefined) {
      const ok = Array.isArray(want) ? want.includes(p[i]) : p[i] === want;
      if (!ok) {
        const w = Array.isArray(want) ? want.map((x) => "0x" + hex2(x)).join(" or ") : "0x" + hex2(want as number);
        out.push({ kind: "fixed", message: `${name}: byte ${i} is 0x${hex2(p[i])}, expected ${w}` });
      }
      continue;
    }
    if (form.content.some(([a, b]) => i >= a && i <= b)) continue;
    if (p[i] !== 0) out.push({ kind: "reserved", message: `${name}: byte ${i} is 0x${hex2(p[i])}, expected 0` });
  }
}

/** An acknowledgement: the request's bytes sent back with the reply mark in front. */
function echo(p: number[]): number[] {
  const r = p.slice(0, CONFIG_REPORT_SIZE);
  r[0] = REPLY_MARK;
  return r;
}

/** The commands the mouse answers, by the name of each command byte's first row (a key-table reset is a write). */
type AnsweredCommand = Exclude<CommandName, "resetKeys">;

interface Exchange {
  form: FormName;
  /** Data bytes the request came with. */
  length: number;
  problems: Problem[];
}

type Answer = (this: SimulatedMouse, p: number[], exchange: Exchange) => RequestOutcome;

const COMMAND_BY_BYTE = new Map<number, AnsweredCommand>();
for (const [name, row] of Object.entries(COMMANDS)) {
  if (!COMMAND_BY_BYTE.has(row.command)) COMMAND_BY_BYTE.set(row.command, name as AnsweredCommand);
}

export class SimulatedMouse {
  state: MouseState;

  constructor(init: MouseInit | MouseState = {}) {
    this.state = "staging" in init ? (init as MouseState) : initialMouseState(init as MouseInit);
  }

  // ---- readable views ----
  get settings(): DecodedSettings {
    return decodeSettings(this.state.settings);
  }
  get keyTable() {
    return decodeKeyTable(this.state.keys);
  }
  /** The committed macros with the buttons that play them. */
  get macros(): DecodedMacro[] {
    return decodeMacroArea(this.state.committed, this.state.keys);
  }
  /** Macros in the staging area (written by chunks, not yet committed). */
  get stagedMacros(): DecodedMacro[] {
    return decodeMacroArea(this.state.staging, this.state.keys);
  }
  get lighting(): number {
    return this.state.settings[settingsByte("lighting_effect")];
  }
  get versionText(): string {
    return this.state.firmwareVersion.map((b) => (b >= 0x30 && b <= 0x39 ? String.fromCharCode(b) : "?")).join(".");
  }

  // ---- things done on the mouse itself; each gives the report the mouse sends ----
  /** The DPI button on the mouse: next stage, wrapping after the last. */
  pressDpiButton(): number[] {
    const s = this.settings;
    const count = Math.max(1, Math.min(6, s.dpi_count));
    return this.setDpiStage((Math.max(0, s.dpi_index) + 1) % count);
  }
  setDpiStage(index: number): number[] {
    this.state.settings[settingsByte("dpi_index")] = (index + 1) & 0xff;
    return statuReport(this.state);
  }
  /** Polling rate changed on the mouse (index 0..3). */
  setReportRate(index: number): number[] {
    this.state.settings[settingsByte("report_rate")] = (index + 1) & 0xff;
    return statuReport(this.state);
  }
  setBattery(level: number, charging = this.state.charging): number[] {
    this.state.battery = level;
    this.state.charging = charging;
    return batteryReport(this.state);
  }

  /** The connection to the host went away (unplug, page closed): an unfinished upload is abandoned. */
  connectionLost(): void {
    this.state.upload = null;
  }

  /** New firmware: the version the mouse reports from now on ("2.2.5"). */
  setFirmwareVersion(version: string | number[]): void {
    this.state.firmwareVersion = versionBytes(version);
  }

  /** Handles one output report written to the configuration collection. */
  handleRequest(form: FormName, data: ArrayLike<number>): RequestOutcome {
    const length = data.length;
    const p = new Array<number>(CONFIG_REPORT_SIZE).fill(0);
    for (let i = 0; i < Math.min(length, CONFIG_REPORT_SIZE); i++) p[i] = data[i] & 0xff;
    const problems: Problem[] = [];
    if (length === 0 || p[0] !== REQUEST_MARK) {
      problems.push({ kind: "framing", message: `report does not start with 0x55: ${toHex(Array.from(data).slice(0, 8))}` });
      return { reply: null, problems, silentBecause: "not a request" };
    }
    const cmd = p[1];
    const s = this.state;

    if (!reachesMouse(s, form)) {
      // The receiver answers for itself; everything else is lost on the air.
      checkForm(cmd, p, length, problems);
      if (cmd === COMMANDS.online.command) return { reply: this.replyOnline(p, form), problems };
      if (cmd === COMMANDS.dongleVersion.command) return { reply: this.replyReceiverVersion(p), problems };
      if (cmd === COMMANDS.deviceId.command) return { reply: echo(p), problems }; // byte 8 = 0: no id known
      if (!knowsCommand(cmd)) problems.push({ kind: "unknown-command", message: `unknown command 0x${hex2(cmd)}` });
      return { reply: null, problems, silentBecause: "mouse offline" };
    }

    const name = COMMAND_BY_BYTE.get(cmd);
    if (!name) {
      problems.push({ kind: "unknown-command", message: `unknown command 0x${hex2(cmd)}` });
      return { reply: null, problems, silentBecause: "unknown command" };
    }
    checkForm(cmd, p, length, problems);
    return SimulatedMouse.answers[name].call(this, p, { form, length, problems });
  }

  /** How the mouse answers each command byte, by the name of the byte's first row. */
  private static readonly answers: Record<AnsweredCommand, Answer> = {
    version(p, { problems }) {
      return { reply: put(echo(p), COMMANDS.version.fields, { version: this.state.firmwareVersion }), problems };
    },
    dongleVersion(p, { form, problems }) {
      if (form !== "receiver") return { reply: null, problems, silentBecause: "no receiver on this link" };
      return { reply: this.replyReceiverVersion(p), problems };
    },
    battery(p, { problems }) {
      return { reply: put(echo(p), COMMANDS.battery.fields, batteryValues(this.state)), problems };
    },
    getKeys(p, { problems }) {
      return { reply: put(echo(p), COMMANDS.getKeys.fields, { keys: this.state.keys }), problems };
    },
    getConfig(p, { problems }) {
      return { reply: put(echo(p), COMMANDS.getConfig.fields, { record: this.state.settings }), problems };
    },
    setKeys(p, { problems }) {
      this.writeKeys(p, problems);
      return { reply: echo(p), problems };
    },
    setConfig(p, { problems }) {
      const rec = p.slice(SETTINGS_FIRST, SETTINGS_FIRST + SETTINGS_LENGTH);
      for (const m of settingsProblems(rec)) problems.push({ kind: "value", message: `write settings: ${m}` });
      this.state.settings = rec;
      return { reply: echo(p), problems };
    },
    setLight(p, { problems }) {
      const effect = COMMANDS.setLight.payload.effect.read(p);
      const wrong = lightingProblem(effect);
      if (wrong) problems.push({ kind: "value", message: `lighting: ${wrong}` });
      this.state.settings[settingsByte("lighting_effect")] = effect;
      return { reply: echo(p), problems };
    },
    deviceId(p, { problems }) {
      return { reply: put(echo(p), COMMANDS.deviceId.fields, { known: [0x01], idBytes: this.state.deviceId }), problems };
    },
    online(p, { form, problems }) {
      return { reply: this.replyOnline(p, form), problems };
    },
    macroChunk(p, { length, problems }) {
      this.writeChunk(p, length, problems);
      return { reply: echo(p), problems };
    },
    macroCommit(p, { problems }) {
      this.commit(problems);
      return { reply: echo(p), problems };
    },
  };

  private replyOnline(p: number[], form: FormName): number[] {
    return put(echo(p), COMMANDS.online.fields, { mouse_status: [onlineByte(this.state, form)] });
  }

  private replyReceiverVersion(p: number[]): number[] {
    return put(echo(p), COMMANDS.dongleVersion.fields, { dongleVersion: this.state.receiverVersion });
  }

  private writeKeys(p: number[], problems: Problem[]): void {
    const s = this.state;
    if (s.upload) {
      problems.push({ kind: "sequence", message: "write key table: sent while a macro upload is under way (before its commit)" });
    }
    const reset = p[4] === COMMANDS.resetKeys.head[2];
    for (let i = 0; i < 5; i++) {
      const [t, c1, c2, c3] = p.slice(KEY_TABLE_AT + 4 * i, KEY_TABLE_AT + 4 + 4 * i);
      if (reset) {
        const f = FACTORY_BUTTON_SLOTS[i];
        if (t !== f[0] || c1 !== f[1] || c2 !== f[2] || c3 !== f[3]) {
          problems.push({ kind: "value", message: `reset key table: slot ${i} is ${toHex([t, c1, c2, c3])}, the factory action is ${toHex(f)}` });
        }
      } else {
        for (const m of slotProblems(i, t, c1, c2, c3)) problems.push({ kind: "value", message: `write key table: ${m}` });
      }
    }
    // A reset puts the factory buttons back whatever the slots say; slots 5-9 never change.
    const next = s.keys.slice();
    for (let i = 0; i < 20; i++) next[i] = reset ? FACTORY_BUTTON_SLOTS[i >> 2][i & 3] : p[KEY_TABLE_AT + i];
    s.keys = next;
  }

  private writeChunk(p: number[], length: number, problems: Problem[]): void {
    const s = this.state;
    const L = p[4];
    const addr = p[5] | (p[6] << 8);
    const at = `macro chunk at ${addr}`;
    const wantLength = L === MACRO_CHUNK_DATA ? 64 : 63;
    if (length !== wantLength) problems.push({ kind: "length", message: `${at}: ${length} data bytes for ${L} area bytes, expected ${wantLength}` });
    if (p[2] !== 0) problems.push({ kind: "fixed", message: `${at}: byte 2 is 0x${hex2(p[2])}, expected 0x00` });
    if (p[7] !== 0) problems.push({ kind: "fixed", message: `${at}: byte 7 is 0x${hex2(p[7])}, expected 0x00` });
    if (L < 1 || L > MACRO_CHUNK_DATA) {
      problems.push({ kind: "value", message: `${at}: length byte ${L} is not 1..56` });
      return;
    }
    for (let i = 8 + L; i < CONFIG_REPORT_SIZE; i++) {
      if (p[i] !== 0) {
        problems.push({ kind: "reserved", message: `${at}: byte ${i} after the ${L} area bytes is 0x${hex2(p[i])}, expected 0` });
        break;
      }
    }
    let sum = 0;
    for (let i = 4; i < 8 + L; i++) sum += p[i];
    const checksumOk = (sum & 0xff) === p[3];
    if (!checksumOk) problems.push({ kind: "checksum", message: `${at}: checksum 0x${hex2(p[3])}, the bytes sum to 0x${hex2(sum)}` });

    if (addr + L > MACRO_AREA_SIZE) {
      problems.push({ kind: "address", message: `${at}: ${L} bytes do not fit the ${MACRO_AREA_SIZE}-byte area` });
      return;
    }
    if (addr % MACRO_CHUNK_DATA !== 0) problems.push({ kind: "address", message: `${at}: not a chunk boundary (a multiple of 56)` });

    if (addr === 0) {
      s.upload = { next: 0, length: 0, lastWasShort: false, rejectedChunks: 0 };
    } else if (!s.upload) {
      problems.push({ kind: "sequence", message: `${at}: no upload started at address 0` });
      s.upload = { next: addr, length: 0, lastWasShort: false, rejectedChunks: 0 };
    } else if (s.upload.lastWasShort) {
      problems.push({ kind: "sequence", message: `${at}: follows a short chunk, which must be the last of its upload` });
    } else if (addr !== s.upload.next) {
      problems.push({ kind: "sequence", message: `${at}: the next chunk was due at ${s.upload.next}` });
    }
    const u = s.upload!;
    if (!checksumOk) {
      u.rejectedChunks++;
    } else {
      for (let i = 0; i < L; i++) s.staging[addr + i] = p[8 + i];
    }
    u.next = addr + L;
    u.length = Math.max(u.length, addr + L);
    u.lastWasShort = L < MACRO_CHUNK_DATA;
  }

  private commit(problems: Problem[]): void {
    const s = this.state;
    const u = s.upload;
    if (!u) {
      problems.push({ kind: "sequence", message: "macro commit: no chunks were written since the last commit" });
      return;
    }
    s.upload = null;
    if (u.rejectedChunks > 0) {
      problems.push({ kind: "sequence", message: `macro commit refused: ${u.rejectedChunks} chunk(s) of this upload failed their checksum` });
      return;
    }
    for (const m of macroAreaProblems(s.staging, u.length)) problems.push({ kind: "macro-area", message: `macro commit: ${m}` });
    s.committed = s.staging.slice();
    s.commits++;
  }
}
