// The device layer against the simulated mouse: the same requests, replies,
// faults and timing as on the wire.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { commandByte, commandBytes, CONNECT_COMMANDS, createSimulatedHid, type SimulatedHid, type SimulatedHidOptions } from "../../tests/sim";
import { CommandChannel, REPLY_TIMEOUT_MS } from "./channel";
import { connectDevice, DeviceAccessError, isAccessRefused } from "./connect";
import { connectModeOf, DEVICE_FILTERS } from "./filters";
import { EVENT_REPLY_WAIT_MS, MouseProtocol } from "./protocol";
import { hidRegistry } from "./registry";

let sim: SimulatedHid;
let restore: () => void;

const CHUNK = commandByte("macroChunk");
const COMMIT = commandByte("macroCommit");

function start(options: SimulatedHidOptions = {}): SimulatedHid {
  sim = createSimulatedHid({ plugged: ["cable"], granted: ["cable"], ...options });
  restore = sim.install();
  return sim;
}

async function connect(productName = ""): Promise<MouseProtocol> {
  const protocol = await connectDevice(DEVICE_FILTERS, productName);
  if (!protocol) throw new Error("no mouse found");
  await vi.advanceTimersByTimeAsync(0); // let the open settle
  return protocol;
}

/** Runs `call` while advancing the fake clock far enough for it to finish. */
async function settle<T>(call: Promise<T>, ms = 5 * REPLY_TIMEOUT_MS): Promise<T> {
  const [value] = await Promise.all([call, vi.advanceTimersByTimeAsync(ms)]);
  return value;
}

function track<T>(p: Promise<T>) {
  const state: { done: boolean; value?: T } = { done: false };
  void p.then((value) => Object.assign(state, { done: true, value }));
  return state;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  restore?.();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("discovery", () => {
  it("with cable and receiver granted connects the cable", async () => {
    start({ plugged: ["receiver", "cable"], granted: ["receiver", "cable"] });
    const protocol = await connect();
    expect(protocol.getConnectMode()).toBe("有线连接");
    expect([protocol.vendorId, protocol.productId]).toEqual([0xa8a4, 0x2255]);
  });

  it("nothing granted and no user gesture: no chooser, no mouse", async () => {
    start({ granted: [] });
    expect(await connectDevice(DEVICE_FILTERS)).toBeUndefined();
    expect(sim.violations).toEqual([]);
  });

  it("inside a user gesture the chooser grants the cable", async () => {
    start({ granted: [], chooser: "first" });
    const protocol = await sim.withUserGesture(() => connectDevice(DEVICE_FILTERS));
    expect(protocol?.getConnectMode()).toBe("有线连接");
  });

  it("decoys are not listed", async () => {
    start({ plugged: ["keyboard", "vendorDecoy", "bareDecoy", "bluetooth"], granted: ["keyboard", "vendorDecoy", "bareDecoy", "bluetooth"] });
    const protocol = await connect();
    expect(protocol.getConnectMode()).toBe("蓝牙连接");
  });
});

describe("the connect conversation", () => {
  it("reads id, version, battery, keys and settings, one after the other, with no violation", async () => {
    start({ mouse: { battery: 80, charging: true, firmwareVersion: "1.5.3" } });
    const p = await connect();
    expect(await settle(p.getDeviceId())).toBe("20251124094022");
    expect(await settle(p.getVersionInfo())).toEqual({ version: "1.5.3" });
    expect(await settle(p.getBatteryInfo())).toEqual({ battery_value: 80, charge_flag: 1 });
    const keys = await settle(p.getMouseKeys());
    expect(keys?.slice(0, 5).map((k) => [k.type, k.code1])).toEqual([
      [0x20, 1], [0x20, 2], [0x20, 4], [0x20, 8], [0x20, 0x10],
    ]);
    const config = await settle(p.getMouseConfigInfo());
    expect(config).toMatchObject({ report_rate: 3, dpi_index: 2, dpi1_value: 800, dpi6_value: 12800, wakeup_flag: 1 });
    expect(sim.log.commands()).toEqual(CONNECT_COMMANDS);
    expect(sim.log.outputs().every((e) => e.length === 64)).toBe(true);
    expect(sim.violations).toEqual([]);
  });

  it("writes settings, lighting and keys the mouse accepts", async () => {
    start();
    const p = await connect();
    const config = (await settle(p.getMouseConfigInfo()))!;
    await settle(p.setMouseConfigData({ ...config, dpi_index: 4, dpi2_value: 1650, lighting_effect: 9 }));
    await settle(p.setLightMode(9));
    await settle(p.setMouseKeys([
      { type: 0x20, code1: 1, code2: 0, code3: 0 },
      { type: 0x10, code1: 0x01, code2: 0x06, code3: 0 },
      { type: 0x30, code1: 0xcd, code2: 0, code3: 0 },
      { type: 0xf0, code1: 1, code2: 3, code3: 0 },
      { type: 0x20, code1: 0x10, code2: 0, code3: 0 },
    ]));
    expect(sim.decode.settings()).toMatchObject({ dpi_index: 4, lighting_effect: 9 });
    expect(sim.decode.settings().dpi).toEqual([800, 1650, 2400, 3200, 4800, 12800]);
    expect(sim.decode.keys().slice(0, 5).map((s) => [s.type, s.code1, s.code2])).toEqual([
      [0x20, 1, 0], [0x10, 1, 6], [0x30, 0xcd, 0], [0xf0, 1, 3], [0x20, 0x10, 0],
    ]);
    expect(sim.violations).toEqual([]);
  });

  it("uploads the Ctrl+C macro the mouse plays back as recorded", async () => {
    start();
    const p = await connect();
    const steps = [
      { type: 1, action: "keydown", webCode: "ControlLeft" },
      { type: 2, action: "", delay: 20 },
      { type: 1, action: "keydown", webCode: "KeyC" },
      { type: 2, action: "", delay: 30 },
      { type: 1, action: "keyup", webCode: "KeyC" },
      { type: 2, action: "", delay: 10 },
      { type: 1, action: "keyup", webCode: "ControlLeft" },
    ];
    expect(await settle(p.setMacro([{ name: "copy", actions: steps }]))).toBe("committed");
    expect(sim.log.outputs().map((e) => [e.command, e.length])).toEqual([
      [CHUNK, 64],
      [CHUNK, 63],
      [COMMIT, 63],
    ]);
    const [macro] = sim.decode.macros();
    expect(macro.records).toEqual([
      [0x14, 0x00, 0x41, 0x01],
      [0x1e, 0x00, 0x42, 0x06],
      [0x0a, 0x00, 0x02, 0x06],
      [0x02, 0x00, 0x81, 0x01],
    ]);
    expect(sim.violations).toEqual([]);
  });

  it("a full 2048-byte area goes up in 37 chunks and one commit", async () => {
    start();
    const p = await connect();
    const macros = Array.from({ length: 5 }, (_, i) => ({
      name: "m" + i,
      actions: Array.from({ length: 99 }, (_, j) => ({ type: 1, action: j % 2 ? "keyup" : "keydown", webCode: "KeyA" })),
    }));
    expect(await settle(p.setMacro(macros), 100 * REPLY_TIMEOUT_MS)).toBe("committed");
    const out = sim.log.outputs();
    expect(out).toHaveLength(38);
    expect(out.slice(0, 36).every((e) => e.command === CHUNK && e.length === 64)).toBe(true);
    expect([out[36].length, out[37].command, out[37].length]).toEqual([63, COMMIT, 63]);
    expect(sim.decode.macros().map((m) => m.records.length)).toEqual([99, 99, 99, 99, 99]);
    expect(sim.violations).toEqual([]);
  });
});

describe("channel against the simulator", () => {
  it("keeps one request in flight per device; devices run side by side", async () => {
    start({ plugged: ["cable", "receiver"], granted: ["cable", "receiver"], latencyMs: { cable: 40, receiver: 5 } });
    const records = await hidRegistry.devices(false, DEVICE_FILTERS);
    const [cable, receiver] = ["有线连接", "2.4G连接"].map((mode) => {
      const record = records.find((r) => connectModeOf(r.vendorId, r.productId) === mode)!;
      return new MouseProtocol(new CommandChannel(record.address));
    });
    await vi.advanceTimersByTimeAsync(0);
    const a = track(cable.getMouseKeys());
    const b = track(cable.getMouseConfigInfo());
    const c = track(receiver.getMouseKeys());
    await vi.advanceTimersByTimeAsync(5);
    expect(c.done).toBe(true);
    expect(sim.log.outputs().map((e) => [e.physical, e.command])).toEqual([
      ["cable", commandByte("getKeys")],
      ["receiver", commandByte("getKeys")],
    ]);
    await vi.advanceTimersByTimeAsync(34);
    expect(a.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(a.done).toBe(true);
    expect(b.done).toBe(false);
    await vi.advanceTimersByTimeAsync(40);
    expect(b.value).toMatchObject({ dpi1_value: 800 });
    expect(sim.violations).toEqual([]);
  });

  it("a silent command yields nothing after 500 ms and the next is answered", async () => {
    start();
    const p = await connect();
    sim.faults.noReply({ command: commandByte("getConfig") });
    const config = track(p.getMouseConfigInfo());
    const keys = track(p.getMouseKeys());
    await vi.advanceTimersByTimeAsync(REPLY_TIMEOUT_MS - 1);
    expect(config.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(config).toEqual({ done: true, value: undefined });
    await vi.advanceTimersByTimeAsync(5);
    expect(keys.value).toHaveLength(6);
    expect(sim.violations).toEqual([]);
  });

  it("a late reply is not taken by the next request", async () => {
    start();
    const p = await connect();
    sim.faults.lateReply(600, { command: commandByte("getKeys") });
    const keys = track(p.getMouseKeys());
    const config = track(p.getMouseConfigInfo());
    await vi.advanceTimersByTimeAsync(REPLY_TIMEOUT_MS + 200);
    expect(keys).toEqual({ done: true, value: undefined });
    expect(config.value).toMatchObject({ dpi_index: 2 });
    expect(sim.log.inputs().map((e) => e.bytes[1])).toEqual(commandBytes("getConfig", "getKeys"));
    expect(sim.violations).toEqual([]);
  });

  it("a wrong echo is no answer", async () => {
    start();
    const p = await connect();
    sim.faults.wrongEcho({ command: commandByte("getConfig") }, commandByte("getKeys"));
    expect(await settle(p.getMouseConfigInfo())).toBeUndefined();
  });

  it("an unsolicited report between write and reply reaches the listeners and is not the reply", async () => {
    start({ mouse: { battery: 55 } });
    const p = await connect();
    const battery: number[] = [];
    p.onListeners.push({ name: "battery", fb: (e) => battery.push(e.battery) });
    sim.faults.unsolicited("battery", { command: commandByte("getConfig") }, 0);
    const config = await settle(p.getMouseConfigInfo());
    expect(config).toMatchObject({ dpi1_value: 800 });
    expect(battery).toEqual([55]);
    expect(sim.violations).toEqual([]);
  });

  it("reports the mouse sends on its own raise their events", async () => {
    start({ plugged: ["receiver"], granted: ["receiver"] });
    const p = await connect();
    const got: string[] = [];
    p.onListeners.push(
      { name: "statu", fb: (e) => got.push(`statu ${e.dpi} ${e.reportRate}`) },
      { name: "version", fb: (e) => got.push(`version ${e.version}`) },
      { name: "mouse_status", fb: (e) => got.push(`status ${e.mouse_status}`) },
      { name: "match", fb: () => got.push("match") },
    );
    sim.send.dpiStage(4);
    sim.send.version();
    sim.send.mouseStatus();
    sim.send.match();
    await vi.advanceTimersByTimeAsync(10);
    expect(got).toEqual(["statu 4 3", "version 1.0.2", "status 2", "match"]);
  });

  it("a rejected write ends the exchange at once; the queue goes on", async () => {
    start();
    const p = await connect();
    sim.faults.rejectWrite({ command: commandByte("setConfig") });
    const write = track(p.setMouseConfigData({ dpi_index: 1 }));
    const id = track(p.getDeviceId());
    await vi.advanceTimersByTimeAsync(0);
    expect(write).toEqual({ done: true, value: false });
    await vi.advanceTimersByTimeAsync(5);
    expect(id.value).toBe("20251124094022");
  });

  it("the version and battery requests give up on a silent mouse, leaving nothing changed", async () => {
    start();
    const p = await connect();
    sim.faults.noReply({ command: commandByte("version") });
    sim.faults.noReply({ command: commandByte("battery") });
    const version = track(p.getVersionInfo());
    const battery = track(p.getBatteryInfo());
    await vi.advanceTimersByTimeAsync(REPLY_TIMEOUT_MS + EVENT_REPLY_WAIT_MS);
    expect(version).toEqual({ done: true, value: undefined });
    await vi.advanceTimersByTimeAsync(REPLY_TIMEOUT_MS + EVENT_REPLY_WAIT_MS);
    expect(battery).toEqual({ done: true, value: undefined });
    expect(p.onListeners).toEqual([]);
  });

  it("a mouse that fails to open makes every write fail without hanging", async () => {
    start();
    sim.faults.failOpen({ times: "always" });
    const p = (await connectDevice(DEVICE_FILTERS))!;
    const keys = track(p.getMouseKeys());
    await vi.advanceTimersByTimeAsync(0);
    expect(keys).toEqual({ done: true, value: undefined });
  });

  it("a mouse that may not be opened (no udev rule) makes the connect fail with that reason", async () => {
    start({ host: "desktop" });
    const refused = sim.faults.denyOpen({ times: "always" });
    const connecting = connectDevice(DEVICE_FILTERS).then(() => "connected", (error: unknown) => error);
    await vi.advanceTimersByTimeAsync(0);
    expect(await connecting).toBeInstanceOf(DeviceAccessError);
    // Asked twice: when the channel was made, and once more before giving up.
    expect(sim.faults.hits(refused)).toBe(2);
    expect(sim.log.outputs()).toEqual([]);
  });

  it("a plain browser's refused open says nothing of the rule: the connect goes on as for any failed open", async () => {
    start({ host: "browser" });
    sim.faults.denyOpen({ times: "always" });
    const connecting = connectDevice(DEVICE_FILTERS).then((p) => p, (error: unknown) => error);
    await vi.advanceTimersByTimeAsync(0);
    expect(await connecting).toBeInstanceOf(MouseProtocol);
  });

  it.each([
    ["the host's refusal naming the rule", new DOMException("Cannot open x (/dev/hidraw3): permission denied. ... udev rule 70-zk-vorsel.rules is installed", "NotAllowedError"), true],
    ["a browser's generic refusal", new DOMException("Failed to open the device.", "NotAllowedError"), false],
    ["the rule named in another kind of error", new DOMException("70-zk-vorsel.rules", "InvalidStateError"), false],
    ["an open that timed out", new Error("the device did not open within 3000 ms"), false],
    ["a plain object that looks like the refusal", { name: "NotAllowedError", message: "70-zk-vorsel.rules" }, true],
    ["a message that is not text", { name: "NotAllowedError", message: 7 }, false],
    ["nothing", undefined, false],
  ])("isAccessRefused: %s", (_, error, refused) => {
    expect(isAccessRefused(error)).toBe(refused);
  });

  it("an open refused at the list's scan is asked again when connecting, and may then succeed", async () => {
    start({ host: "desktop" });
    sim.faults.denyOpen({ times: 1 });
    const [record] = await hidRegistry.devices(false, DEVICE_FILTERS);
    new CommandChannel(record.address); // the list's scan opens the device first
    await vi.advanceTimersByTimeAsync(0);
    const p = await connect();
    expect(p.api.getHID()._hidDevice?._device.opened).toBe(true);
    const keys = track(p.getMouseKeys());
    await vi.advanceTimersByTimeAsync(REPLY_TIMEOUT_MS);
    expect(keys).toMatchObject({ done: true, value: expect.any(Array) });
  });

  it("an unplug mid-exchange ends the exchange and later writes fail at once", async () => {
    start();
    const p = await connect();
    sim.faults.unplug({ command: commandByte("getKeys") });
    const keys = track(p.getMouseKeys());
    await vi.advanceTimersByTimeAsync(REPLY_TIMEOUT_MS);
    expect(keys).toEqual({ done: true, value: undefined });
    const write = track(p.setLightMode(1));
    await vi.advanceTimersByTimeAsync(0);
    expect(write).toEqual({ done: true, value: false });
  });

  it("two uploads never interleave on the wire", async () => {
    start({ latencyMs: 3 });
    const p = await connect();
    const key = { type: 1, action: "keydown", webCode: "KeyB" };
    const first = track(p.setMacro([{ name: "a", actions: Array.from({ length: 20 }, () => key) }]));
    const second = track(p.setMacro([{ name: "b", actions: [key] }]));
    await vi.advanceTimersByTimeAsync(100);
    expect([first.value, second.value]).toEqual(["committed", "committed"]);
    expect(sim.log.commands()).toEqual([CHUNK, CHUNK, CHUNK, COMMIT, CHUNK, CHUNK, COMMIT]);
    expect(sim.decode.macros().map((m) => m.records.length)).toEqual([1]);
    expect(sim.violations).toEqual([]);
  });
});
