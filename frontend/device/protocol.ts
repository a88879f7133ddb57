// The mouse's configuration command set, its report dispatcher and the macro upload.
import { loadModelDefaults, type ModelDefaults } from "../model/defaults";
import { bytesToChars, hex2 } from "./bytes";
import { CommandChannel } from "./channel";
import {
  answerEvent,
  answers,
  COMMANDS,
  place,
  readFields,
  REPLY_MARK,
  REPORTS,
  request,
  type AnsweredEventName,
  type CommandRow,
  type ReportEvent,
  type ReportEventMap,
  type ReportRow,
} from "./commands";
import { connectModeOf, type ConnectMode } from "./filters";
import { buildMacroArea, MACRO_COMMIT_REQUEST, macroChunks, type MacroSource } from "./macroArea";
import {
  decodeKeySlot,
  decodeMouseConfig,
  DEFAULT_BUTTON_SLOTS,
  encodeKeyTable,
  encodeMouseConfig,
  type KeySlot,
  type MouseConfig,
} from "./mouseConfig";
import { reportBytes, type HidInputReport } from "./webhid";

/**
 * How long the version, receiver-version and battery requests wait for their
 * report once their exchange has ended; then they give up and yield nothing.
 */
export const EVENT_REPLY_WAIT_MS = 1500;

export type ProtocolEventMap = ReportEventMap;
export type StatuEvent = ProtocolEventMap["statu"];
export type BatteryEvent = ProtocolEventMap["battery"];
export type VersionEvent = ProtocolEventMap["version"];
export type DongleVersionEvent = ProtocolEventMap["dongle_version"];
export type MouseStatusEvent = ProtocolEventMap["mouse_status"];
export type MatchEvent = ProtocolEventMap["match"];

export type ProtocolEventName = keyof ProtocolEventMap;

export type ProtocolListener = {
  [K in ProtocolEventName]: { name: K; fb: (event: ProtocolEventMap[K]) => void };
}[ProtocolEventName];

export interface BatteryInfo {
  battery_value: number;
  charge_flag: number;
}

/** A key record as `getMouseKeys` hands it out. */
export interface DeviceKeyRecord extends KeySlot {
  index: number;
  keyValue: number;
  keyName: string;
  lang: string;
}

type DispatchRow = {
  /** R[0] and R[1] of the report. */
  head: readonly [number, number];
  event: ReportEvent;
  /** The one-shot listeners served beside the event's own, for a command answered through its report. */
  also?: ProtocolEventName;
  /** The event's record; nothing when the report raises no event after all. */
  record(r: readonly number[]): ProtocolEventMap[ProtocolEventName] | undefined;
};

/** The reports that raise events, whether the mouse sends them on its own or as an answer. */
export const REPORT_EVENTS: readonly DispatchRow[] = [
  ...Object.values(COMMANDS).flatMap((row: CommandRow): DispatchRow[] =>
    row.event && row.fields
      ? [
          {
            head: [REPLY_MARK, row.command],
            event: row.event,
            also: row.reply.kind === "event" ? (answerEvent(row.event) as ProtocolEventName) : undefined,
            record: (r) => readFields(row.fields!, r) as ProtocolEventMap[ProtocolEventName],
          },
        ]
      : [],
  ),
  ...Object.values(REPORTS).map(
    (row: ReportRow): DispatchRow => ({
      head: row.head,
      event: row.event,
      record: (r) => (row.raises && !row.raises(r) ? undefined : (readFields(row.fields, r) as ProtocolEventMap[ProtocolEventName])),
    }),
  ),
];

/**
 * Macro uploads per device address. Uploads to one device run one after the
 * other, and a key-table write on that device waits until no upload is in
 * progress: the key table is never written during an upload.
 */
export class DeviceUploads {
  private readonly devices = new Map<string, { tail: Promise<unknown>; running: number }>();

  /** Runs `upload` after every upload already queued for the device. */
  run<T>(address: string, upload: () => Promise<T>): Promise<T> {
    const entry = this.devices.get(address) ?? { tail: Promise.resolve(), running: 0 };
    this.devices.set(address, entry);
    entry.running++;
    const result = entry.tail.then(upload).finally(() => {
      entry.running--;
      if (entry.running === 0 && this.devices.get(address) === entry) this.devices.delete(address);
    });
    entry.tail = result.catch(() => undefined);
    return result;
  }

  /** Settles once the device has no upload in progress or queued; nothing when it has none now. */
  idle(address: string): Promise<void> | undefined {
    const entry = this.devices.get(address);
    return entry ? entry.tail.then(() => this.idle(address)) : undefined;
  }
}

/** The page's macro uploads, shared by every protocol object of a device. */
export const macroUploads = new DeviceUploads();

export class MouseProtocol {
  readonly api: CommandChannel;
  vendorId = 0;
  productId = 0;
  productName = "Test Mouse";
  onListeners: ProtocolListener[] = [];

  constructor(channel: CommandChannel) {
    this.api = channel;
    const hid = channel.getHID();
    this.vendorId = hid.vendorId;
    this.productId = hid.productId;
    this.productName = hid.productName;
    this.addListeners();
  }

  /** Installs the report dispatcher as the device's one `oninputreport` handler. */
  addListeners(): void {
    this.api.getHID().addListeners((event: HidInputReport) => this.dispatchReport(reportBytes(event)));
  }

  /** Turns a report into its event, if it is one. */
  dispatchReport(r: readonly number[]): void {
    const row = REPORT_EVENTS.find((event) => r[0] === event.head[0] && r[1] === event.head[1]);
    const record = row?.record(r);
    if (!row || !record) return;
    this.emit(row.event.name as ProtocolEventName, record as never, row.event.which, row.also);
  }

  /**
   * Delivers a record to the listeners of `name` (the first only, or all) and to
   * every listener of `also`, in list order.
   */
  private emit<K extends ProtocolEventName>(
    name: K,
    record: ProtocolEventMap[K],
    which: "first" | "all",
    also?: ProtocolEventName,
  ): void {
    let firstTaken = false;
    const targets = this.onListeners.filter((l) => {
      if (l.name === also) return true;
      if (l.name !== name) return false;
      if (which === "all") return true;
      if (firstTaken) return false;
      firstTaken = true;
      return true;
    });
    for (const listener of targets) {
      try {
        (listener.fb as (e: ProtocolEventMap[K]) => void)(record);
      } catch (error) {
        console.error(`"${listener.name}" listener failed:`, error);
      }
    }
  }

  private removeListener(listener: ProtocolListener): void {
    const i = this.onListeners.indexOf(listener);
    if (i >= 0) this.onListeners.splice(i, 1);
  }

  /** Sends a request built from `row` and tells whether it was written. */
  private async write(row: CommandRow, fill?: (p: number[]) => void): Promise<boolean> {
    return (await this.api.transmit(request(row, fill))).written;
  }

  /** Sends a request built from `row`; its reply when that answers it, else nothing. */
  private async ask(row: CommandRow, fill?: (p: number[]) => void): Promise<number[] | undefined> {
    const reply = await this.api.sendDeviceData(request(row, fill));
    return answers(row, reply) ? reply : undefined;
  }

  /**
   * Sends a request whose answer comes as a report event; yields the event's
   * record, or nothing when the request could not be written or no event came
   * within EVENT_REPLY_WAIT_MS after the exchange.
   */
  private requestEvent<N extends AnsweredEventName>(
    row: CommandRow & { reply: { kind: "event" }; event: { name: N } },
  ): Promise<ProtocolEventMap[N] | undefined> {
    const name = answerEvent(row.event);
    return new Promise((resolve, reject) => {
      let settled = false;
      let timer: ReturnType<typeof setTimeout> | undefined;
      const settle = (finish: () => void) => {
        if (settled) return;
        settled = true;
        if (timer !== undefined) clearTimeout(timer);
        this.removeListener(listener);
        finish();
      };
      const listener = {
        name,
        fb: (event: ProtocolEventMap[N]) => settle(() => resolve(event)),
      } as ProtocolListener;
      this.onListeners.push(listener);
      this.api.transmit(request(row)).then(
        ({ written }) => {
          if (settled) return;
          if (!written) settle(() => resolve(undefined));
          else timer = setTimeout(() => settle(() => resolve(undefined)), EVENT_REPLY_WAIT_MS);
        },
        (error: unknown) => settle(() => reject(error)),
      );
    });
  }

  async getVersionInfo(): Promise<VersionEvent | undefined> {
    const event = await this.requestEvent(COMMANDS.version);
    return event && { version: event.version };
  }

  /** The receiver's version. */
  async getDongleVersion(): Promise<DongleVersionEvent | undefined> {
    const event = await this.requestEvent(COMMANDS.dongleVersion);
    return event && { dongleVersion: event.dongleVersion };
  }

  async getBatteryInfo(): Promise<BatteryInfo | undefined> {
    const event = await this.requestEvent(COMMANDS.battery);
    if (!event) return undefined;
    const info = { battery_value: event.battery, charge_flag: event.charge_flag };
    console.log("[getBatteryInfo] 收到目标数据:", info);
    return info;
  }

  /** Slots 0-5 of the key table, or nothing without a matching reply. */
  async getMouseKeys(): Promise<DeviceKeyRecord[] | undefined> {
    const r = await this.ask(COMMANDS.getKeys);
    if (!r) return undefined;
    return Array.from({ length: 6 }, (_, i) => ({
      index: i,
      keyValue: i,
      keyName: "",
      lang: "",
      ...decodeKeySlot(r, i),
    }));
  }

  async getMouseConfigInfo(): Promise<MouseConfig | undefined> {
    const r = await this.ask(COMMANDS.getConfig);
    return r && decodeMouseConfig(r);
  }

  /**
   * Writes the five buttons (array order) and the fixed slots, once no macro
   * upload is in progress on the device. Resolves true when the request was written.
   */
  async setMouseKeys(keys: readonly Partial<KeySlot>[]): Promise<boolean> {
    const upload = macroUploads.idle(this.api.address);
    if (upload) await upload;
    const req = request(COMMANDS.setKeys, (p) => encodeKeyTable(keys, p));
    console.log("setMouseKeys", keys);
    console.log(req.map(hex2).join(" "));
    return (await this.api.transmit(req)).written;
  }

  /** Writes the factory key table, once no macro upload is in progress on the device. */
  async resetAllMouseKeys(): Promise<boolean> {
    const upload = macroUploads.idle(this.api.address);
    if (upload) await upload;
    return this.write(COMMANDS.resetKeys, (p) => encodeKeyTable(DEFAULT_BUTTON_SLOTS, p));
  }

  async setMouseConfigData(config: Partial<MouseConfig>): Promise<boolean> {
    return this.write(COMMANDS.setConfig, (p) => encodeMouseConfig(config, p));
  }

  async setLightMode(effect: number): Promise<boolean> {
    return this.write(COMMANDS.setLight, (p) => place(COMMANDS.setLight.payload.effect, p, [effect]));
  }

  /** The mouse's own 14-character id, or "" after three tries without one. */
  async getDeviceId(): Promise<string> {
    for (let attempt = 0; attempt < 3; attempt++) {
      const r = await this.ask(COMMANDS.deviceId);
      if (r) {
        const { id, idBytes } = readFields(COMMANDS.deviceId.fields, r);
        console.log("Device ID:", this.bytesToChars(idBytes).join(""));
        return id;
      }
    }
    return "";
  }

  /** The online byte of the last of three replies (2 = online), or nothing when none answered. */
  async getDeviceOnline(): Promise<number | undefined> {
    let result: number | undefined;
    for (let attempt = 0; attempt < 3; attempt++) {
      const r = await this.ask(COMMANDS.online);
      if (r) result = readFields(COMMANDS.online.fields, r).mouse_status;
    }
    return result;
  }

  /** Whether the device is still open: false once it was unplugged (or never opened). */
  isDeviceOpen(): boolean {
    return this.api.getHID()._hidDevice?._device.opened === true;
  }

  getConnectMode(): ConnectMode {
    return connectModeOf(this.api.getVendorIdId(), this.api.getProductId());
  }

  /**
   * The model's defaults (button layout, factory keys and settings, DPI stages)
   * from its device-information document; nothing, after a console line, when
   * the id names no model or the document cannot be loaded. Sends nothing.
   */
  loadDefaultConfig(deviceId: string): Promise<ModelDefaults | undefined> {
    return loadModelDefaults(deviceId);
  }

  bytesToChars(values: readonly unknown[]): string[] {
    return bytesToChars(values);
  }

  /**
   * Writes the whole macro list into the mouse's macro area and commits it.
   * Rejects with a MacroAreaError, before anything is sent, when the list does
   * not fit. Uploads to one device run one after the other, never interleaved.
   * Every chunk must come back as the mouse's echo of it before the next one
   * goes out; the first that does not (not written, unanswered, answered
   * otherwise) ends the upload without the commit, so that the mouse keeps the
   * area it had, whole.
   */
  setMacro(macros: readonly MacroSource[], bank = 0): Promise<MacroUploadOutcome> {
    let chunks: number[][];
    try {
      chunks = macroChunks(buildMacroArea(macros).bytes, bank);
    } catch (error) {
      return Promise.reject(error);
    }
    return macroUploads.run(this.api.address, async () => {
      for (const [index, chunk] of chunks.entries()) {
        const { written, reply } = await this.api.transmit(chunk);
        if (!written || !echoes(chunk, reply)) {
          console.error(`Macro chunk ${index + 1} of ${chunks.length} was ${written ? "not taken by the mouse" : "not written"}; nothing is committed`);
          return "notCommitted";
        }
      }
      const { written, reply } = await this.api.transmit(MACRO_COMMIT_REQUEST);
      if (!written) return "notCommitted";
      if (!answers(COMMANDS.macroCommit, reply)) {
        console.error("The macro commit went out without an answer");
        return "commitUnanswered";
      }
      return "committed";
    });
  }
}

/** How a macro upload ended. */
export type MacroUploadOutcome =
  /** Every chunk was taken and the commit answered: the mouse plays the new area. */
  | "committed"
  /** The upload stopped before the commit went out: the mouse plays the area it had. */
  | "notCommitted"
  /** The commit went out but was not answered: the mouse plays one of the two areas, whole. */
  | "commitUnanswered";

/**
 * True when `reply` is the mouse's echo of the macro chunk `request` (report
 * id first): the reply mark, then the chunk's bytes from its command byte to
 * its last data byte.
 */
export function echoes(request: readonly number[], reply: readonly number[]): boolean {
  const p = request.slice(1);
  const end = 8 + (p[4] ?? 0);
  if (reply[0] !== REPLY_MARK || reply.length < end) return false;
  for (let i = 1; i < end; i++) if (reply[i] !== p[i]) return false;
  return true;
}
