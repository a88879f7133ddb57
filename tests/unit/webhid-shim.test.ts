// @vitest-environment jsdom
// The page's navigator.hid that the host injects (src/shell/js/webhid.js),
// over a scripted channel object in place of the host's HID bridge.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { beforeEach, describe, expect, it } from "vitest";

const source = readFileSync(resolve(__dirname, "../../src/shell/js/webhid.js"), "utf8");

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

/** The host's side: records calls; the test answers them. */
class FakeBridge {
  settled = new Signal();
  inputReport = new Signal();
  deviceConnected = new Signal();
  deviceDisconnected = new Signal();
  calls: Call[] = [];
  attached: string[] = [];
  attach(doc: string) {
    this.attached.push(doc);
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
  sendReport(doc: string, id: number, device: string, reportId: number, data: string) {
    this.record("sendReport", doc, id, device, reportId, data);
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

    const data = new Uint8Array(63);
    data[0] = 0x55;
    data[1] = 0x03;
    const sending = device.sendReport(0, data);
    data[1] = 0x99; // changed after the call: the report is already taken
    const call = bridge.last("sendReport");
    expect(call.args.slice(0, 2)).toEqual(["hid-1", 0]);
    const sent = Uint8Array.from(atob(call.args[2] as string), (c) => c.charCodeAt(0));
    expect(sent.length).toBe(63);
    expect([sent[0], sent[1]]).toEqual([0x55, 0x03]);
    bridge.answer("sendReport", null);
    await expect(sending).resolves.toBeUndefined();

    // A view on part of a buffer sends just that part.
    void device.sendReport(11, new Uint8Array([9, 1, 2, 3]).subarray(1, 3));
    expect(atob(bridge.last("sendReport").args[2] as string)).toBe("\u0001\u0002");

    await expect(device.sendReport(256, new Uint8Array(1))).rejects.toBeInstanceOf(TypeError);
    await expect(device.sendReport(0, [1, 2])).rejects.toBeInstanceOf(TypeError);

    const failing = device.sendReport(0, new Uint8Array(64));
    bridge.answer("sendReport", { name: "NotAllowedError", message: "Failed to write the report." }, false);
    await expect(failing).rejects.toMatchObject({ name: "NotAllowedError", message: "Failed to write the report." });
    expect(await failing.catch((e: unknown) => e)).toBeInstanceOf(DOMException);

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

    const reply = new Uint8Array(64);
    reply[0] = 0xaa;
    bridge.inputReport.emit("hid-1", 0, btoa(String.fromCharCode(...reply)));
    bridge.inputReport.emit("hid-9", 0, btoa("x")); // not a device of this page
    expect(seen).toEqual(["listener 0 170 true", "handler 64"]);

    device.oninputreport = null;
    bridge.inputReport.emit("hid-1", 0, btoa("\u00aa"));
    expect(seen.slice(2)).toEqual(["listener 0 170 true"]);

    const closing = device.close();
    bridge.answer("close", null);
    await closing;
    bridge.inputReport.emit("hid-1", 0, btoa("\u00aa"));
    expect(seen).toHaveLength(3);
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
