// The update sequence against the simulated mouse's loader: what reaches its
// flash, in which order, and where a fault stops it.
import { describe, expect, it, vi } from "vitest";
import { createSimulatedHid, type FaultSpec, type SimulatedHid, type SimulatedHidOptions } from "../../tests/sim";
import { FakeHidDevice } from "../device/testing/fakeHid";
import type { Hid, HidCollection } from "../device/webhid";
import { OtaDeviceComm, movementReportIds } from "./otaDeviceComm";
import { OTA_COMMANDS } from "./otaProtocol";
import { OtaUpdateService } from "./otaUpdateService";
import { IMAGE, settle, useQuietFakeClock } from "./testing/quietClock";

const CABLE = { vendorId: 0xa8a4, productId: 0x2255 };
/** A pointer report (buttons, x, y, wheel) whose bytes echo no command where a reply carries its echo. */
const POINTER_MOVE = [0x01, 0x04, 0xfb, 0x00];

useQuietFakeClock();

function testImage(length: number): Uint8Array {
  return Uint8Array.from({ length }, (_, i) => (i * 13 + (i >> 9)) & 0xff);
}

function setup(options: SimulatedHidOptions = {}, faults: FaultSpec[] = []) {
  const sim = createSimulatedHid({ plugged: ["cable"], granted: ["cable"], latencyMs: 1, ...options });
  faults.forEach((f) => sim.faults.add(f));
  const comm = new OtaDeviceComm(() => sim.hid as unknown as Hid);
  const service = new OtaUpdateService(comm);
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
    const { sim, run } = setup({ updateMode: "composite" }, [
      { kind: "unsolicited", role: "update", command: 0x05, times: "always", report: POINTER_MOVE, reportId: 1 },
      { kind: "unsolicited", role: "update", command: 0x03, times: "always", report: [0x00, 0x02, 0x01, 0x00], reportId: 1 },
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

describe("the finish", () => {
  // Once the finish has gone out the run has succeeded: the mouse checks the image and
  // restarts on its own, and neither its answer nor its restart is waited for.
  it.each([
    { name: "answered, the mouse restarting at once", faults: [] },
    { name: "not answered", faults: [{ kind: "noReply", role: "update", command: 0x09 }] },
    { name: "answered after its 1000 ms", faults: [{ kind: "lateReply", delayMs: 1500, role: "update", command: 0x09 }] },
    { name: "answered with another echo", faults: [{ kind: "wrongEcho", r1: 0x00, role: "update", command: 0x09 }] },
    // The loader's refusal byte is nothing the program reads: the reply's content is not examined.
    { name: "answered by a loader that refuses the image (a packet damaged on its way)", faults: [{ kind: "corrupt", role: "update", command: 0x05, nth: 7 }] },
    { name: "taken by a mouse that restarts only after 15 s", update: { restartMs: 15_000 }, faults: [] },
    { name: "taken by a mouse that stays listed", update: { staysListed: true }, faults: [] },
  ] as Array<{ name: string; faults: FaultSpec[]; update?: SimulatedHidOptions["update"] }>)("$name: success, progress 100", async ({ faults, update }) => {
    const { sim, run, progress } = setup({ update }, faults);
    expect(await run(testImage(3000))).toBe(true);
    expect(progress.slice(-2)).toEqual([95, 100]);
    expect(console.log).toHaveBeenCalledWith("[SUCCESS] 固件升级完成!");
    expect(console.error).not.toHaveBeenCalled();
    expect(sim.log.outputs(0x09)).toHaveLength(1);
    // Nothing waited for the restart: a slow mouse is still there when the run has ended.
    if (update?.restartMs) expect(sim.bus.isPlugged("cable")).toBe(true);
    expect(sim.violations).toEqual([]);
  });

  it("a finish that could not be written fails the run: the mouse never heard that the image is complete", async () => {
    const { sim, run, progress } = setup({}, [{ kind: "rejectWrite", role: "update", command: 0x09, times: 2 }]);
    expect(await run(testImage(3000))).toBe(false);
    expect(progress.at(-1)).toBe(95);
    expect(console.error).toHaveBeenCalledWith("[ERROR] 结束命令未能发出");
    expect(sim.update.summary()).toMatchObject({ restarts: 0, stoppedMidFlash: true, finish: null });
  });
});

describe("which input report is the reply", () => {
  const atPacket = (nth: number) => ({ role: "update" as const, command: 0x05, nth });
  /** The step's request and the end of the run, in the simulated mouse's time. */
  const stepTime = (sim: SimulatedHid, command: number) => {
    const request = sim.log.outputs(command).at(-1)!;
    return Date.now() - request.time;
  };

  it.each([
    {
      name: "a report of an id the device does not declare, with the echo: the reply, and the run goes on",
      faults: [{ kind: "noReply", ...atPacket(20) }, { kind: "unsolicited", report: [0x00, 0x05, 0x3f, 0x00], reportId: 12, ...atPacket(20) }],
      ok: true,
    },
    {
      name: "a report of an id the device does not declare, with another echo: the step fails at once",
      faults: [{ kind: "unsolicited", report: [0x00, 0x07], reportId: 12, ...atPacket(20) }],
      ok: false,
    },
    {
      name: "a report of the update collection's own id before the reply, with another echo: the step fails at once",
      faults: [{ kind: "unsolicited", report: [0x00, 0x01], ...atPacket(20) }],
      ok: false,
    },
    {
      name: "pointer movement of the collection beside the update collection: skipped, the reply after it counts",
      updateMode: "composite" as const,
      faults: [{ kind: "unsolicited", report: POINTER_MOVE, reportId: 1, ...atPacket(20) }],
      ok: true,
    },
    {
      name: "a report of id 1 on a device without a pointer collection: the reply, which fails the step",
      faults: [{ kind: "unsolicited", report: POINTER_MOVE, reportId: 1, ...atPacket(20) }],
      ok: false,
    },
  ] as Array<{ name: string; faults: FaultSpec[]; ok: boolean; updateMode?: SimulatedHidOptions["updateMode"] }>)("$name", async ({ faults, ok, updateMode }) => {
    const { sim, run } = setup({ updateMode }, faults);
    expect(await run(testImage(3000), "", 1)).toBe(ok);
    if (ok) {
      expect(sim.update.summary()).toMatchObject({ finish: { ok: true }, restarts: 1 });
      return;
    }
    expect(sim.update.summary()!.stoppedAt).toBe("packet 20 at 0x00010402");
    expect(console.error).toHaveBeenCalledWith("[ERROR] 写入数据失败");
    expect(console.error).not.toHaveBeenCalledWith("[ERROR] 数据包 20 发送失败：设备无响应");
    expect(stepTime(sim, 0x05)).toBeLessThan(100);
  });

  it.each([
    { command: 0x01, line: "获取基地址失败", stoppedAt: null },
    { command: 0x02, line: "获取版本失败", stoppedAt: null },
    { command: 0x03, line: "擦除失败", stoppedAt: "erase of sector 0 at 0x00010000" },
    { command: 0x05, line: "写入数据失败", stoppedAt: "packet 1 at 0x00010000" },
  ])("a reply to command $command with a wrong echo ends the run at once: $line", async ({ command, line, stoppedAt }) => {
    const { sim, run } = setup({}, [{ kind: "wrongEcho", r1: 0x06, role: "update", command }]);
    expect(await run(testImage(3000), "", 1)).toBe(false);
    expect(console.error).toHaveBeenCalledWith(`[ERROR] ${line}`);
    expect(console.warn).not.toHaveBeenCalledWith("接收数据超时");
    expect(stepTime(sim, command)).toBeLessThan(OTA_COMMANDS.baseAddress.timeoutMs);
    expect(sim.update.summary()!.stoppedAt).toBe(stoppedAt);
    expect(sim.log.outputs().filter((e) => e.device === "cable/update").at(-1)!.command).toBe(command);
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

  it("a refused write ends the exchange at once, without waiting out its time-out", async () => {
    // The first request has no known length yet: one attempt at 63 bytes.
    const { run, sim } = setup({}, [{ kind: "rejectWrite", role: "update", command: 0x01 }]);
    const started = Date.now();
    expect(await run(IMAGE, "", 1)).toBe(false);
    expect(Date.now() - started).toBeLessThan(10);
    expect(sim.log.outputs().filter((e) => e.device === "cable/update").map((e) => e.note)).toEqual(["rejected: fault rejectWrite"]);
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

  it("prefers the vendor collection when both are permitted, and knows the pointer collection beside it for movement", async () => {
    const generic = new FakeHidDevice(0xa8a4, 0x2255, [collection(0x0001, 0x00, 0)]);
    const vendor = new FakeHidDevice(0xa8a4, 0x2255, [collection(0x0001, 0x02, 1), collection(0xff06, 0x02, 11)]);
    const comm = new OtaDeviceComm(() => fakeHid([generic, vendor]));
    const service = new OtaUpdateService(comm);
    vendor.respond = () => undefined;
    void service.startUpdate(0xa8a4, 0x2255, "", testImage(10));
    await vi.advanceTimersByTimeAsync(0);
    expect(comm.device).toBe(vendor);
    expect([...comm.skippedIds]).toEqual([1]);
    expect(generic.opened).toBe(false);
  });

  it.each([
    { name: "a mouse collection beside it", others: [collection(0x01, 0x02, 1)], skipped: [1] },
    { name: "a pointer collection beside it", others: [collection(0x01, 0x01, 3)], skipped: [3] },
    { name: "a keyboard collection beside it: its reports can be the reply", others: [collection(0x01, 0x06, 2)], skipped: [] },
    { name: "a mouse collection sharing the update collection's id", others: [collection(0x01, 0x02, 11)], skipped: [] },
    { name: "a device without report ids", others: [collection(0x01, 0x02, 0)], skipped: [] },
  ])("the reports known for movement: $name", ({ others, skipped }) => {
    const update = collection(0xff06, 0x02, 11);
    const device = new FakeHidDevice(0xa8a4, 0x2255, [...others, update]);
    expect([...movementReportIds(device, update)]).toEqual(skipped);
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

  describe("what the search and the close write to the console", () => {
    const vendor = () => new FakeHidDevice(0xa8a4, 0x2255, [collection(0xff06, 0x02, 11)]);

    it.each([
      {
        name: "the device list cannot be had",
        hid: (): Hid => ({ ...fakeHid([]), getDevices: async () => Promise.reject(new Error("no access")) }),
        line: ["error", "查找设备失败: Error: no access"],
      },
      {
        name: "nothing matches",
        hid: () => fakeHid([new FakeHidDevice(0xa8a5, 0x2255, [collection(0xff06, 0x02, 11)])]),
        line: ["warn", "未找到匹配的设备"],
      },
    ] as const)("$name: false, $line", async ({ hid, line }) => {
      const comm = new OtaDeviceComm(hid);
      expect(await comm.findDevice(0xa8a4, 0x2255, 0xff06, 0x02)).toBe(false);
      expect(console[line[0]]).toHaveBeenCalledWith(line[1]);
      expect(comm.isConnected).toBe(false);
    });

    it("a device that will not open ends the search: the next match is not tried", async () => {
      const stuck = vendor();
      stuck.failOpen = true;
      const next = vendor();
      const comm = new OtaDeviceComm(() => fakeHid([stuck, next]));
      expect(await comm.findDevice(0xa8a4, 0x2255, 0xff06, 0x02)).toBe(false);
      expect(console.error).toHaveBeenCalledWith("查找设备失败: Error: open failed");
      expect(next.opened).toBe(false);
      expect(comm.device).toBeNull();
    });

    it("the mouse's update collection will not open: neither search finds it, nothing is sent", async () => {
      const { run, sim } = setup({}, [{ kind: "failOpen", role: "update", times: "always" }]);
      expect(await run()).toBe(false);
      expect(vi.mocked(console.error).mock.calls.map((c) => String(c[0]))).toEqual([
        "查找设备失败: NotAllowedError: Failed to open the device.",
        "[ERROR] 未找到升级设备",
      ]);
      expect(console.warn).toHaveBeenCalledWith("未找到匹配的设备");
      expect(sim.log.outputs()).toEqual([]);
    });

    it.each([
      { name: "an open device: closed, then let go", open: true, closeFails: false, line: ["log", "设备已断开"], held: false },
      { name: "a device no longer open: let go without a line", open: false, closeFails: false, line: null, held: false },
      { name: "a close that fails: the device stays held", open: true, closeFails: true, line: ["error", "断开设备失败: Error: close failed"], held: true },
    ] as const)("disconnect, $name", async ({ open, closeFails, line, held }) => {
      const device = vendor();
      const comm = new OtaDeviceComm(() => fakeHid([device]));
      expect(await comm.findDevice(0xa8a4, 0x2255, 0xff06, 0x02)).toBe(true);
      if (!open) await device.close();
      if (closeFails) device.close = () => Promise.reject(new Error("close failed"));
      await comm.disconnect();
      if (line) expect(console[line[0]]).toHaveBeenCalledWith(line[1]);
      else expect([console.log, console.warn, console.error].every((f) => vi.mocked(f).mock.calls.length === 0)).toBe(true);
      expect(comm.device).toBe(held ? device : null);
      expect(comm.isConnected).toBe(held);
      expect(device.opened).toBe(held);
    });
  });
});
