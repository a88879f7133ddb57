// The update sequence against the simulated mouse's loader: what reaches its
// flash, in which order, and where a fault stops it.
import { describe, expect, it, vi } from "vitest";
import { createSimulatedHid, type FaultSpec, type SimulatedHid, type SimulatedHidOptions } from "../../tests/sim";
import { FakeHidDevice } from "../device/testing/fakeHid";
import type { Hid, HidCollection } from "../device/webhid";
import { OtaDeviceComm } from "./otaDeviceComm";
import { OtaUpdateService } from "./otaUpdateService";
import { IMAGE, settle, useQuietFakeClock } from "./testing/quietClock";

const CABLE = { vendorId: 0xa8a4, productId: 0x2255 };
const RESTART_TIMEOUT_MS = 3000;

useQuietFakeClock();

function testImage(length: number): Uint8Array {
  return Uint8Array.from({ length }, (_, i) => (i * 13 + (i >> 9)) & 0xff);
}

function setup(options: SimulatedHidOptions = {}, faults: FaultSpec[] = []) {
  const sim = createSimulatedHid({ plugged: ["cable"], granted: ["cable"], latencyMs: 1, ...options });
  faults.forEach((f) => sim.faults.add(f));
  const comm = new OtaDeviceComm(() => sim.hid as unknown as Hid);
  const service = new OtaUpdateService(comm, { restartTimeoutMs: RESTART_TIMEOUT_MS });
  const progress: number[] = [];
  service.setProgressCallback((p) => progress.push(p));
  const run = (image: Uint8Array = IMAGE, name = "", stepMs?: number) =>
    settle(service.startUpdate(CABLE.vendorId, CABLE.productId, name, image), stepMs);
  const updateOutputs = () => sim.log.outputs().filter((e) => e.device === "cable/update");
  return { sim, comm, service, progress, run, updateOutputs };
}

function flashMatches(sim: SimulatedHid, image: Uint8Array): boolean {
  return Buffer.from(sim.update.image(image.length)!).equals(Buffer.from(image));
}

describe("a full update of the packaged image", () => {
  it("vendor collection: every sector erased, 2,911 packets, the finish; the mouse restarts with its new version", async () => {
    const { sim, run, progress, updateOutputs, service, comm } = setup();
    expect(await run()).toBe(true);
    expect(flashMatches(sim, IMAGE)).toBe(true);
    expect(sim.update.summary()).toMatchObject({
      run: "01 02 03×39 05×2911 09",
      packetSize: 54,
      finish: { length: 157160, checksum: 0x927ea386, ok: true },
      restarts: 1,
      stoppedMidFlash: false,
    });
    const writes = updateOutputs().filter((e) => e.command === 0x05);
    expect(writes.every((e) => e.reportId === 11 && e.length === 63)).toBe(true);
    expect(writes.at(-1)!.bytes.slice(9)).toEqual([...IMAGE.subarray(157140), ...new Array(34).fill(0)]);
    expect(service.reportId).toBe(11);
    expect(service.otaBaseAddress).toBe(0x00010000);
    expect(sim.violations).toEqual([]);
    await settle(sim.whenIdle());
    expect(sim.mouse.versionText).toBe("2.2.5");
    expect(comm.successfulDataLength).toBe(63);

    // 0; 5; 6; 10; one per sector up to 15; 15; one per packet up to 95; 95; 100.
    expect(progress.slice(0, 4)).toEqual([0, 5, 6, 10]);
    expect(progress[4]).toBeCloseTo(10.13, 2);
    expect(progress.slice(4, 43).every((p, i, a) => p <= 15 && (i === 0 || p >= a[i - 1]))).toBe(true);
    expect(progress[43]).toBe(15);
    expect(progress[44]).toBeCloseTo(15.03, 2);
    expect(progress.slice(-3)).toEqual([95, 95, 100]);
    expect(progress).toHaveLength(1 + 1 + 1 + 1 + 39 + 1 + 2911 + 1 + 1);
  });

  it("generic collection: report 0, and 54 image bytes per packet so that head and payload fit in 63", async () => {
    const { sim, run, updateOutputs, service } = setup({ updateMode: "generic" });
    expect(await run()).toBe(true);
    expect(service.reportId).toBe(0);
    expect(service.uartOtaSendBuffLen).toBe(54);
    expect(updateOutputs().every((e) => e.reportId === 0 && e.length === 63)).toBe(true);
    expect(flashMatches(sim, IMAGE)).toBe(true);
    expect(sim.violations).toEqual([]);
  });

  it("composite interface: pointer reports arriving before the replies are skipped", async () => {
    const pointer = [0x01, 0x05, 0xfb, 0x00];
    const { sim, run } = setup({ updateMode: "composite" }, [
      { kind: "unsolicited", role: "update", command: 0x05, times: "always", report: pointer, reportId: 1 },
      { kind: "unsolicited", role: "update", command: 0x03, times: "always", report: [0x00, 0x03], reportId: 1 },
    ]);
    expect(await run()).toBe(true);
    expect(sim.log.inputs().filter((e) => e.reportId === 1).length).toBeGreaterThan(2900);
    expect(flashMatches(sim, IMAGE)).toBe(true);
  });

  it("the product name never decides", async () => {
    const { run } = setup({ productNames: { cable: "Something Else" } });
    expect(await run(testImage(600), "ZK VORSEL")).toBe(true);
  });
});

describe("sizes", () => {
  it.each([
    { length: 4096, erases: 1, packets: 76 },
    { length: 8192, erases: 2, packets: 152 },
    { length: 4097, erases: 2, packets: 76 },
    { length: 256, erases: 1, packets: 5 },
  ])("an image of $length bytes: $erases erases, $packets packets", async ({ length, erases, packets }) => {
    const { sim, run } = setup({ latencyMs: 0 });
    expect(await run(testImage(length))).toBe(true);
    expect(sim.log.outputs(0x03)).toHaveLength(erases);
    expect(sim.log.outputs(0x05)).toHaveLength(packets);
    expect(sim.violations).toEqual([]);
  });

  it("an image of exactly 409,600 bytes is written whole", async () => {
    const { sim, run } = setup({ latencyMs: 0 });
    const big = testImage(409600);
    expect(await run(big)).toBe(true);
    expect(flashMatches(sim, big)).toBe(true);
  });

  it("one byte more: refused after the device search, the device open, nothing sent", async () => {
    const { sim, run, comm, updateOutputs, progress } = setup();
    expect(await run(testImage(409601))).toBe(false);
    expect(comm.device?.opened).toBe(true);
    expect(updateOutputs()).toEqual([]);
    expect(progress).toEqual([0]);
    expect(console.error).toHaveBeenCalledWith("[ERROR] 固件文件过大: 400 KB");
    expect(sim.violations).toEqual([]);
  });
});

describe("where a fault stops the run", () => {
  const update = { role: "update" as const };
  it.each([
    { name: "no reply to the base address", fault: { kind: "noReply", ...update, command: 0x01 }, stoppedAt: null, line: "获取基地址失败" },
    { name: "no reply to the version", fault: { kind: "noReply", ...update, command: 0x02 }, stoppedAt: null, line: "获取版本失败" },
    { name: "no reply to an erase", fault: { kind: "noReply", ...update, command: 0x03, nth: 7 }, stoppedAt: "erase of sector 6 at 0x00016000", line: "擦除失败" },
    { name: "no reply to a packet", fault: { kind: "noReply", ...update, command: 0x05, nth: 1200 }, stoppedAt: "packet 1200 at 0x0001FCEA", line: "数据包 1200 发送失败：设备无响应" },
    { name: "a packet's reply after its 200 ms", fault: { kind: "lateReply", delayMs: 250, ...update, command: 0x05, nth: 10 }, stoppedAt: "packet 10 at 0x000101E6", line: "数据包 10 发送失败：设备无响应" },
    { name: "a packet's reply with a wrong echo", fault: { kind: "wrongEcho", r1: 0x06, ...update, command: 0x05, nth: 3 }, stoppedAt: "packet 3 at 0x0001006C", line: "写入数据失败" },
    { name: "an unplug in the middle of the writes", fault: { kind: "unplug", ...update, command: 0x05, nth: 500 }, stoppedAt: "packet 500 at 0x00016942", line: "数据包 500 发送失败：设备无响应" },
    { name: "a packet the web view refuses to write", fault: { kind: "rejectWrite", ...update, command: 0x05, nth: 2, times: 2 }, stoppedAt: "packet 1 at 0x00010000", line: "数据包 2 发送失败：设备无响应" },
    { name: "a packet damaged on its way (the loader's checksum fails)", fault: { kind: "corrupt", ...update, command: 0x05, nth: 77 }, stoppedAt: "finish of 157160 bytes (refused)", line: "设备未重启：固件未被设备接受" },
  ] as Array<{ name: string; fault: FaultSpec; stoppedAt: string | null; line: string }>)("$name", async ({ fault, stoppedAt, line }) => {
    const { sim, run, progress } = setup({}, [fault]);
    expect(await run()).toBe(false);
    expect(console.error).toHaveBeenCalledWith(`[ERROR] ${line}`);
    const summary = sim.update.summary()!;
    expect(summary.stoppedAt).toBe(stoppedAt);
    expect(summary.restarts).toBe(0);
    expect(summary.stoppedMidFlash).toBe(stoppedAt !== null);
    expect(progress.at(-1)).toBeLessThan(100);
    expect(sim.violations).toEqual([]);
  });

  it("the reply under another report id is no reply", async () => {
    const echo = [0x00, 0x05, 0x3f, 0x00];
    const { sim, run } = setup({}, [
      { kind: "noReply", role: "update", command: 0x05, nth: 20 },
      { kind: "unsolicited", role: "update", command: 0x05, nth: 20, report: echo, reportId: 12 },
    ]);
    expect(await run()).toBe(false);
    expect(sim.update.summary()!.stoppedAt).toBe("packet 20 at 0x00010402");
    expect(sim.log.inputs().some((e) => e.reportId === 12)).toBe(true);
  });

  it("a refused write ends the exchange at once, without waiting out its time-out", async () => {
    // The first request has no known length yet: one attempt at 63 bytes.
    const { run, sim } = setup({}, [{ kind: "rejectWrite", role: "update", command: 0x01 }]);
    const started = Date.now();
    expect(await run(IMAGE, "", 1)).toBe(false);
    expect(Date.now() - started).toBeLessThan(10);
    expect(sim.log.outputs().filter((e) => e.device === "cable/update").map((e) => e.note)).toEqual(["rejected: fault rejectWrite"]);
  });

  it("no reply to the finish is fine: the mouse restarts", async () => {
    const { sim, run } = setup({}, [{ kind: "noReply", role: "update", command: 0x09 }]);
    expect(await run(testImage(3000))).toBe(true);
    expect(sim.update.summary()).toMatchObject({ restarts: 1, stoppedMidFlash: false });
  });

  it("a finish that is not written fails the run", async () => {
    const { sim, run } = setup({}, [{ kind: "rejectWrite", role: "update", command: 0x09, times: 2 }]);
    expect(await run(testImage(3000))).toBe(false);
    expect(sim.update.summary()).toMatchObject({ restarts: 0, stoppedMidFlash: true, finish: null });
  });

  it("a second run after a failure reuses the open device and succeeds", async () => {
    const { sim, run, comm } = setup({}, [{ kind: "noReply", role: "update", command: 0x05, nth: 5 }]);
    expect(await run(testImage(3000))).toBe(false);
    const device = comm.device;
    expect(await run(testImage(3000))).toBe(true);
    expect(comm.device).toBe(device);
    expect(sim.update.summary()).toMatchObject({ restarts: 1, stoppedMidFlash: false });
  });

  it("without a permitted update collection: nothing found, nothing sent", async () => {
    const { run, sim, progress } = setup({ granted: [] });
    expect(await run()).toBe(false);
    expect(progress).toEqual([0]);
    expect(console.warn).toHaveBeenCalledTimes(2);
    expect(console.warn).toHaveBeenCalledWith("未找到匹配的设备");
    expect(console.error).toHaveBeenCalledWith("[ERROR] 未找到升级设备");
    expect(sim.log.outputs()).toEqual([]);
  });
});

describe("the device search", () => {
  function fakeHid(devices: FakeHidDevice[]): Hid {
    return {
      getDevices: async () => devices,
      requestDevice: async () => [],
      addEventListener: () => {},
      removeEventListener: () => {},
    };
  }
  const collection = (usagePage: number, usage: number, reportId: number): HidCollection => ({ usagePage, usage, inputReports: [{ reportId }] });

  it("prefers the vendor collection when both are permitted, and takes replies only of its declared ids", async () => {
    const generic = new FakeHidDevice(0xa8a4, 0x2255, [collection(0x0001, 0x00, 0)]);
    const vendor = new FakeHidDevice(0xa8a4, 0x2255, [collection(0x0001, 0x02, 1), collection(0xff06, 0x02, 11)]);
    const comm = new OtaDeviceComm(() => fakeHid([generic, vendor]));
    const service = new OtaUpdateService(comm);
    vendor.respond = () => undefined;
    void service.startUpdate(0xa8a4, 0x2255, "", testImage(10));
    await vi.advanceTimersByTimeAsync(0);
    expect(comm.device).toBe(vendor);
    expect([...(comm.replyIds ?? [])]).toEqual([11]);
    expect(generic.opened).toBe(false);
  });

  it("other ids, or a device of other ids, are not taken", async () => {
    const other = new FakeHidDevice(0xa8a5, 0x2255, [collection(0xff06, 0x02, 11)]);
    const comm = new OtaDeviceComm(() => fakeHid([other]));
    expect(await comm.findDevice(0xa8a4, 0x2255, 0xff06, 0x02)).toBe(false);
    expect(other.opened).toBe(false);
  });

  it("a reply longer than 64 data bytes does not fit: no reply", async () => {
    const device = new FakeHidDevice(0xa8a4, 0x2255, [{ usagePage: 0xff06, usage: 0x02 }]);
    device.respond = () => new Array(65).fill(1);
    const comm = new OtaDeviceComm(() => fakeHid([device]));
    expect(await comm.findDevice(0xa8a4, 0x2255, 0xff06, 0x02)).toBe(true);
    const reply = settle(comm.sendAndReceive([11, 1], 100));
    expect(await reply).toBeNull();
  });
});
