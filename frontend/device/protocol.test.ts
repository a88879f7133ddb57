import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandChannel, REPLY_TIMEOUT_MS } from "./channel";
import { MacroAreaError } from "./macroArea";
import { EVENT_REPLY_WAIT_MS, MouseProtocol, type ProtocolListener } from "./protocol";
import { hidRegistry } from "./registry";
import { echo, FakeHidDevice, mirror, reply, type Responder } from "./testing/fakeHid";

function mouse(device = new FakeHidDevice()) {
  device.opened = true;
  const record = hidRegistry.registerDevice(device);
  const protocol = new MouseProtocol(new CommandChannel(record.address));
  return { device, protocol };
}

function track<T>(p: Promise<T>) {
  const state: { done: boolean; value?: T; error?: unknown } = { done: false };
  p.then(
    (value) => Object.assign(state, { done: true, value }),
    (error: unknown) => Object.assign(state, { done: true, error }),
  );
  return state;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("requests on the wire", () => {
  const hex = (...b: number[]) => b;
  it.each<[string, (p: MouseProtocol) => Promise<unknown>, number[], Record<number, number>]>([
    ["getVersionInfo", (p) => p.getVersionInfo(), hex(0x55, 0x03), {}],
    ["getDongleVersion", (p) => p.getDongleVersion(), hex(0x55, 0x04), {}],
    ["getBatteryInfo", (p) => p.getBatteryInfo(), hex(0x55, 0x30, 0xa5, 0x0b, 0x2e), {}],
    ["getMouseKeys", (p) => p.getMouseKeys(), hex(0x55, 0x08, 0xa5, 0x0b, 0x2c), {}],
    ["getMouseConfigInfo", (p) => p.getMouseConfigInfo(), hex(0x55, 0x0e, 0xa5, 0x0b, 0x2e), {}],
    ["getDeviceId", (p) => p.getDeviceId(), hex(0x55, 0x52, 0x01), {}],
    ["getDeviceOnline", (p) => p.getDeviceOnline(), hex(0x55, 0xed), {}],
    ["setLightMode(9)", (p) => p.setLightMode(9), hex(0x55, 0x21, 0x01, 0x00, 0x03), { 10: 9 }],
    [
      "resetAllMouseKeys",
      (p) => p.resetAllMouseKeys(),
      hex(0x55, 0x09, 0xa5, 0x22, 0x20, 0, 0, 0),
      { 8: 0x20, 9: 1, 12: 0x20, 13: 2, 16: 0x20, 17: 4, 20: 0x20, 21: 8, 24: 0x20, 25: 0x10, 28: 0x21, 29: 0x55 },
    ],
    [
      "setMouseConfigData",
      (p) => p.setMouseConfigData({ report_rate: 3, dpi_index: 2, dpi1_value: 800, wakeup_flag: 1 }),
      hex(0x55, 0x0f, 0xae, 0x0a, 0x2f, 0x01, 0x01, 0x01, 0x00),
      { 10: 4, 12: 3, 13: 0x20, 14: 0x03, 54: 0x10 },
    ],
  ])("%s sends 64 data bytes", async (_name, call, head, at) => {
    const { device, protocol } = mouse();
    device.respond = echo;
    void call(protocol);
    await vi.advanceTimersByTimeAsync(0);
    const [sent] = device.sent;
    expect(sent.reportId).toBe(0);
    expect(sent.data).toHaveLength(64);
    expect(sent.data.slice(0, head.length)).toEqual(head);
    for (const [i, v] of Object.entries(at)) expect(sent.data[Number(i)]).toBe(v);
  });

  it("setMouseKeys writes the first five records in array order, whatever their index", async () => {
    const { device, protocol } = mouse();
    const keys = [4, 3, 2, 1, 0].map((i) => ({ index: i, type: 0x10, code1: i, code2: 0x04 + i, code3: 0 }));
    await Promise.all([protocol.setMouseKeys([...keys, keys[0]]), vi.advanceTimersByTimeAsync(REPLY_TIMEOUT_MS)]);
    const p = device.sent[0].data;
    expect(p.slice(0, 8)).toEqual([0x55, 0x09, 0xa5, 0x22, 0x2c, 0, 0, 0]);
    expect(p.slice(8, 28)).toEqual([0x10, 4, 8, 0, 0x10, 3, 7, 0, 0x10, 2, 6, 0, 0x10, 1, 5, 0, 0x10, 0, 4, 0]);
    expect(p.slice(28, 48)).toEqual([0x21, 0x55, 0, 0, 0x21, 0x38, 1, 0, 0x21, 0x38, 0xff, 0, 0x21, 0xaa, 0, 0, 0x21, 0x61, 0, 0]);
    expect(p.slice(48).every((b) => b === 0)).toBe(true);
  });

  it("a settings record read and written back reproduces its bytes", async () => {
    const { device, protocol } = mouse();
    const stored = reply(0x0e, { 9: 3, 10: 2, 11: 6, 12: 5, 13: 0x90, 14: 0x01, 23: 0x00, 24: 0x32, 48: 1, 49: 2, 50: 0x21, 51: 4, 52: 30, 53: 1, 54: 0x12 });
    device.respond = (d) => (d[1] === 0x0e ? stored : undefined);
    const [config] = await Promise.all([protocol.getMouseConfigInfo(), vi.advanceTimersByTimeAsync(1)]);
    expect(config).toMatchObject({ wakeup_flag: 1, move_light_flag: 2, dpi1_value: 400, dpi_index: 4, report_rate: 1 });
    await Promise.all([protocol.setMouseConfigData(config!), vi.advanceTimersByTimeAsync(REPLY_TIMEOUT_MS)]);
    const written = device.sent[1].data;
    expect(written.slice(9, 25)).toEqual(stored.slice(9, 25));
    expect(written.slice(48, 55)).toEqual(stored.slice(48, 55));
  });
});

describe("replies that belong to another command", () => {
  it("getMouseConfigInfo answered by an AA 08 report yields nothing", async () => {
    const { device, protocol } = mouse();
    device.respond = () => reply(0x08, { 8: 0x20, 9: 1 });
    const result = track(protocol.getMouseConfigInfo());
    await vi.advanceTimersByTimeAsync(REPLY_TIMEOUT_MS);
    expect(result).toEqual({ done: true, value: undefined });
  });

  it("getMouseKeys gives six slot records", async () => {
    const { device, protocol } = mouse();
    device.respond = () => reply(0x08, { 8: 0x20, 9: 1, 12: 0x70, 13: 2, 14: 1, 15: 3, 28: 0x21, 29: 0x55 });
    const [keys] = await Promise.all([protocol.getMouseKeys(), vi.advanceTimersByTimeAsync(1)]);
    expect(keys).toHaveLength(6);
    expect(keys![1]).toEqual({ index: 1, keyValue: 1, keyName: "", lang: "", type: 0x70, code1: 2, code2: 1, code3: 3 });
    expect(keys![5]).toMatchObject({ type: 0x21, code1: 0x55 });
  });
});

describe("getDeviceOnline and getDeviceId", () => {
  /** Answers successive requests with the given R[8] values; undefined stays silent. */
  function answers(device: FakeHidDevice, command: number, values: (number | undefined)[]) {
    let n = 0;
    device.respond = () => {
      const v = values[n++];
      return v === undefined ? undefined : reply(command, { 8: v, 9: 0x51, 10: 0x35 });
    };
  }

  it.each<[(number | undefined)[], number | undefined]>([
    [[2, 2, undefined], 2],
    [[2, 2, 0], 0],
    [[undefined, undefined, undefined], undefined],
    [[undefined, 1, undefined], 1],
  ])("online replies %j give %j", async (values, expected) => {
    const { device, protocol } = mouse();
    answers(device, 0xed, values);
    const [result] = await Promise.all([protocol.getDeviceOnline(), vi.advanceTimersByTimeAsync(3 * REPLY_TIMEOUT_MS)]);
    expect(result).toBe(expected);
    expect(device.commands()).toEqual([0xed, 0xed, 0xed]);
  });

  it("three replies with R[8] 0 give an empty id", async () => {
    const { device, protocol } = mouse();
    answers(device, 0x52, [0, 0, 0]);
    const [id] = await Promise.all([protocol.getDeviceId(), vi.advanceTimersByTimeAsync(10)]);
    expect(id).toBe("");
    expect(device.sent).toHaveLength(3);
  });

  it("a reply with R[8] set ends the tries with 14 characters from R[9]", async () => {
    const { device, protocol } = mouse();
    const text = "20251124094022ABCDEFGHIJ";
    device.respond = () => reply(0x52, Object.fromEntries([[8, 1], ...[...text].map((c, i) => [9 + i, c.charCodeAt(0)])]));
    const [id] = await Promise.all([protocol.getDeviceId(), vi.advanceTimersByTimeAsync(1)]);
    expect(id).toBe("20251124094022");
    expect(device.sent).toHaveLength(1);
  });
});

describe("report dispatcher", () => {
  function listen(protocol: MouseProtocol) {
    const got: [string, unknown][] = [];
    for (const name of ["statu", "battery", "version", "dongle_version", "mouse_status", "match"] as const)
      protocol.onListeners.push({ name, fb: (e: unknown) => got.push([name, e]) } as ProtocolListener);
    return got;
  }

  const version = (a: number, b: number, c: number) => reply(0x03, { 23: a, 24: b, 25: c });

  it.each<[string, number[], [string, unknown][]]>([
    ["statu", reply(0xfa, { 8: 1, 9: 3, 10: 4 }), [["statu", { dpi: 2, reportRate: 3 }]]],
    ["statu with byte 8 0xD0 raises nothing", reply(0xfa, { 8: 0xd0, 9: 3, 10: 4 }), []],
    ["battery", reply(0x30, { 8: 87, 9: 1 }), [["battery", { battery: 87, charge_flag: 1 }]]],
    ["version 1.5.3", version(0x31, 0x35, 0x33), [["version", { version: "1.5.3" }]]],
    ["version 1.0.3", version(0x31, 0x00, 0x33), [["version", { version: "1.0.3" }]]],
    ["three non-digits give 0.0.0", version(0x41, 0x2f, 0x3a), [["version", { version: "0.0.0" }]]],
    ["mouse status", reply(0xed, { 8: 2 }), [["mouse_status", { mouse_status: 2 }]]],
    ["match", [0x13, 0xe2, 0, 0], [["match", {}]]],
    ["an unknown report", reply(0x77), []],
    ["a report not marked AA", [0x55, 0x30, 0, 0, 0, 0, 0, 0, 50], []],
  ])("%s", (_case, report, expected) => {
    const { device, protocol } = mouse();
    const got = listen(protocol);
    device.emit(report);
    expect(got).toEqual(expected);
  });

  it("an AA 04 report of 64 bytes gives 62 characters, NUL included", () => {
    const { device, protocol } = mouse();
    const got = listen(protocol);
    device.emit(reply(0x04, { 2: 0x31, 3: 0x2e, 4: 0x32 }));
    const [[, event]] = got as [[string, { dongleVersion: string }]];
    expect(event.dongleVersion).toHaveLength(62);
    expect(event.dongleVersion.startsWith("1.2\u0000")).toBe(true);
  });

  it("statu, battery and mouse_status go to the first listener only; version to all", () => {
    const { device, protocol } = mouse();
    const calls: string[] = [];
    protocol.onListeners.push(
      { name: "battery", fb: () => calls.push("battery 1") },
      { name: "battery", fb: () => calls.push("battery 2") },
      { name: "version", fb: () => calls.push("version 1") },
      { name: "version", fb: () => calls.push("version 2") },
    );
    device.emit(reply(0x30, { 8: 50 }));
    device.emit(reply(0x03));
    expect(calls).toEqual(["battery 1", "version 1", "version 2"]);
  });

  it("a newer protocol on the device takes over its reports", () => {
    const { device, protocol: old } = mouse();
    const oldGot = listen(old);
    const newer = new MouseProtocol(new CommandChannel(device._address!));
    const newGot = listen(newer);
    device.emit(reply(0xed, { 8: 2 }));
    expect(oldGot).toEqual([]);
    expect(newGot).toHaveLength(1);
  });

  it("a throwing listener does not keep the event from the others", () => {
    const { device, protocol } = mouse();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const got: string[] = [];
    protocol.onListeners.push(
      { name: "version", fb: () => { throw new Error("boom"); } },
      { name: "version", fb: (e) => got.push(e.version) },
    );
    device.emit(reply(0x03, { 23: 0x32, 24: 0x30, 25: 0x31 }));
    expect(got).toEqual(["2.0.1"]);
  });
});

describe("requests answered through reports", () => {
  it("getVersionInfo resolves with the version event", async () => {
    const { device, protocol } = mouse();
    device.respond = () => reply(0x03, { 23: 0x31, 24: 0x35, 25: 0x33 });
    const [v] = await Promise.all([protocol.getVersionInfo(), vi.advanceTimersByTimeAsync(1)]);
    expect(v).toEqual({ version: "1.5.3" });
    expect(protocol.onListeners).toEqual([]);
  });

  it.each<[string, (p: MouseProtocol) => Promise<unknown>]>([
    ["getVersionInfo", (p) => p.getVersionInfo()],
    ["getDongleVersion", (p) => p.getDongleVersion()],
    ["getBatteryInfo", (p) => p.getBatteryInfo()],
  ])("%s gives up on a silent mouse and yields nothing", async (_name, call) => {
    const { protocol } = mouse();
    const lasting: ProtocolListener = { name: "version", fb: () => undefined };
    protocol.onListeners.push(lasting);
    const result = track(call(protocol));
    await vi.advanceTimersByTimeAsync(REPLY_TIMEOUT_MS + EVENT_REPLY_WAIT_MS - 1);
    expect(result.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(result).toEqual({ done: true, value: undefined });
    expect(protocol.onListeners).toEqual([lasting]);
  });

  it("the wait starts when the exchange ends, not while the request is queued", async () => {
    const { device, protocol } = mouse();
    // Three unanswered requests ahead of it hold the queue for 1500 ms.
    for (let i = 0; i < 3; i++) void protocol.getMouseKeys();
    const version = track(protocol.getVersionInfo());
    await vi.advanceTimersByTimeAsync(3 * REPLY_TIMEOUT_MS + 100);
    expect(device.commands()).toEqual([0x08, 0x08, 0x08, 0x03]);
    device.emit(reply(0x03, { 23: 0x31, 24: 0x30, 25: 0x31 }));
    await vi.advanceTimersByTimeAsync(0);
    expect(version.value).toEqual({ version: "1.0.1" });
  });

  it("a request that cannot be written yields nothing at once", async () => {
    const { device, protocol } = mouse();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    device.failWrites = true;
    const result = track(protocol.getBatteryInfo());
    await vi.advanceTimersByTimeAsync(0);
    expect(result).toEqual({ done: true, value: undefined });
    expect(protocol.onListeners).toEqual([]);
  });

  it("a rejected request removes its listener and rejects", async () => {
    const { protocol } = mouse();
    vi.spyOn(protocol.api, "transmit").mockRejectedValueOnce(new Error("channel broke"));
    await expect(protocol.getVersionInfo()).rejects.toThrow("channel broke");
    expect(protocol.onListeners).toEqual([]);
  });

  it("two version requests both take the one event", async () => {
    const { device, protocol } = mouse();
    const a = track(protocol.getVersionInfo());
    const b = track(protocol.getVersionInfo());
    await vi.advanceTimersByTimeAsync(10);
    device.emit(reply(0x03, { 23: 0x31, 24: 0x32, 25: 0x33 }));
    await vi.advanceTimersByTimeAsync(0);
    expect([a.value, b.value]).toEqual([{ version: "1.2.3" }, { version: "1.2.3" }]);
  });

  it("the battery request is answered even with a lasting battery listener before it, and leaves that listener", async () => {
    const { device, protocol } = mouse();
    const lasting: number[] = [];
    const listener: ProtocolListener = { name: "battery", fb: (e) => lasting.push(e.battery) };
    protocol.onListeners.push(listener);
    device.respond = () => reply(0x30, { 8: 64, 9: 1 });
    const [info] = await Promise.all([protocol.getBatteryInfo(), vi.advanceTimersByTimeAsync(1)]);
    expect(info).toEqual({ battery_value: 64, charge_flag: 1 });
    expect(protocol.onListeners).toEqual([listener]);
    device.emit(reply(0x30, { 8: 0 }));
    expect(lasting).toEqual([64, 0]);
  });
});

describe("getConnectMode", () => {
  it.each([
    [0xa8a4, 0x2255, "有线连接"],
    [0xa8a5, 0x2255, "2.4G连接"],
    [0xa8a5, 0x2266, "2.4G连接"],
    [0xa8a4, 0x2265, "蓝牙连接"],
    [0x1234, 0x5678, "有线连接"],
  ])("%i/%i is %s", (vendorId, productId, mode) => {
    const { protocol, device } = mouse(new FakeHidDevice(vendorId, productId));
    expect(protocol.getConnectMode()).toBe(mode);
    expect(device.sent).toEqual([]);
    expect([protocol.vendorId, protocol.productId, protocol.productName]).toEqual([vendorId, productId, "ZK VORSEL"]);
  });
});

describe("setMacro", () => {
  const key = (n: number) => ({ name: "m", actions: Array.from({ length: n }, () => ({ type: 1, action: "keydown", webCode: "KeyA" })) });

  it("writes the chunks one after the other, then commits", async () => {
    const { device, protocol } = mouse();
    device.respond = mirror;
    device.replyDelayMs = 3;
    const done = track(protocol.setMacro([key(4)]));
    await vi.advanceTimersByTimeAsync(5);
    expect(device.commands()).toEqual([0x0d, 0x0d]);
    await vi.advanceTimersByTimeAsync(5);
    expect(done.value).toBe("committed");
    expect(device.sent.map((s) => [s.data[1], s.data.length])).toEqual([
      [0x0d, 64],
      [0x0d, 63],
      [0x10, 63],
    ]);
    expect(device.sent[2].data.slice(0, 8)).toEqual([0x55, 0x10, 0xa5, 0x22, 0, 0, 0, 5]);
    expect(device.sent.map((s) => s.at)).toEqual([0, 3, 6].map((t) => device.sent[0].at + t));
  });

  // A chunk the mouse did not take is never followed by the commit: the mouse
  // keeps the area it had. Three chunks (148 bytes); the second goes wrong.
  const second = (answer: (data: number[]) => number[] | undefined): Responder => {
    let chunks = 0;
    return (data) => (data[1] === 0x0d && ++chunks === 2 ? answer(data) : mirror(data));
  };
  it.each<[string, Responder, boolean]>([
    ["gets no reply", second(() => undefined), false],
    ["is answered by another command", second((data) => reply(0x00, { 5: data[5] })), false],
    ["comes back with other bytes (damaged on the way)", second((data) => mirror(data)!.map((b, i) => (i === 20 ? b ^ 0xff : b))), false],
    ["is echoed only by its command byte", second((data) => reply(data[1])), false],
    ["is not written", mirror, true],
  ])("a chunk that %s ends the upload without a commit", async (_case, respond, refuseWrite) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { device, protocol } = mouse();
    device.respond = respond;
    if (refuseWrite) {
      const send = device.sendReport.bind(device);
      let writes = 0;
      vi.spyOn(device, "sendReport").mockImplementation((id, data) => (++writes === 2 ? Promise.reject(new Error("refused")) : send(id, data)));
    }
    const done = track(protocol.setMacro([key(20)]));
    await vi.advanceTimersByTimeAsync(3 * REPLY_TIMEOUT_MS);
    expect(done.value).toBe("notCommitted");
    expect(device.commands()).toEqual(refuseWrite ? [0x0d] : [0x0d, 0x0d]);
  });

  it.each<[string, Responder, string]>([
    ["answered", mirror, "committed"],
    ["not answered", (data) => (data[1] === 0x10 ? undefined : mirror(data)), "commitUnanswered"],
    ["answered by another command", (data) => (data[1] === 0x10 ? reply(0x0d) : mirror(data)), "commitUnanswered"],
  ])("a commit %s: %s", async (_case, respond, outcome) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { device, protocol } = mouse();
    device.respond = respond;
    const done = track(protocol.setMacro([]));
    await vi.advanceTimersByTimeAsync(2 * REPLY_TIMEOUT_MS);
    expect(done.value).toBe(outcome);
    expect(device.commands()).toEqual([0x0d, 0x0d, 0x10]);
  });

  it.each([
    ["33 macros", Array.from({ length: 33 }, () => key(1)), "tooManyMacros"],
    ["an area over 2048 bytes", [key(300), key(196)], "areaTooLarge"],
  ])("refuses %s before anything is sent", async (_case, macros, reason) => {
    const { device, protocol } = mouse();
    const error = await protocol.setMacro(macros).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(MacroAreaError);
    expect((error as MacroAreaError).reason).toBe(reason);
    await vi.advanceTimersByTimeAsync(REPLY_TIMEOUT_MS);
    expect(device.sent).toEqual([]);
  });

  it("two uploads to one device never interleave; other requests may run between chunks", async () => {
    const { device, protocol } = mouse();
    const other = new MouseProtocol(new CommandChannel(protocol.api.address));
    device.respond = mirror;
    const first = track(protocol.setMacro([key(20)])); // 148 bytes: 3 chunks
    const second = track(other.setMacro([])); // 2 chunks
    await vi.advanceTimersByTimeAsync(1);
    void protocol.setMouseConfigData({});
    await vi.advanceTimersByTimeAsync(20);
    expect([first.value, second.value]).toEqual(["committed", "committed"]);
    const trail = device.sent.map((s) => (s.data[1] === 0x0d ? `chunk@${s.data[5] | (s.data[6] << 8)}` : s.data[1]));
    expect(trail).toEqual(["chunk@0", "chunk@56", 0x0f, "chunk@112", 0x10, "chunk@0", "chunk@56", 0x10]);
  });

  it("a key-table write waits for the upload in progress on its device; other writes do not", async () => {
    const { device, protocol } = mouse();
    const other = new MouseProtocol(new CommandChannel(protocol.api.address));
    device.respond = mirror;
    const upload = track(protocol.setMacro([key(20)])); // 3 chunks
    await vi.advanceTimersByTimeAsync(1);
    const keys = track(other.setMouseKeys([]));
    const reset = track(other.resetAllMouseKeys());
    void other.setMouseConfigData({});
    await vi.advanceTimersByTimeAsync(20);
    expect([upload.value, keys.value, reset.value]).toEqual(["committed", true, true]);
    const trail = device.sent.map((s) => (s.data[1] === 0x0d ? "chunk" : s.data[1]));
    // The settings write runs between chunks; both key tables only after the commit.
    expect(trail.filter((c) => c === "chunk")).toHaveLength(3);
    expect(trail.indexOf(0x0f)).toBeLessThan(trail.indexOf(0x10));
    expect(trail.slice(trail.indexOf(0x10))).toEqual([0x10, 0x09, 0x09]);
  });

  it("without an upload in progress the key table is queued at once, before writes asked for after it", async () => {
    const { device, protocol } = mouse();
    device.respond = echo;
    void protocol.setMouseKeys([]);
    void protocol.setMouseConfigData({});
    void protocol.setLightMode(1);
    await vi.advanceTimersByTimeAsync(10);
    expect(device.sent.map((s) => s.data[1])).toEqual([0x09, 0x0f, 0x21]);
  });

  it("an upload whose writes fail is not committed; the next upload still runs", async () => {
    const { device, protocol } = mouse();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    device.respond = mirror;
    vi.spyOn(device, "sendReport").mockRejectedValueOnce(new Error("unplugged"));
    const first = track(protocol.setMacro([]));
    const second = track(protocol.setMacro([]));
    await vi.advanceTimersByTimeAsync(20);
    expect([first.value, second.value]).toEqual(["notCommitted", "committed"]);
  });
});

describe("loadDefaultConfig", () => {
  it("gives the model's layout, factory keys and settings, and DPI stages, sending nothing", async () => {
    const { device, protocol } = mouse();
    const defaults = await protocol.loadDefaultConfig("20251124094022");
    expect(defaults?.keysLayout).toHaveLength(5);
    expect(defaults?.keys.map((k) => [k.keyName, k.type, k.code1])).toEqual([
      ["leftButton", 32, 1], ["rightButton", 32, 2], ["middleButton", 32, 4], ["backward", 32, 8], ["forward", 32, 16],
    ]);
    expect(defaults?.config).toMatchObject({ report_rate: 3, dpi_index: 2, dpi6_value: 12800, wakeup_flag: 1 });
    expect(defaults?.dpi.map((s) => s.dpiValue)).toEqual([800, 1600, 2400, 3200, 4800, 12800]);
    expect(defaults?.dpiConfig).toMatchObject({ min: 200, max: 12800, dpi_step: 50 });
    expect(device.sent).toEqual([]);
  });

  it.each(["", "12345"])("an id without a model (%j) gives nothing after a console line", async (id) => {
    const { protocol } = mouse();
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(await protocol.loadDefaultConfig(id)).toBeUndefined();
    expect(error).toHaveBeenCalledWith("Failed to load mouse config:", expect.any(Error));
  });
});
