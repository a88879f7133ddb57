import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { collectReports, openInterface, req } from "./helpers";
import { createSimulatedHid, type SimulatedHidOptions } from "./index";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

async function setup(options: SimulatedHidOptions = {}) {
  const sim = createSimulatedHid({ granted: ["cable", "receiver"], latencyMs: 2, ...options });
  const device = await openInterface(sim, options.plugged?.[0] ? `${options.plugged[0]}/config` : "cable/config");
  const got = collectReports(device);
  return { sim, device, got };
}

const SETTINGS_READ = "55 0E A5 0B 2E";

describe("reply timing", () => {
  it("a reply comes after the link's latency, and after the write has resolved", async () => {
    const { sim, device, got } = await setup({ latencyMs: 20 });
    let written = false;
    const write = device.sendReport(0, req(SETTINGS_READ)).then(() => (written = true));
    await Promise.resolve();
    await write;
    expect(written).toBe(true);
    expect(got).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(19);
    expect(got).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(got.map((r) => r[1])).toEqual([0x0e]);
    expect(sim.violations).toEqual([]);
  });

  it("with latency 0 the reply still comes after the write's continuation has run", async () => {
    const { device, got } = await setup({ latencyMs: 0 });
    let seenAtContinuation = -1;
    await device.sendReport(0, req("55 ED")).then(() => (seenAtContinuation = got.length));
    expect(seenAtContinuation).toBe(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(got).toHaveLength(1);
  });

  it("latency can differ per link and change at run time", async () => {
    const { sim, device, got } = await setup({ latencyMs: { cable: 1, receiver: 8 } });
    await device.sendReport(0, req("55 ED"));
    await vi.advanceTimersByTimeAsync(1);
    expect(got).toHaveLength(1);
    sim.setLatency(50);
    await device.sendReport(0, req("55 ED"));
    await vi.advanceTimersByTimeAsync(49);
    expect(got).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(got).toHaveLength(2);
  });

  it("a request written while the previous reply is still due is an overlap", async () => {
    const { sim, device } = await setup({ latencyMs: 5 });
    await device.sendReport(0, req("55 ED"));
    await device.sendReport(0, req("55 ED"));
    await vi.runAllTimersAsync();
    expect(sim.violations.map((v) => v.kind)).toEqual(["overlap"]);
  });

  it("a request after a late reply's time-out is no overlap", async () => {
    const { sim, device, got } = await setup();
    sim.faults.lateReply(600, { command: 0x0e });
    await device.sendReport(0, req(SETTINGS_READ));
    await vi.advanceTimersByTimeAsync(500);
    await device.sendReport(0, req("55 ED"));
    await vi.runAllTimersAsync();
    expect(sim.violations).toEqual([]);
    // The late settings reply comes after the online reply.
    expect(got.map((r) => r[1])).toEqual([0xed, 0x0e]);
  });
});

describe("faults", () => {
  it("noReply: the request is taken and nothing comes back; the next one is answered", async () => {
    const { sim, device, got } = await setup();
    const id = sim.faults.noReply({ command: 0x0e });
    await device.sendReport(0, req(SETTINGS_READ));
    await vi.advanceTimersByTimeAsync(1000);
    expect(got).toEqual([]);
    await device.sendReport(0, req(SETTINGS_READ));
    await vi.runAllTimersAsync();
    expect(got.map((r) => r[1])).toEqual([0x0e]);
    expect(sim.faults.hits(id)).toBe(1);
    expect(sim.log.outputs(0x0e).map((e) => e.note)).toEqual(["fault noReply", undefined]);
  });

  it("lateReply: the reply comes after the given time", async () => {
    const { sim, device, got } = await setup();
    sim.faults.lateReply(600);
    await device.sendReport(0, req("55 52 01"));
    await vi.advanceTimersByTimeAsync(599);
    expect(got).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(got.map((r) => r.slice(0, 2))).toEqual([[0xaa, 0x52]]);
    expect(sim.log.inputs()[0].note).toBe("late reply");
  });

  it("earlyReply: the reply reaches listeners before the write's promise resolves", async () => {
    const { sim, device, got } = await setup();
    sim.faults.earlyReply({ command: 0xed });
    let seenWhenWritten = -1;
    await device.sendReport(0, req("55 ED")).then(() => (seenWhenWritten = got.length));
    expect(seenWhenWritten).toBe(1);
    expect(sim.log.inputs()[0].note).toBe("reply (before the write resolved)");
  });

  it.each([
    { name: "default: byte 1 becomes 0", r1: undefined, r0: undefined, head: [0xaa, 0x00] },
    { name: "another command's echo", r1: 0x08, r0: undefined, head: [0xaa, 0x08] },
    { name: "no reply mark", r1: 0x0e, r0: 0x00, head: [0x00, 0x0e] },
  ])("wrongEcho: $name", async ({ r1, r0, head }) => {
    const { sim, device, got } = await setup();
    sim.faults.add({ kind: "wrongEcho", r1, r0, command: 0x0e });
    await device.sendReport(0, req(SETTINGS_READ));
    await vi.runAllTimersAsync();
    expect(got.map((r) => r.slice(0, 2))).toEqual([head]);
    expect(got[0][11]).toBe(6); // the rest of the reply is intact
  });

  it("unsolicited: another report arrives inside the read window, before the reply", async () => {
    const { sim, device, got } = await setup({ mouse: { battery: 42 } });
    sim.faults.unsolicited("battery", { command: 0x08 });
    sim.faults.unsolicited([0xaa, 0xfa, 0, 0, 0, 0, 0, 0, 0, 2, 4], { command: 0x0e }, 1);
    await device.sendReport(0, req("55 08 A5 0B 2C"));
    await vi.runAllTimersAsync();
    await device.sendReport(0, req(SETTINGS_READ));
    await vi.runAllTimersAsync();
    expect(got.map((r) => [r[1], r[8], r[9], r[10]])).toEqual([
      [0x30, 42, 0, 0],
      [0x08, 0x20, 0x01, 0x00],
      [0xfa, 0, 2, 4],
      [0x0e, 0, 0, 4],
    ]);
    expect(sim.log.inputs().map((e) => e.note)).toEqual(["unsolicited (fault)", "reply", "unsolicited (fault)", "reply"]);
  });

  it("rejectWrite: sendReport rejects and the mouse never sees the request", async () => {
    const { sim, device, got } = await setup();
    sim.faults.rejectWrite({ command: 0x21 });
    await expect(device.sendReport(0, req("55 21 01 00 03 00 00 00 00 00 05"))).rejects.toMatchObject({ name: "NotAllowedError" });
    await vi.runAllTimersAsync();
    expect(got).toEqual([]);
    expect(sim.mouse.lighting).toBe(0);
    expect(sim.log.outputs()[0].note).toBe("rejected: fault rejectWrite");
    await device.sendReport(0, req("55 21 01 00 03 00 00 00 00 00 05"));
    expect(sim.mouse.lighting).toBe(5);
  });

  it("failOpen: open rejects and the device stays closed; the next open works", async () => {
    const sim = createSimulatedHid({ granted: ["cable"] });
    sim.faults.failOpen({ physical: "cable" });
    const [d] = await sim.hid.getDevices();
    await expect(d.open()).rejects.toMatchObject({ name: "NotAllowedError", message: "Failed to open the device." });
    expect(d.opened).toBe(false);
    await expect(d.sendReport(0, req("55 ED"))).rejects.toMatchObject({ name: "InvalidStateError" });
    await d.open();
    expect(d.opened).toBe(true);
  });

  it("hangWrite: sendReport never settles and the mouse never sees the request; the next write works", async () => {
    const { sim, device, got } = await setup();
    sim.faults.hangWrite({ command: 0x21 });
    let settled = false;
    void device.sendReport(0, req("55 21 01 00 03 00 00 00 00 00 05")).finally(() => (settled = true));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(settled).toBe(false);
    expect(got).toEqual([]);
    expect(sim.mouse.lighting).toBe(0);
    expect(sim.log.outputs()[0].note).toBe("held: fault hangWrite");
    await device.sendReport(0, req("55 21 01 00 03 00 00 00 00 00 05"));
    expect(sim.mouse.lighting).toBe(5);
  });

  it("hangOpen: open never settles and the device stays closed and busy", async () => {
    const sim = createSimulatedHid({ granted: ["cable"] });
    sim.faults.hangOpen({ physical: "cable" });
    const [d] = await sim.hid.getDevices();
    let settled = false;
    void d.open().finally(() => (settled = true));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(settled).toBe(false);
    expect(d.opened).toBe(false);
    await expect(d.sendReport(0, req("55 ED"))).rejects.toMatchObject({ name: "InvalidStateError" });
    await expect(d.open()).rejects.toMatchObject({ name: "InvalidStateError" });
  });

  it("denyOpen: in the browser the same refusal as failOpen; the port says why", async () => {
    const sim = createSimulatedHid({ granted: ["cable"] });
    sim.faults.denyOpen({ physical: "cable" });
    const [d] = await sim.hid.getDevices();
    await expect(d.open()).rejects.toMatchObject({ name: "NotAllowedError", message: "Failed to open the device." });
    expect(d.opened).toBe(false);
    sim.faults.denyOpen({ physical: "cable" });
    const port = sim.bus.list().find((p) => p.spec.key === "cable/config")!;
    await expect(port.open()).rejects.toMatchObject({ code: "permission-denied" });
    await d.open();
    expect(d.opened).toBe(true);
  });

  it("denyOpen under the desktop host: the refusal names the udev rule and how to install it, as the host's does", async () => {
    const sim = createSimulatedHid({ granted: ["cable"], host: "desktop" });
    sim.faults.denyOpen({ physical: "cable", times: 2 });
    const [d] = await sim.hid.getDevices();
    for (let attempt = 0; attempt < 2; attempt++) {
      const refused = await d.open().then(() => undefined, (error: unknown) => error as DOMException);
      expect(refused).toMatchObject({ name: "NotAllowedError" });
      expect(refused?.message).toMatch(/^Cannot open ZK Vorsel Q5 \(sim:cable\/config\): permission denied\. .*udev rule 70-zk-vorsel\.rules is installed: sudo install /);
      expect(d.opened).toBe(false);
    }
    // Any other failed open keeps the browser's text.
    sim.faults.failOpen({ physical: "cable" });
    await expect(d.open()).rejects.toMatchObject({ name: "NotAllowedError", message: "Failed to open the device." });
    await d.open();
    expect(d.opened).toBe(true);
  });

  it("unplug: the device goes away mid-upload, before the reply; the upload is abandoned", async () => {
    const { sim, device, got } = await setup();
    const events: string[] = [];
    sim.hid.addEventListener("disconnect", (e) => events.push((e as unknown as { device: typeof device }).device.port.spec.key));
    sim.faults.unplug({ command: 0x0d, nth: 2 });
    await device.sendReport(0, req("55 0D 00 7C 38 00 00 00 44 00"));
    await vi.runAllTimersAsync();
    await device.sendReport(0, req("55 0D 00 26 1C 38 00 00 00 00 00 00 00 00 00 00 00 00 80 00 14 00 41 01 1E 00 42 06 0A 00 02 06 02 00 81 01", 63));
    await vi.runAllTimersAsync();
    expect(events).toEqual(["cable/config", "cable/update"]);
    expect(got.map((r) => r[1])).toEqual([0x0d]);
    expect(device.opened).toBe(false);
    await expect(device.sendReport(0, req("55 ED"))).rejects.toMatchObject({ name: "InvalidStateError" });
    expect(sim.mouse.state.upload).toBeNull();

    sim.plug("cable");
    const [again] = await sim.hid.getDevices();
    expect(again).not.toBe(device);
    await again.open();
    await again.sendReport(0, req("55 09 A5 22 2C 00 00 00 20 01 00 00 20 02 00 00 20 04 00 00 20 08 00 00 20 10 00 00 21 55 00 00 21 38 01 00 21 38 FF 00 21 AA 00 00 21 61 00 00"));
    await vi.runAllTimersAsync();
    expect(sim.violations).toEqual([]);
    expect(sim.decode.macros()).toEqual([]);
  });

  it("unplug: no reply comes, even when the host is busy until the reply's time has passed", async () => {
    vi.useRealTimers();
    const { sim, device, got } = await setup({ latencyMs: 1 });
    sim.faults.unplug({ command: 0x0e });
    // Written from a callback of the loop's check phase, as a write that follows a
    // reply can be; the host then keeps the loop busy past the reply's latency.
    await new Promise<void>((resolve) =>
      setImmediate(async () => {
        await device.sendReport(0, req(SETTINGS_READ));
        const until = Date.now() + 5;
        while (Date.now() < until) {
          // busy
        }
        resolve();
      }),
    );
    // Until the unplug and anything else the write set going have run: a fixed
    // wait could end first on a loaded machine, before the loop's next check phase.
    await sim.whenIdle();
    expect(got).toEqual([]);
    expect(device.opened).toBe(false);
  });

  it("corrupt: a chunk damaged on its way is echoed as it arrived, kept out of the area, and its commit refused; the host is not blamed", async () => {
    const { sim, device, got } = await setup();
    sim.faults.corrupt({ command: 0x0d, nth: 2 }, 20);
    await device.sendReport(0, req("55 0D 00 7C 38 00 00 00 44 00"));
    await vi.runAllTimersAsync();
    await device.sendReport(0, req("55 0D 00 26 1C 38 00 00 00 00 00 00 00 00 00 00 00 00 80 00 14 00 41 01 1E 00 42 06 0A 00 02 06 02 00 81 01", 63));
    await vi.runAllTimersAsync();
    // The echo carries the damaged byte (byte 20, the 0x14 of the first record, inverted).
    expect(got[1][20]).toBe(0x14 ^ 0xff);
    expect(sim.violations).toEqual([]);
    expect(sim.log.outputs(0x0d)[1].note).toContain("checksum");
    // A host that commits all the same is refused, and blamed for it.
    await device.sendReport(0, req("55 10 A5 22 00 00 00 05", 63));
    await vi.runAllTimersAsync();
    expect(sim.decode.macros()).toEqual([]);
    expect(sim.violations.map((v) => v.kind)).toEqual(["sequence"]);
  });

  it("matching: by command, from the nth request, for a number of times or always", async () => {
    const { sim, device, got } = await setup({ plugged: ["receiver"] });
    sim.faults.noReply({ command: 0xed, nth: 2, times: 2 });
    sim.faults.noReply({ physical: "cable", times: "always" });
    for (let i = 0; i < 5; i++) {
      await device.sendReport(0, req("55 ED"));
      await vi.runAllTimersAsync();
    }
    expect(sim.log.outputs().map((e) => e.note ?? "answered")).toEqual(["answered", "fault noReply", "fault noReply", "answered", "answered"]);
    expect(got).toHaveLength(3);
  });

  it("faults stay listed with their hits until cleared", async () => {
    const { sim, device } = await setup();
    const a = sim.faults.noReply();
    await device.sendReport(0, req("55 ED"));
    expect(sim.faults.list().map((f) => [f.id, f.hits])).toEqual([[a, 1]]);
    sim.faults.clear();
    expect(sim.faults.list()).toEqual([]);
  });
});

describe("reports the mouse sends on its own", () => {
  it.each([
    { name: "battery", act: (s: ReturnType<typeof createSimulatedHid>) => s.send.battery(33, true), head: [0xaa, 0x30], at: { 8: 33, 9: 1 } },
    { name: "DPI button", act: (s: ReturnType<typeof createSimulatedHid>) => s.send.dpiButton(), head: [0xaa, 0xfa], at: { 9: 4, 10: 4 } },
    { name: "polling rate changed", act: (s: ReturnType<typeof createSimulatedHid>) => s.send.reportRate(1), head: [0xaa, 0xfa], at: { 9: 3, 10: 2 } },
    { name: "version", act: (s: ReturnType<typeof createSimulatedHid>) => s.send.version(), head: [0xaa, 0x03], at: { 23: 0x31, 24: 0x30, 25: 0x32 } },
  ])("$name", async ({ act, head, at }) => {
    const { sim, got } = await setup();
    act(sim);
    expect(got).toHaveLength(1);
    expect(got[0].slice(0, 2)).toEqual(head);
    for (const [i, v] of Object.entries(at)) expect(got[0][Number(i)]).toBe(v);
    expect(got[0]).toHaveLength(64);
  });

  it("the DPI button cycles the stages within the stage count and the settings read shows it", async () => {
    const { sim } = await setup({ mouse: { settings: { dpi_count: 3, dpi_index: 2 } } });
    sim.send.dpiButton();
    expect(sim.decode.settings().dpi_index).toBe(0);
    sim.send.dpiButton();
    expect(sim.decode.settings().dpi_index).toBe(1);
  });

  it("the receiver's status and pairing reports go to the receiver only", async () => {
    const sim = createSimulatedHid({ plugged: ["cable", "receiver"], granted: ["cable", "receiver"] });
    const cable = collectReports(await openInterface(sim, "cable/config"));
    const receiver = collectReports(await openInterface(sim, "receiver/config"));
    sim.send.mouseStatus();
    sim.send.match();
    sim.send.battery(10);
    expect(receiver.map((r) => toPair(r))).toEqual(["AA ED 02", "13 E2 00", "AA 30 0A"]);
    expect(cable.map((r) => toPair(r))).toEqual(["AA 30 0A"]);
  });

  it("with the mouse off, its own reports reach only the cable", async () => {
    const sim = createSimulatedHid({ plugged: ["cable", "receiver"], granted: ["cable", "receiver"], mouse: { powered: false } });
    const cable = collectReports(await openInterface(sim, "cable/config"));
    const receiver = collectReports(await openInterface(sim, "receiver/config"));
    sim.send.battery(9);
    expect(cable).toHaveLength(1);
    expect(receiver).toHaveLength(0);
  });
});

function toPair(r: number[]): string {
  return [r[0], r[1], r[8]].map((b) => b.toString(16).toUpperCase().padStart(2, "0")).join(" ");
}
