// The connection to one device object and its command channel: one request in
// flight per device, a first-in, first-out queue per device, and a reply window
// of REPLY_TIMEOUT_MS after each write.
import { wireByte } from "./bytes";
import { REPLY_MARK, REQUEST_MARK } from "./commands";
import { hidRegistry, type DeviceRecord } from "./registry";
import { reportBytes, type HidInputListener, type HidInputReport } from "./webhid";

/** How long a request waits for its reply once it has been written. */
export const REPLY_TIMEOUT_MS = 500;
/**
 * How long a write may take before it counts as never settling. Far above the
 * reply window: the desktop host's bridge can be slow on a busy machine, and a
 * write failed while it is still going out would report a failure for a change
 * the mouse then takes, and let the next request overtake it.
 */
export const WRITE_TIMEOUT_MS = 5000;
/** How long opening a device may take before its requests fail. */
export const OPEN_TIMEOUT_MS = 5000;
/** Requests are padded to this many entries (report id included). */
export const MIN_REQUEST_ENTRIES = 64;

/** Decides whether an input report answers the request that is waiting. */
export type ReplyMatcher = (report: readonly number[]) => boolean;

/**
 * A request answers to the reply that echoes its command byte: R[0] 0xAA and
 * R[1] the request's P[1]. A request without the 0x55 mark takes the next report.
 */
export function replyMatcherFor(request: readonly unknown[]): ReplyMatcher {
  if (wireByte(request[1]) !== REQUEST_MARK) return () => true;
  const command = wireByte(request[2]);
  return (report) => report[0] === REPLY_MARK && report[1] === command;
}

interface ReplyReader {
  readonly matches: ReplyMatcher;
  deliver(report: number[]): void;
}

/** A reader armed before its request is written, so that a reply cannot slip past it. */
export interface PendingReply {
  /** Resolves with the reply, or with an empty list when none came within the window. */
  wait(timeoutMs?: number): Promise<number[]>;
  cancel(): void;
}

/** Settles like `work`, or rejects with `message` once `ms` have passed. */
function within<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(message)), ms);
  });
  return Promise.race([work, expired]).finally(() => clearTimeout(timer));
}

export class HidConnection {
  interface = 1;
  vendorId = -1;
  productId = -1;
  productName = "";
  address = "";
  _hidDevice: DeviceRecord | undefined;
  openPromise: Promise<void> = Promise.resolve();
  /** Why the last open failed; undefined while none has failed since the last success. */
  openError: unknown = undefined;
  private readers: ReplyReader[] = [];
  private listening = false;

  constructor(address: string) {
    const record = hidRegistry.get(address);
    this._hidDevice = record;
    if (record) {
      this.interface = record.interface;
      this.vendorId = record.vendorId;
      this.productId = record.productId;
      this.productName = record.productName;
      this.address = record.address;
      if (record._device.opened) this.setupListeners();
      else void this.open();
    }
  }

  /** Opens the device; an open that has not settled after OPEN_TIMEOUT_MS counts as failed. */
  async open(): Promise<void> {
    const device = this._hidDevice?._device;
    if (!device || device.opened) return;
    const opening = within(device.open(), OPEN_TIMEOUT_MS, `the device did not open within ${OPEN_TIMEOUT_MS} ms`).then(
      () => void (this.openError = undefined),
      (error: unknown) => {
        this.openError = error;
        throw error;
      },
    );
    this.openPromise = opening.catch(() => undefined);
    this.setupListeners();
    try {
      await opening;
    } catch (error) {
      console.error("HID device could not be opened:", error);
    }
  }

  /** Attaches the one input listener that hands replies to waiting readers. */
  setupListeners(): void {
    const device = this._hidDevice?._device;
    if (!device || this.listening) return;
    this.listening = true;
    device.addEventListener("inputreport", (event: HidInputReport) => {
      const report = reportBytes(event);
      const index = this.readers.findIndex((r) => r.matches(report));
      if (index < 0) return; // not an answer to anything waiting: only the report dispatcher sees it
      const [reader] = this.readers.splice(index, 1);
      reader.deliver(report);
    });
  }

  /** Makes `handler` the device's one `oninputreport` handler, replacing any earlier one. */
  addListeners(handler: HidInputListener): void {
    const device = this._hidDevice?._device;
    if (device) device.oninputreport = handler;
  }

  /** Starts waiting for the first report that `matches` accepts. */
  expectReply(matches: ReplyMatcher): PendingReply {
    let deliverTo: ((report: number[]) => void) | undefined;
    let received: number[] | undefined;
    const reader: ReplyReader = {
      matches,
      deliver: (report) => {
        received = report;
        deliverTo?.(report);
      },
    };
    this.readers.push(reader);
    const cancel = () => {
      const i = this.readers.indexOf(reader);
      if (i >= 0) this.readers.splice(i, 1);
    };
    return {
      cancel,
      wait: (timeoutMs = REPLY_TIMEOUT_MS) =>
        new Promise<number[]>((resolve) => {
          if (received) {
            resolve(received);
            return;
          }
          const timer = setTimeout(() => {
            cancel();
            resolve([]);
          }, timeoutMs);
          deliverTo = (report) => {
            clearTimeout(timer);
            resolve(report);
          };
        }),
    };
  }

  /** Waits for the next report that `matches` accepts, at most REPLY_TIMEOUT_MS. */
  readP(matches: ReplyMatcher = () => true): Promise<number[]> {
    return this.expectReply(matches).wait();
  }

  /**
   * Waits for the device to be open, then sends bytes[0] as the report id and
   * the rest as data; a send that has not settled after WRITE_TIMEOUT_MS fails.
   */
  async hid_write(bytes: readonly unknown[]): Promise<void> {
    await this.openPromise;
    const device = this._hidDevice?._device;
    if (!device) throw new Error("no HID device at address " + (this.address || "(none)"));
    const data = Uint8Array.from(bytes.slice(1), wireByte);
    await within(device.sendReport(wireByte(bytes[0]), data), WRITE_TIMEOUT_MS, `the report was not sent within ${WRITE_TIMEOUT_MS} ms`);
  }
}

/** What one exchange brought: the reply (empty when none) and whether the write went out. */
export interface ExchangeResult {
  reply: number[];
  written: boolean;
}

interface QueuedRequest {
  bytes: readonly unknown[];
  resolve: (result: ExchangeResult) => void;
  reject: (error: unknown) => void;
}

interface CommandQueue {
  isFlushing: boolean;
  commandQueue: QueuedRequest[];
}

const connectionRegistry = new Map<string, { hid: HidConnection }>();
const queueRegistry = new Map<string, CommandQueue>();

export class CommandChannel {
  readonly address: string;

  constructor(address: string) {
    this.address = address;
    this.getHID();
  }

  /** The address's one connection, made (and the device opened) on first use. */
  getHID(): HidConnection {
    let entry = connectionRegistry.get(this.address);
    if (!entry) {
      entry = { hid: new HidConnection(this.address) };
      connectionRegistry.set(this.address, entry);
    }
    return entry.hid;
  }

  getVendorIdId(): number {
    return this.getHID().vendorId;
  }

  getProductId(): number {
    return this.getHID().productId;
  }

  commandQueueWrapper(): CommandQueue {
    let queue = queueRegistry.get(this.address);
    if (!queue) {
      queue = { isFlushing: false, commandQueue: [] };
      queueRegistry.set(this.address, queue);
    }
    return queue;
  }

  /** Queues a request; resolves with its reply, or an empty list when none came. */
  async sendDeviceData(bytes: readonly unknown[]): Promise<number[]> {
    return (await this.transmit(bytes)).reply;
  }

  /** Like `sendDeviceData`, and also tells whether the request was written at all. */
  transmit(bytes: readonly unknown[]): Promise<ExchangeResult> {
    return new Promise<ExchangeResult>((resolve, reject) => {
      const queue = this.commandQueueWrapper();
      queue.commandQueue.push({ bytes, resolve, reject });
      if (!queue.isFlushing) void this.flushQueue();
    });
  }

  async flushQueue(): Promise<void> {
    const queue = this.commandQueueWrapper();
    if (queue.isFlushing) return;
    queue.isFlushing = true;
    try {
      for (let item = queue.commandQueue.shift(); item; item = queue.commandQueue.shift()) {
        try {
          item.resolve(await this.webhid_write_command(item.bytes));
        } catch (error) {
          item.reject(error);
        }
      }
    } finally {
      queue.isFlushing = false;
    }
  }

  /** One exchange: pad the request, write it, then wait for the reply that answers it. */
  async webhid_write_command(bytes: readonly unknown[]): Promise<ExchangeResult> {
    const out: unknown[] = new Array(Math.max(MIN_REQUEST_ENTRIES, bytes.length)).fill(0);
    bytes.forEach((b, i) => (out[i] = b));
    const hid = this.getHID();
    const pending = hid.expectReply(replyMatcherFor(out));
    try {
      await hid.hid_write(out);
    } catch (error) {
      // Nothing reached the device, so nothing will answer: end the exchange now.
      console.error("HID write failed:", error);
      pending.cancel();
      return { reply: [], written: false };
    }
    return { reply: await this.webhid_read_command(pending), written: true };
  }

  webhid_read_command(pending: PendingReply): Promise<number[]> {
    return pending.wait(REPLY_TIMEOUT_MS);
  }
}
