// The update sequence on the update collection: base address, version, erase,
// write, finish. The first failing step ends the run; nothing that follows is
// sent. The mouse restarts into the new firmware on its own after the finish.
import { OtaCrc } from "./otaCrc";
import type { OtaDeviceComm, OtaHidDevice } from "./otaDeviceComm";
import {
  OTA_COMMANDS,
  OTA_PACKET_BYTES,
  OTA_TRANSPORT_MODES,
  UART_OTA_HEAD_MAX,
  otaRequests,
  readLe32,
  type OtaCommand,
} from "./otaProtocol";

/** The largest image: one hundred 4096-byte sectors. */
export const MAX_FILE_SIZE = 409600;
export const SECTOR_SIZE = 4096;

export type OtaLogLevel = "info" | "success" | "error";
export type OtaProgressCallback = (percent: number) => void;

/** A refusal to write to the device found; it ends the run and reaches the caller as it is. */
export class OtaRefusal extends Error {
  constructor(message: string) {
    super(message);
    this.name = "OtaRefusal";
  }
}

/** Looks at the device found before anything is sent to it; throws an OtaRefusal to refuse it. */
export type OtaDeviceGuard = (device: OtaHidDevice) => void;

const UNITS = ["Bytes", "KB", "MB"];

/** 157160 → "153.48 KB"; 409600 → "400 KB"; 0 → "0 Bytes". */
export function formatFileSize(bytes: number): string {
  if (bytes === 0) return "0 Bytes";
  const k = Math.min(UNITS.length - 1, Math.floor(Math.log(bytes) / Math.log(1024)));
  const value = Math.round((bytes / 1024 ** k) * 100) / 100;
  return `${value} ${UNITS[k]}`;
}

function hex(value: number, digits: number): string {
  return (value >>> 0).toString(16).toUpperCase().padStart(digits, "0");
}

export class OtaUpdateService {
  static readonly MAX_FILE_SIZE = MAX_FILE_SIZE;
  static readonly UART_OTA_HEAD_MAX = UART_OTA_HEAD_MAX;

  reportId = 0;
  reportOffset = 0;
  uartOtaSendBuffLen = OTA_PACKET_BYTES;
  otaBaseAddress = 0;
  otaDevVersion = 0;
  eraseAddr = 0;
  onProgress: OtaProgressCallback | undefined;
  deviceGuard: OtaDeviceGuard | undefined;

  constructor(readonly deviceComm: OtaDeviceComm) {}

  setProgressCallback(callback: OtaProgressCallback): void {
    this.onProgress = callback;
  }

  setDeviceGuard(guard: OtaDeviceGuard | undefined): void {
    this.deviceGuard = guard;
  }

  log(text: string, level: OtaLogLevel = "info"): void {
    const line = `[${level.toUpperCase()}] ${text}`;
    if (level === "error") console.error(line);
    else console.log(line);
  }

  updateProgress(percent: number): void {
    this.onProgress?.(Math.min(100, Math.max(0, percent)));
  }

  /** The whole sequence; true only when every step succeeded. */
  async startUpdate(vendorId: number, productId: number, productName: string, image: Uint8Array): Promise<boolean> {
    try {
      this.reportId = 0;
      this.reportOffset = 0;
      this.uartOtaSendBuffLen = OTA_PACKET_BYTES;
      this.updateProgress(0);

      let found = false;
      for (const mode of OTA_TRANSPORT_MODES) {
        if (!(await this.deviceComm.findDevice(vendorId, productId, mode.usagePage, mode.usage, productName, true))) continue;
        this.reportId = mode.reportId;
        this.reportOffset = mode.echoAt;
        this.uartOtaSendBuffLen = mode.packetBytes;
        found = true;
        break;
      }
      if (!found || !this.deviceComm.device) {
        this.log("未找到升级设备", "error");
        return false;
      }
      this.deviceGuard?.(this.deviceComm.device);

      if (image.length > MAX_FILE_SIZE) {
        this.log("固件文件过大: " + formatFileSize(image.length), "error");
        return false;
      }
      this.log("固件大小: " + formatFileSize(image.length));
      this.updateProgress(5);

      if (!(await this.otaGetBaseAddr())) {
        this.log("获取基地址失败", "error");
        return false;
      }
      this.updateProgress(6);
      if (!(await this.otaGetFwVersion())) {
        this.log("获取版本失败", "error");
        return false;
      }
      this.updateProgress(10);
      if (!(await this.otaEraseSector(image.length))) {
        this.log("擦除失败", "error");
        return false;
      }
      this.updateProgress(15);
      this.log("正在写入固件数据...");
      if (!(await this.otaWriteData(image))) {
        this.log("写入数据失败", "error");
        return false;
      }
      this.log("数据写入完成", "success");
      this.updateProgress(95);
      this.log("正在重启设备...");
      if (!(await this.rebootDevice(image))) return false;
      this.updateProgress(100);
      this.log("固件升级完成!", "success");
      return true;
    } catch (error) {
      if (error instanceof OtaRefusal) {
        this.log(error.message, "error");
        throw error;
      }
      this.log("升级过程出错: " + String(error), "error");
      console.error("Update error:", error);
      return false;
    }
  }

  /** One exchange of `command`: its reply record, or null without one. */
  private exchange(command: OtaCommand, data: Uint8Array): Promise<Uint8Array | null> {
    const request = new Uint8Array(1 + data.length);
    request[0] = this.reportId;
    request.set(data, 1);
    return this.deviceComm.sendAndReceive(request, command.timeoutMs);
  }

  /** A reply record that echoes the command at data byte E; anything else fails the step. */
  private echoes(record: Uint8Array | null, command: OtaCommand): record is Uint8Array {
    return record !== null && record[1 + this.reportOffset] === command.code;
  }

  /** A reply record's 32-bit value at data byte E + 3. */
  private valueOf(record: Uint8Array): number {
    return readLe32(record, 1 + this.reportOffset + 3);
  }

  async otaGetBaseAddr(): Promise<boolean> {
    const record = await this.exchange(OTA_COMMANDS.baseAddress, otaRequests.baseAddress());
    if (!this.echoes(record, OTA_COMMANDS.baseAddress)) return false;
    this.otaBaseAddress = this.valueOf(record);
    return true;
  }

  async otaGetFwVersion(): Promise<boolean> {
    const record = await this.exchange(OTA_COMMANDS.version, otaRequests.version());
    if (!this.echoes(record, OTA_COMMANDS.version)) return false;
    this.otaDevVersion = this.valueOf(record);
    return true;
  }

  /** Erases the 4096-byte sectors the image occupies, from the base address on. */
  async otaEraseSector(length: number): Promise<boolean> {
    for (let k = 0; SECTOR_SIZE * k < length; k++) {
      this.eraseAddr = (this.otaBaseAddress + SECTOR_SIZE * k) >>> 0;
      const record = await this.exchange(OTA_COMMANDS.erase, otaRequests.erase(this.eraseAddr));
      if (!this.echoes(record, OTA_COMMANDS.erase)) return false;
      this.updateProgress(Math.min(15, 10 + (5 * SECTOR_SIZE * (k + 1)) / length));
    }
    return true;
  }

  async otaWriteData(image: Uint8Array): Promise<boolean> {
    const P = this.uartOtaSendBuffLen;
    this.log(
      "开始写入完整固件数据：" +
        `总大小=${image.length}字节, ` +
        `起始地址=0x${hex(this.otaBaseAddress, 1)}, ` +
        `每包大小=${P}字节`,
    );
    for (let i = 0; i * P < image.length; i++) {
      const address = (this.otaBaseAddress + i * P) >>> 0;
      const packet = otaRequests.write(address, image.subarray(i * P, i * P + P), P);
      const record = await this.exchange(OTA_COMMANDS.write, packet);
      if (!record) {
        this.log(`数据包 ${i + 1} 发送失败：设备无响应`, "error");
        return false;
      }
      if (!this.echoes(record, OTA_COMMANDS.write)) return false;
      this.updateProgress(Math.min(95, 15 + (80 * (i + 1) * P) / image.length));
    }
    return true;
  }

  /**
   * Sends the finish with the image's length and checksum and waits for its reply.
   * Whatever comes back, or nothing, the step succeeds: the mouse checks the image
   * and restarts into it on its own. Only a finish that could not be written at all
   * fails it, since the mouse then never heard that the image is complete.
   */
  async rebootDevice(image: Uint8Array): Promise<boolean> {
    const checksum = OtaCrc.app_otas_crc_cal(image, image.length);
    this.log(`✅ 固件总长度: ${image.length} 字节`, "success");
    this.log(`✅ CRC校验值: 0x${hex(checksum, 8)}`, "success");
    await this.exchange(OTA_COMMANDS.finish, otaRequests.finish(image.length, checksum));
    if (!this.deviceComm.lastWritten) {
      this.log("结束命令未能发出", "error");
      return false;
    }
    return true;
  }
}
