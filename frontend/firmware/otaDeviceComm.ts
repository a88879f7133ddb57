// Finds and opens the mouse's update collection among the HID devices the web
// view already permits, and runs one request-and-reply exchange at a time on it.
// Shares nothing with the configuration channel: no queue, no registry, no framing.
import {
  getHid,
  reportBytes,
  type Hid,
  type HidCollection,
  type HidConnectionListener,
  type HidDevice,
  type HidInputListener,
} from "../device/webhid";

/** A device of the update collection. `simulated` is set only by the test suites' simulated HID. */
export interface OtaHidDevice extends HidDevice {
  readonly simulated?: boolean;
}

/** Bytes of a request buffer: the report id, then up to 64 data bytes. */
export const OTA_BUFFER_LENGTH = 65;
/** Data bytes behind the report id in every exchange. */
const SEND_LENGTH = 63;
const POLL_MS = 10;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Generic-desktop usages of a collection whose reports are pointer movement: pointer, mouse. */
const POINTER_USAGES = [0x01, 0x02];
const GENERIC_DESKTOP = 0x01;

/**
 * The input report ids that another collection of the device declares for pointer
 * movement and the update collection does not declare: reports that are known not
 * to be a reply. Every other report is one. Id 0 is never among them: on a device
 * without report ids nothing tells movement from a reply.
 */
export function movementReportIds(device: HidDevice, update: HidCollection): ReadonlySet<number> {
  const idsOf = (c: HidCollection) => (c.inputReports ?? []).map((r) => r.reportId ?? 0);
  const own = new Set(idsOf(update));
  const movement = new Set<number>();
  for (const c of device.collections ?? []) {
    if (c === update || c.usagePage !== GENERIC_DESKTOP || !POINTER_USAGES.includes(c.usage ?? -1)) continue;
    for (const id of idsOf(c)) if (id !== 0 && !own.has(id)) movement.add(id);
  }
  return movement;
}

export class OtaDeviceComm {
  device: OtaHidDevice | null = null;
  isConnected = false;
  /** Data bytes of the last send that succeeded. */
  successfulDataLength: number | undefined = undefined;
  /** Input report ids of the held device that are pointer movement, never a reply. */
  skippedIds: ReadonlySet<number> = new Set();
  /** Whether the last exchange's request went out. */
  lastWritten = false;

  /** The held device went away (unplugged, or the mouse restarting): no reply can come. */
  private removed = false;
  private watching: Hid | undefined;

  constructor(private readonly hid: () => Hid | undefined = getHid) {}

  private readonly onDisconnect: HidConnectionListener = (event) => {
    if (!this.device || event.device !== this.device) return;
    this.removed = true;
  };

  /**
   * Searches the permitted devices for the first with these ids and a collection of
   * this usage page and usage, opens it unless it is open, and holds it. The product
   * name decides only when one is given and `ignoreProductName` is false. A device
   * that will not open ends the search: false, as when nothing matches.
   */
  async findDevice(
    vendorId: number,
    productId: number,
    usagePage: number,
    usage: number,
    productName = "",
    ignoreProductName = true,
  ): Promise<boolean> {
    try {
      const hid = this.hid();
      const devices: OtaHidDevice[] = hid ? await hid.getDevices() : [];
      for (const device of devices) {
        if (device.vendorId !== vendorId || device.productId !== productId) continue;
        if (!ignoreProductName && productName !== "" && device.productName !== productName) continue;
        const collection = device.collections?.find((c) => c.usagePage === usagePage && c.usage === usage);
        if (!collection) continue;
        if (!device.opened) await device.open();
        this.hold(device, movementReportIds(device, collection));
        return true;
      }
      console.warn("未找到匹配的设备");
      return false;
    } catch (error) {
      console.error("查找设备失败: " + String(error));
      return false;
    }
  }

  private hold(device: OtaHidDevice, skippedIds: ReadonlySet<number>): void {
    // Just listed, so present: a device object that came back after a removal is usable again.
    this.removed = false;
    this.device = device;
    this.skippedIds = skippedIds;
    this.isConnected = true;
    const hid = this.hid();
    if (hid && this.watching !== hid) {
      this.watching?.removeEventListener("disconnect", this.onDisconnect);
      hid.addEventListener("disconnect", this.onDisconnect);
      this.watching = hid;
    }
  }

  /**
   * One exchange: sends the request (report id first) and waits up to `timeoutMs`
   * for its reply, the first input report from the moment before the send on,
   * whatever its report id and content, pointer movement of another collection
   * excepted. Resolves with the reply record (the report id sent, then the reply's
   * data, 65 bytes) or null: nothing held, the request not written, no reply in
   * time, or the device gone. What the reply says is the caller's to judge.
   */
  async sendAndReceive(request: ArrayLike<number>, timeoutMs = 100): Promise<Uint8Array | null> {
    const device = this.device;
    this.lastWritten = false;
    if (!device || !this.isConnected) {
      console.error("设备未连接");
      return null;
    }
    let reply: Uint8Array | null = null;
    const listener: HidInputListener = (event) => {
      if (reply || this.skippedIds.has(event.reportId ?? 0)) return;
      reply = Uint8Array.from(reportBytes(event));
    };
    try {
      const buffer = new Uint8Array(OTA_BUFFER_LENGTH);
      for (let i = 0; i < Math.min(request.length, OTA_BUFFER_LENGTH); i++) buffer[i] = request[i] & 0xff;
      const reportId = buffer[0];
      device.addEventListener("inputreport", listener);
      try {
        this.lastWritten = await this.send(device, reportId, buffer);
        if (!this.lastWritten) {
          console.error("请求未能发出，放弃本次交换");
          return null;
        }
        await sleep(POLL_MS);
        if (!reply) {
          const since = Date.now();
          while (!reply && !this.removed && Date.now() - since < timeoutMs) await sleep(POLL_MS);
          if (!reply) console.warn("接收数据超时");
        }
      } finally {
        device.removeEventListener("inputreport", listener);
      }
      const data = reply as Uint8Array | null;
      if (!data) return null;
      if (data.length > OTA_BUFFER_LENGTH - 1) throw new RangeError(`reply of ${data.length} data bytes does not fit`);
      const record = new Uint8Array(OTA_BUFFER_LENGTH);
      record[0] = reportId;
      record.set(data, 1);
      return record;
    } catch (error) {
      console.error("Send/Receive error:", error);
      return null;
    }
  }

  /** Writes the request; true when a write went out. */
  private async send(device: OtaHidDevice, reportId: number, buffer: Uint8Array): Promise<boolean> {
    if (this.successfulDataLength !== undefined) {
      try {
        await device.sendReport(reportId, buffer.slice(1, 1 + this.successfulDataLength));
        return true;
      } catch (error) {
        console.warn("已知长度失败，尝试其他方式...", error);
        this.successfulDataLength = undefined;
      }
    }
    try {
      await device.sendReport(reportId, buffer.slice(1, 1 + SEND_LENGTH));
      this.successfulDataLength = SEND_LENGTH;
      return true;
    } catch (error) {
      console.warn("63字节失败: " + String(error));
      return false;
    }
  }

  /** Closes the held device if it is open and lets it go; a failed close keeps it held. */
  async disconnect(): Promise<void> {
    try {
      const device = this.device;
      if (device?.opened) {
        await device.close();
        console.log("设备已断开");
      }
      this.device = null;
      this.isConnected = false;
      this.skippedIds = new Set();
      this.watching?.removeEventListener("disconnect", this.onDisconnect);
      this.watching = undefined;
    } catch (error) {
      console.error("断开设备失败: " + String(error));
    }
  }
}
