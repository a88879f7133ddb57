// One firmware update at a time: loads the packaged image, checks that it is the
// image the program was built with, runs the update sequence and reports each
// step as a progress record with its fixed text.
import type { Hid } from "../device/webhid";
import { FirmwareLoader } from "./FirmwareLoader";
import { OtaDeviceComm } from "./otaDeviceComm";
import { OtaUpdateService, formatFileSize } from "./otaUpdateService";
import { PACKAGED_IMAGE, checkPackagedImage, placeholderGuard, type PackagedImage } from "./packagedImage";

export type UpdateStatus = "idle" | "loading" | "updating" | "success" | "error";

export interface UpdateProgress {
  /** 0 to 100, fractions allowed. */
  percent: number;
  message: string;
  status: UpdateStatus;
}

export const IDLE_PROGRESS: UpdateProgress = Object.freeze({ percent: 0, message: "", status: "idle" });

/** After a success the update device is closed this much later. */
export const CLOSE_AFTER_SUCCESS_MS = 2000;

export interface FirmwareUpdaterOptions {
  /** The HID access (default the page's). */
  hid?: () => Hid | undefined;
  /** The image to insist on (default the packaged one). */
  image?: PackagedImage;
  loadFirmware?: (url: string) => Promise<Uint8Array>;
}

export class FirmwareUpdater {
  isUpdating = false;
  /** What made the last run fail when it was an error (a refused image, a failed fetch); undefined otherwise. */
  lastError: unknown = undefined;
  readonly deviceComm: OtaDeviceComm;
  readonly service: OtaUpdateService;
  private onProgress: ((progress: UpdateProgress) => void) | undefined;
  private readonly image: PackagedImage;
  private readonly loadFirmware: (url: string) => Promise<Uint8Array>;
  /** The close that follows a success, until it has run. */
  private closeTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(options: FirmwareUpdaterOptions = {}) {
    this.deviceComm = new OtaDeviceComm(options.hid);
    this.service = new OtaUpdateService(this.deviceComm);
    this.image = options.image ?? PACKAGED_IMAGE;
    this.loadFirmware = options.loadFirmware ?? FirmwareLoader.loadFirmware;
    this.service.setProgressCallback((percent) => this.report(percent, `${Math.trunc(percent)}%`, "updating"));
  }

  setProgressCallback(callback: (progress: UpdateProgress) => void): void {
    this.onProgress = callback;
  }

  private report(percent: number, message: string, status: UpdateStatus): void {
    this.onProgress?.({ percent, message, status });
  }

  async startUpdate(vendorId: number, productId: number, productName: string, url: string): Promise<boolean> {
    if (this.isUpdating) {
      console.warn("升级正在进行中，请勿重复操作");
      return false;
    }
    this.isUpdating = true;
    this.lastError = undefined;
    // A new run started soon after a success holds the device itself: the close of the last one must not cut it off.
    clearTimeout(this.closeTimer);
    this.closeTimer = undefined;
    try {
      this.report(0, "正在加载固件文件...", "loading");
      const bytes = await this.loadFirmware(url);
      // Before any device is looked for: nothing but the packaged image is ever written.
      await checkPackagedImage(bytes, this.image);
      this.report(5, `固件文件加载成功 (${formatFileSize(bytes.length)})`, "loading");
      this.report(5, "开始升级流程...", "updating");
      this.service.setDeviceGuard(placeholderGuard(bytes, this.image));
      const ok = await this.service.startUpdate(vendorId, productId, productName, bytes);
      if (!ok) {
        this.report(0, "固件升级失败，请重试", "error");
        return false;
      }
      this.report(100, "固件升级成功！设备将自动重启", "success");
      this.closeTimer = setTimeout(() => {
        this.closeTimer = undefined;
        void this.deviceComm.disconnect();
      }, CLOSE_AFTER_SUCCESS_MS);
      return true;
    } catch (error) {
      console.error("升级过程出错:", error);
      this.lastError = error;
      this.report(0, "升级失败: " + (error instanceof Error ? error.message : String(error)), "error");
      return false;
    } finally {
      this.service.setDeviceGuard(undefined);
      this.isUpdating = false;
    }
  }
}
