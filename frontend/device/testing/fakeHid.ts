// A minimal in-process HID device and HID access for unit tests of the device layer.
import type { Hid, HidCollection, HidConnectionListener, HidDevice, HidFilter, HidInputListener } from "../webhid";

export interface SentReport {
  reportId: number;
  data: number[];
  at: number;
}

/** Answers a request (report data) with a reply, or with nothing. */
export type Responder = (data: number[]) => number[] | undefined | void;

export const CONFIG_COLLECTIONS: HidCollection[] = [{ usagePage: 0xff01, usage: 0x10 }];

export class FakeHidDevice implements HidDevice {
  opened = false;
  oninputreport: HidInputListener | null = null;
  _address?: string;
  readonly sent: SentReport[] = [];
  respond: Responder | undefined;
  /** Milliseconds between a write and its reply; 0 answers before the write resolves. */
  replyDelayMs = 1;
  failOpen = false;
  failWrites = false;
  private readonly listeners: HidInputListener[] = [];

  readonly collections: HidCollection[] | undefined;

  /** `collections` null makes a device without a collection list. */
  constructor(
    readonly vendorId = 0xa8a4,
    readonly productId = 0x2255,
    collections: HidCollection[] | null = CONFIG_COLLECTIONS,
    readonly productName = "Q5 Mouse",
  ) {
    this.collections = collections ?? undefined;
  }

  async open(): Promise<void> {
    if (this.failOpen) throw new Error("open failed");
    this.opened = true;
  }

  async close(): Promise<void> {
    this.opened = false;
  }

  async sendReport(reportId: number, data: BufferSource): Promise<void> {
    if (!this.opened) throw new Error("device is not open");
    if (this.failWrites) throw new Error("write failed");
    const bytes = Array.from(
      ArrayBuffer.isView(data) ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength) : new Uint8Array(data),
    );
    this.sent.push({ reportId, data: bytes, at: Date.now() });
    const reply = this.respond?.(bytes);
    if (!reply) return;
    if (this.replyDelayMs === 0) this.emit(reply);
    else setTimeout(() => this.emit(reply), this.replyDelayMs);
  }

  addEventListener(_type: "inputreport", listener: HidInputListener): void {
    if (!this.listeners.includes(listener)) this.listeners.push(listener);
  }

  removeEventListener(_type: "inputreport", listener: HidInputListener): void {
    const i = this.listeners.indexOf(listener);
    if (i >= 0) this.listeners.splice(i, 1);
  }

  /** Sends an input report (data without report id) to every receiver. */
  emit(bytes: readonly number[]): void {
    const event = { data: new DataView(Uint8Array.from(bytes).buffer), reportId: 0 };
    for (const l of [...this.listeners]) l(event);
    this.oninputreport?.(event);
  }

  /** Request data of every write, as command bytes (P[1]). */
  commands(): number[] {
    return this.sent.map((s) => s.data[1]);
  }
}

/** A reply R: 0xAA, the command, then `rest` from R[2]; 64 bytes. */
export function reply(command: number, rest: Record<number, number> = {}): number[] {
  const r = new Array<number>(64).fill(0);
  r[0] = 0xaa;
  r[1] = command;
  for (const [i, v] of Object.entries(rest)) r[Number(i)] = v;
  return r;
}

/** Echoes every request with AA and its command byte. */
export const echo: Responder = (data) => reply(data[1]);

/** Answers every request as the mouse acknowledges a write: its own bytes with AA in front. */
export const mirror: Responder = (data) => {
  const r = new Array<number>(64).fill(0);
  data.slice(0, 64).forEach((b, i) => (r[i] = b));
  r[0] = 0xaa;
  return r;
};

export class FakeHid implements Hid {
  /** Devices the user has permitted. */
  permitted: HidDevice[] = [];
  /** Devices the chooser would offer. */
  offered: HidDevice[] = [];
  userGesture = false;
  getDevicesFails = false;
  private readonly listeners: Record<"connect" | "disconnect", HidConnectionListener[]> = { connect: [], disconnect: [] };

  async getDevices(): Promise<HidDevice[]> {
    if (this.getDevicesFails) throw new Error("getDevices failed");
    return [...this.permitted];
  }

  async requestDevice(options: { filters: HidFilter[] }): Promise<HidDevice[]> {
    if (!this.userGesture) throw new Error("requestDevice needs a user gesture");
    const chosen = this.offered.filter((d) =>
      options.filters.some(
        (f) =>
          (f.vendorId === undefined || f.vendorId === d.vendorId) &&
          (f.productId === undefined || f.productId === d.productId) &&
          (d.collections ?? []).some(
            (c) => (f.usagePage === undefined || f.usagePage === c.usagePage) && (f.usage === undefined || f.usage === c.usage),
          ),
      ),
    );
    for (const d of chosen) if (!this.permitted.includes(d)) this.permitted.push(d);
    return chosen;
  }

  addEventListener(type: "connect" | "disconnect", listener: HidConnectionListener): void {
    if (!this.listeners[type].includes(listener)) this.listeners[type].push(listener);
  }

  removeEventListener(type: "connect" | "disconnect", listener: HidConnectionListener): void {
    this.listeners[type] = this.listeners[type].filter((l) => l !== listener);
  }

  fire(type: "connect" | "disconnect", device: HidDevice): void {
    for (const l of [...this.listeners[type]]) l({ device });
  }

  listenerCount(type: "connect" | "disconnect"): number {
    return this.listeners[type].length;
  }
}
