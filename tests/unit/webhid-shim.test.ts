// @vitest-environment jsdom
// The page's navigator.hid that the host injects (src/hid/js/webhid.js),
// over a scripted channel object in place of the host's HID bridge and a
// scripted WebSocket in place of its report pipe.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { beforeEach, describe, expect, it } from "vitest";

const source = readFileSync(resolve(__dirname, "../../src/hid/js/webhid.js"), "utf8");

type Listener = (...args: any[]) => void;
class Signal {
  listeners: Listener[] = [];
  connect(fn: Listener) {
    this.listeners.push(fn);
  }
  emit(...args: unknown[]) {
    this.listeners.forEach((l) => l(...args));
  }
}

interface Call {
  method: string;
  doc: string;
  id: number;
  args: unknown[];
}

const PIPE = "ws://127.0.0.1:4711/0123abcd";

/** The host's side: records calls; the test answers them. */
class FakeBridge {
  settled = new Signal();
  deviceConnected = new Signal();
  deviceDisconnected = new Signal();
  calls: Call[] = [];
  attached: string[] = [];
  pipeAddress = PIPE;
  attach(doc: string, answer: (address: string) => void) {
    this.attached.push(doc);
    answer(this.pipeAddress);
  }
  private record(method: string, doc: string, id: number, ...args: unknown[]) {
    this.calls.push({ method, doc, id, args });
  }
  getDevices(doc: string, id: number) {
    this.record("getDevices", doc, id);
  }
  requestDevice(doc: string, id: number, filters: string) {
    this.record("requestDevice", doc, id, filters);
  }
  open(doc: string, id: number, device: string) {
    this.record("open", doc, id, device);
  }
  close(doc: string, id: number, device: string) {
    this.record("close", doc, id, device);
  }
  last(method: string): Call {
    const c = [...this.calls].reverse().find((x) => x.method === method);
    if (!c) throw new Error(`no ${method} call`);
    return c;
  }
  answer(method: string, value: unknown, ok = true) {
    const c = this.last(method);
    this.settled.emit(c.doc, c.id, ok, JSON.stringify(value));
  }
}

/** The host's report pipe as the page's WebSocket sees it; the test opens, answers and ends it. */
class FakeSocket {
  static readonly OPEN = 1;
  static made: FakeSocket[] = [];
  readyState = 0;
  binaryType = "blob";
  sent: Uint8Array[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((e: { data: unknown }) => void) | null = null;
  onclose: (() => void) | null = null;
  constructor(readonly url: string) {
    FakeSocket.made.push(this);
  }
  send(frame: Uint8Array) {
    this.sent.push(Uint8Array.from(frame));
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  receive(bytes: number[]) {
    this.onmessage?.({ data: Uint8Array.from(bytes).buffer });
  }
  end() {
    this.readyState = 3;
    this.onclose?.();
  }
  /** The last write frame, read back: call, report id, device id, data. */
  lastWrite() {
    const f = this.sent[this.sent.length - 1];
    const call = new DataView(f.buffer).getUint32(1, true);
    const idEnd = 7 + f[6];
    return { kind: f[0], call, reportId: f[5], device: new TextDecoder().decode(f.subarray(7, idEnd)), data: Array.from(f.subarray(idEnd)) };
  }
  settle(call: number, error?: string) {
    const head = [0x02, call & 0xff, (call >> 8) & 0xff, (call >> 16) & 0xff, call >>> 24, error === undefined ? 1 : 0];
    this.receive([...head, ...new TextEncoder().encode(error ?? "")]);
  }
  input(device: string, reportId: number, data: number[]) {
    this.receive([0x03, reportId, device.length, ...new TextEncoder().encode(device), ...data]);
  }
}

const pipe = () => FakeSocket.made[FakeSocket.made.length - 1];

const cable = {
  id: "hid-1",
  vendorId: 0xa8a4,
  productId: 0x2255,
  productName: "ZK Vorsel Q5",
  opened: false,
  collections: [{ usagePage: 0xff01, usage: 0x10, type: 1, inputReports: [{ reportId: 0 }], outputReports: [{ reportId: 0 }], featureReports: [] }],
};

let bridge: FakeBridge;
let channelUp: (objects: object) => void;
let hid: any;
let gesture = false;

function load() {
  (globalThis as any).WebSocket = FakeSocket;
  new Function("onHostChannel", "location", source)(
    (cb: (objects: object) => void) => (channelUp = cb),
    { protocol: "app:", host: "localhost" },
  );
  hid = (navigator as any).hid;
}

const tick = () => new Promise((r) => setTimeout(r, 0));

async function devicesFromHost(list: object[]): Promise<any[]> {
  const p = hid.getDevices();
  bridge.answer("getDevices", list);
  return p;
}

async function openedCable(): Promise<any> {
  const [device] = await devicesFromHost([cable]);
  const p = device.open();
  bridge.answer("open", null);
  await p;
  return device;
}

beforeEach(() => {
  FakeSocket.made = [];
  gesture = false;
  Object.defineProperty(navigator, "userActivation", { configurable: true, get: () => ({ isActive: gesture }) });
  bridge = new FakeBridge();
  load();
  channelUp({ hidBridge: bridge });
});

describe("navigator.hid in packaged pages", () => {
  it("holds calls made before the channel is up and attaches the page first", async () => {
    bridge = new FakeBridge();
    load();
    const early = hid.getDevices();
    expect(bridge.calls).toEqual([]);
    channelUp({ hidBridge: bridge });
    expect(bridge.attached).toHaveLength(1);
    expect(bridge.calls.map((c) => c.method)).toEqual(["getDevices"]);
    expect(bridge.calls[0].doc).toBe(bridge.attached[0]);
    bridge.answer("getDevices", [cable]);
    expect((await early)[0].productName).toBe("ZK Vorsel Q5");
  });

  it("gives the same object for the same device for the life of the page", async () => {
    const [first] = await devicesFromHost([cable]);
    const [again, other] = await devicesFromHost([cable, { ...cable, id: "hid-2", productId: 0x2265 }]);
    expect(again).toBe(first);
    expect(other).not.toBe(first);
    expect(first).toBeInstanceOf((window as any).HIDDevice);
    expect(first).toMatchObject({ opened: false, vendorId: 0xa8a4, productId: 0x2255, productName: "ZK Vorsel Q5" });
    expect(first.collections[0]).toMatchObject({ usagePage: 0xff01, usage: 0x10 });
    expect(Object.isFrozen(first.collections)).toBe(true);
    // Pages store their own properties on it.
    first._address = "x";
    expect(first._address).toBe("x");
    expect(() => new (window as any).HIDDevice()).toThrow(TypeError);
  });

  it("opens the chooser only during a user gesture, with checked filters", async () => {
    const filters = [{ usagePage: 0xff01, usage: 0x10, vendorId: 0xa8a4, productId: 0x2255 }];
    await expect(hid.requestDevice({ filters })).rejects.toMatchObject({ name: "SecurityError" });
    await expect(hid.requestDevice()).rejects.toBeInstanceOf(TypeError);
    await expect(hid.requestDevice({ filters: "x" })).rejects.toBeInstanceOf(TypeError);
    gesture = true;
    await expect(hid.requestDevice({ filters: [{}] })).rejects.toBeInstanceOf(TypeError);
    await expect(hid.requestDevice({ filters: [{ productId: 1 }] })).rejects.toBeInstanceOf(TypeError);
    await expect(hid.requestDevice({ filters: [{ usagePage: 70000 }] })).rejects.toBeInstanceOf(TypeError);
    expect(bridge.calls).toEqual([]);

    const chosen = hid.requestDevice({ filters: [{ ...filters[0], extra: 1, usage: "16" }] });
    expect(JSON.parse(bridge.last("requestDevice").args[0] as string)).toEqual(filters);
    bridge.answer("requestDevice", [cable]);
    const [device] = await chosen;
    expect((await devicesFromHost([cable]))[0]).toBe(device);

    const cancelled = hid.requestDevice({ filters });
    bridge.answer("requestDevice", []);
    expect(await cancelled).toEqual([]);
  });

  it("follows the browser's rules for open, close and sendReport", async () => {
    const [device] = await devicesFromHost([cable]);
    await expect(device.sendReport(0, new Uint8Array(64))).rejects.toMatchObject({ name: "InvalidStateError" });

    const opening = device.open();
    await expect(device.open()).rejects.toMatchObject({ name: "InvalidStateError" });
    bridge.answer("open", null);
    await opening;
    expect(device.opened).toBe(true);
    await expect(device.open()).rejects.toMatchObject({ name: "InvalidStateError", message: "The device is already open." });

    // Reports go on the pipe, which the page connects to as soon as the host named it.
    expect(FakeSocket.made.map((w) => w.url)).toEqual([PIPE]);
    expect(pipe().binaryType).toBe("arraybuffer");
    const data = new Uint8Array(63);
    data[0] = 0x55;
    data[1] = 0x03;
    const sending = device.sendReport(0, data);
    data[1] = 0x99; // changed after the call: the report is already taken
    expect(pipe().sent).toEqual([]); // held until the pipe is open
    pipe().open();
    const first = pipe().lastWrite();
    expect(first).toMatchObject({ kind: 0x01, reportId: 0, device: "hid-1" });
    expect(first.data).toHaveLength(63);
    expect(first.data.slice(0, 2)).toEqual([0x55, 0x03]);
    pipe().settle(first.call);
    await expect(sending).resolves.toBeUndefined();

    // A view on part of a buffer sends just that part; each write has a call of its own.
    const part = device.sendReport(11, new Uint8Array([9, 1, 2, 3]).subarray(1, 3));
    const second = pipe().lastWrite();
    expect(second).toMatchObject({ reportId: 11, data: [1, 2] });
    expect(second.call).not.toBe(first.call);
    pipe().settle(second.call);
    await part;

    await expect(device.sendReport(256, new Uint8Array(1))).rejects.toBeInstanceOf(TypeError);
    await expect(device.sendReport(0, [1, 2])).rejects.toBeInstanceOf(TypeError);

    const failing = device.sendReport(0, new Uint8Array(64));
    pipe().settle(pipe().lastWrite().call, "the device is not open");
    await expect(failing).rejects.toMatchObject({ name: "NotAllowedError", message: "Failed to write the report: the device is not open" });
    expect(await failing.catch((e: unknown) => e)).toBeInstanceOf(DOMException);
    pipe().settle(12345); // an answer to no call of this page changes nothing

    const closing = device.close();
    expect(device.opened).toBe(false);
    bridge.answer("close", null);
    await closing;
  });

  it("hands input reports to every listener and to the one oninputreport", async () => {
    const device = await openedCable();
    const seen: string[] = [];
    device.addEventListener("inputreport", (e: any) => seen.push(`listener ${e.reportId} ${e.data.getUint8(0)} ${e.device === device}`));
    device.oninputreport = (e: any) => seen.push(`first handler ${e.data.byteLength}`);
    device.oninputreport = (e: any) => seen.push(`handler ${e.data.byteLength}`);

    pipe().open();
    const reply = Array(64).fill(0);
    reply[0] = 0xaa;
    pipe().input("hid-1", 0, reply);
    pipe().input("hid-9", 0, [0x78]); // not a device of this page
    expect(seen).toEqual(["listener 0 170 true", "handler 64"]);

    device.oninputreport = null;
    pipe().input("hid-1", 0, [0xaa]);
    expect(seen.slice(2)).toEqual(["listener 0 170 true"]);

    const closing = device.close();
    bridge.answer("close", null);
    await closing;
    pipe().input("hid-1", 0, [0xaa]);
    expect(seen).toHaveLength(3);
  });

  it("fails the writes under way when the pipe ends, and connects again for the next", async () => {
    const device = await openedCable();
    pipe().open();
    const lost = device.sendReport(0, new Uint8Array(64));
    const unsent = pipe();
    unsent.end();
    await expect(lost).rejects.toMatchObject({ name: "NotAllowedError", message: "Failed to write the report: the connection to the host ended" });

    const again = device.sendReport(0, new Uint8Array([0x55]));
    expect(FakeSocket.made).toHaveLength(2);
    expect(pipe()).not.toBe(unsent);
    pipe().open();
    pipe().settle(pipe().lastWrite().call);
    await expect(again).resolves.toBeUndefined();
    unsent.settle(1); // the old connection no longer speaks for the page
  });

  it("without a pipe from the host, writes fail at once", async () => {
    bridge = new FakeBridge();
    bridge.pipeAddress = "";
    FakeSocket.made = [];
    load();
    channelUp({ hidBridge: bridge });
    const device = await openedCable();
    await expect(device.sendReport(0, new Uint8Array(64))).rejects.toMatchObject({
      name: "NotAllowedError",
      message: "Failed to write the report: the host has no report pipe",
    });
    expect(FakeSocket.made).toEqual([]);
  });

  it("reports plugging and unplugging with the device", async () => {
    const device = await openedCable();
    const events: string[] = [];
    hid.addEventListener("connect", (e: any) => events.push(`connect ${e.device.productId}`));
    hid.addEventListener("disconnect", (e: any) => {
      events.push(`disconnect ${e.device === device} ${e.device.opened}`);
    });
    bridge.deviceDisconnected.emit(JSON.stringify(cable));
    expect(events).toEqual(["disconnect true false"]);
    await expect(device.sendReport(0, new Uint8Array(64))).rejects.toMatchObject({ name: "InvalidStateError" });

    bridge.deviceConnected.emit(JSON.stringify({ ...cable, id: "hid-3" }));
    expect(events[1]).toBe("connect 8789");
    const [replugged] = await devicesFromHost([{ ...cable, id: "hid-3" }]);
    expect(replugged).not.toBe(device);
    await tick();
  });
});
