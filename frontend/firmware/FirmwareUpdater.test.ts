// The updater: its progress records, and the image checks that keep anything but
// the packaged image (and the placeholder, from any real mouse) out of the flash.
import { createHash } from "node:crypto";
import { setImmediate as realTurn } from "node:timers/promises";
import { describe, expect, it, vi } from "vitest";
import { createSimulatedHid, type SimulatedHid } from "../../tests/sim";
import { FakeHidDevice } from "../device/testing/fakeHid";
import type { Hid } from "../device/webhid";
import { CLOSE_AFTER_SUCCESS_MS, FirmwareUpdater, type UpdateProgress } from "./FirmwareUpdater";
import { FIRMWARE_IMAGE_PATH, FirmwareImageError, PACKAGED_IMAGE, type PackagedImage } from "./packagedImage";
import { IMAGE, settle, useQuietFakeClock } from "./testing/quietClock";

const START_PAGE = new TextEncoder().encode("<!doctype html><html><body>Loading...</body></html>");

useQuietFakeClock();

function withSim(serve: () => Promise<Uint8Array>, image?: PackagedImage) {
  const sim = createSimulatedHid({ plugged: ["cable"], granted: ["cable"], latencyMs: 0 });
  const updater = new FirmwareUpdater({ hid: () => sim.hid as unknown as Hid, loadFirmware: serve, image });
  const records: UpdateProgress[] = [];
  updater.setProgressCallback((r) => records.push(r));
  const start = () => settle(updater.startUpdate(0xa8a4, 0x2255, "ZK VORSEL", "app://localhost/" + FIRMWARE_IMAGE_PATH));
  return { sim, updater, records, start };
}

const updateTraffic = (sim: SimulatedHid) => sim.log.entries.filter((e) => e.device === "cable/update");

describe("a successful update", () => {
  it("reports the records in order and closes the update device 2000 ms later", async () => {
    const { sim, updater, records, start } = withSim(async () => IMAGE);
    expect(await start()).toBe(true);
    expect(records.slice(0, 4)).toEqual([
      { percent: 0, message: "正在加载固件文件...", status: "loading" },
      { percent: 5, message: "固件文件加载成功 (153.48 KB)", status: "loading" },
      { percent: 5, message: "开始升级流程...", status: "updating" },
      { percent: 0, message: "0%", status: "updating" },
    ]);
    // The bar falls back from 5 to 0, then climbs to 100; fractions show as their whole part.
    const first = records.find((r) => r.percent > 10 && r.percent < 11)!;
    expect(first.message).toBe("10%");
    expect(records.at(-2)).toEqual({ percent: 100, message: "100%", status: "updating" });
    expect(records.at(-1)).toEqual({ percent: 100, message: "固件升级成功！设备将自动重启", status: "success" });
    expect(updater.isUpdating).toBe(false);
    expect(updater.deviceComm.isConnected).toBe(true);
    await vi.advanceTimersByTimeAsync(2000);
    expect(updater.deviceComm.isConnected).toBe(false);
    expect(sim.violations).toEqual([]);
  });

  it("a new update soon after a success runs to its end: the close of the last one does not cut it off", async () => {
    const { sim, updater, records, start } = withSim(async () => IMAGE);
    expect(await start()).toBe(true);
    const succeeded = Date.now();
    await vi.advanceTimersByTimeAsync(500); // the mouse has restarted and is back
    const requests = sim.update.summary()!.requests;
    const second = updater.startUpdate(0xa8a4, 0x2255, "ZK VORSEL", "app://localhost/" + FIRMWARE_IMAGE_PATH);
    // The image check takes real time, not simulated time: the second run's first request
    // goes out with the close of the first still due, and the close falls into its writes.
    while (sim.update.summary()!.requests === requests) await realTurn();
    expect(Date.now() - succeeded).toBeLessThan(CLOSE_AFTER_SUCCESS_MS);
    expect(await settle(second)).toBe(true);
    expect(records.at(-1)!.status).toBe("success");
    expect(sim.update.summary()).toMatchObject({ restarts: 2, stoppedMidFlash: false });
    expect(sim.violations).toEqual([]);
    await vi.advanceTimersByTimeAsync(2000);
    expect(updater.deviceComm.isConnected).toBe(false);
  });

  it("a second start while one runs is refused and changes nothing", async () => {
    const { updater, start } = withSim(async () => IMAGE);
    const first = start();
    await vi.advanceTimersByTimeAsync(1);
    expect(await updater.startUpdate(0xa8a4, 0x2255, "", "x")).toBe(false);
    expect(console.warn).toHaveBeenCalledWith("升级正在进行中，请勿重复操作");
    expect(await first).toBe(true);
  });
});

describe("nothing reaches the update collection unless the bytes are the packaged image", () => {
  const other = Uint8Array.from(IMAGE);
  other[1000] ^= 1;
  it.each([
    { name: "the start page, as the host answers a missing file", bytes: START_PAGE, text: `${START_PAGE.length} 字节, 应为 157160 字节` },
    { name: "a file of the right length with other bytes", bytes: other, text: "SHA-256 不符" },
    { name: "the image cut short", bytes: IMAGE.subarray(0, 157000), text: "157000 字节, 应为 157160 字节" },
  ])("$name", async ({ bytes, text }) => {
    const { sim, updater, records, start } = withSim(async () => bytes);
    expect(await start()).toBe(false);
    expect(updateTraffic(sim)).toEqual([]);
    expect(sim.bus.list().some((p) => p.opened)).toBe(false);
    expect(updater.lastError).toBeInstanceOf(FirmwareImageError);
    expect((updater.lastError as FirmwareImageError).problem).toBe("mismatch");
    expect(records.at(-1)!.status).toBe("error");
    expect(records.at(-1)!.message).toContain(text);
    expect(records.some((r) => r.message.startsWith("固件文件加载成功"))).toBe(false);
  });

  it("a failed load: the record names it, nothing is sent", async () => {
    const { sim, records, start } = withSim(async () => {
      throw new Error("加载固件文件失败: Not Found");
    });
    expect(await start()).toBe(false);
    expect(records.at(-1)).toEqual({ percent: 0, message: "升级失败: 加载固件文件失败: Not Found", status: "error" });
    expect(updateTraffic(sim)).toEqual([]);
  });
});

describe("the placeholder", () => {
  function realMouse() {
    const device = new FakeHidDevice(0xa8a4, 0x2255, [{ usagePage: 0xff06, usage: 0x02, inputReports: [{ reportId: 11 }] }]);
    const hid: Hid = { getDevices: async () => [device], requestDevice: async () => [], addEventListener() {}, removeEventListener() {} };
    return { device, hid };
  }

  it("is refused on a mouse that is not simulated, with a clear message, before anything is sent", async () => {
    const { device, hid } = realMouse();
    const updater = new FirmwareUpdater({ hid: () => hid, loadFirmware: async () => IMAGE });
    const records: UpdateProgress[] = [];
    updater.setProgressCallback((r) => records.push(r));
    expect(PACKAGED_IMAGE.placeholder).toBe(true);
    expect(await settle(updater.startUpdate(0xa8a4, 0x2255, "", "x"))).toBe(false);
    expect(device.sent).toEqual([]);
    expect((updater.lastError as FirmwareImageError).problem).toBe("placeholder");
    expect(records.at(-1)!.message).toBe("升级失败: 此版本程序未附带固件映像（只有占位文件），不会写入鼠标");
  });

  it("a program built with a real image writes it to such a mouse", async () => {
    const { device, hid } = realMouse();
    const real = Uint8Array.from({ length: 3000 }, (_, i) => i & 0xff);
    const image: PackagedImage = { path: FIRMWARE_IMAGE_PATH, length: real.length, sha256: createHash("sha256").update(real).digest("hex"), placeholder: false };
    const updater = new FirmwareUpdater({ hid: () => hid, loadFirmware: async () => real, image });
    expect(await settle(updater.startUpdate(0xa8a4, 0x2255, "", "x"))).toBe(false); // this fake mouse never answers
    expect(device.sent.map((s) => [s.reportId, s.data[0]])).toEqual([[11, 0x01]]);
  });
});
