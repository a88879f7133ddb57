import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectDevice } from "./connect";
import { classifyDevice, DEVICE_FILTERS, filterConfigInterfaces, isDeviceOfType } from "./filters";
import { HidMonitor } from "./monitor";
import { MouseProtocol } from "./protocol";
import { hidRegistry } from "./registry";
import { FakeHid, FakeHidDevice } from "./testing/fakeHid";

const CABLE = () => new FakeHidDevice(0xa8a4, 0x2255);
const RECEIVER = () => new FakeHidDevice(0xa8a5, 0x2255);
const RECEIVER_2 = () => new FakeHidDevice(0xa8a5, 0x2266);
const BLUETOOTH = () => new FakeHidDevice(0xa8a4, 0x2265);

let hid: FakeHid;

beforeEach(() => {
  hid = new FakeHid();
  vi.stubGlobal("navigator", { hid });
  vi.spyOn(console, "log").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("classification", () => {
  const dev = (collections: { usagePage: number; usage: number }[] | null, vendorId = 0x1111) =>
    new FakeHidDevice(vendorId, 1, collections);
  it.each<[string, FakeHidDevice, string]>([
    ["desktop mouse", dev([{ usagePage: 1, usage: 2 }]), "mouse"],
    ["button page", dev([{ usagePage: 9, usage: 1 }]), "mouse"],
    ["desktop keyboard", dev([{ usagePage: 1, usage: 6 }]), "keyboard"],
    ["keyboard page", dev([{ usagePage: 7, usage: 0 }]), "keyboard"],
    ["gamepad", dev([{ usagePage: 1, usage: 5 }]), "gamepad"],
    ["joystick", dev([{ usagePage: 1, usage: 4 }]), "joystick"],
    ["vendor collection is a mouse", dev([{ usagePage: 0xff00, usage: 1 }]), "mouse"],
    ["vendor keyboard maker: still a mouse first", dev([{ usagePage: 0xff60, usage: 0x61 }], 0x3837), "mouse"],
    ["nothing known", dev([{ usagePage: 0x0c, usage: 1 }]), "unknown"],
    ["no collections", dev(null), "unknown"],
  ])("%s", (_case, device, kind) => {
    expect(classifyDevice(device)).toBe(kind);
  });

  it("a vendor-defined collection counts as a keyboard only for the two keyboard makers", () => {
    const vendor = [{ usagePage: 0xff00, usage: 1 }];
    expect(isDeviceOfType(new FakeHidDevice(0xa8a6, 1, vendor), "keyboard")).toBe(true);
    expect(isDeviceOfType(new FakeHidDevice(0x3837, 1, vendor), "keyboard")).toBe(true);
    expect(isDeviceOfType(new FakeHidDevice(0xa8a4, 1, vendor), "keyboard")).toBe(false);
  });

  it("logs a device without collections", () => {
    classifyDevice(new FakeHidDevice(1, 1, null, "Odd"));
    expect(console.log).toHaveBeenCalledWith("设备 Odd 没有 collections 属性");
  });

  it("lists only interfaces with the configuration collection, in order", () => {
    const vendorOnly = new FakeHidDevice(0xa8a4, 0x2255, [{ usagePage: 0xff02, usage: 0x10 }]);
    const keyboard = new FakeHidDevice(0xa8a4, 0x2255, [{ usagePage: 1, usage: 6 }]);
    const a = RECEIVER();
    const b = CABLE();
    expect(filterConfigInterfaces([vendorOnly, a, keyboard, b])).toEqual([a, b]);
  });

  it("DEVICE_FILTERS name the cable and the receiver", () => {
    expect(DEVICE_FILTERS).toEqual([
      { usagePage: 65281, usage: 16, vendorId: 43172, productId: 8789 },
      { usagePage: 65281, usage: 16, vendorId: 43173, productId: 8789 },
    ]);
  });
});

describe("hidRegistry", () => {
  it("registering the same object twice gives one address and replaces its record", () => {
    const d = CABLE();
    const first = hidRegistry.registerDevice(d);
    const second = hidRegistry.registerDevice(d);
    expect(second.address).toBe(first.address);
    expect(hidRegistry.get(first.address)).toBe(second);
    expect(hidRegistry.registerDevice(CABLE()).address).not.toBe(first.address);
    expect(first).toMatchObject({ interface: 1, vendorId: 0xa8a4, productId: 0x2255, productName: "ZK VORSEL" });
  });

  it("a device without ids records -1", () => {
    const d = { ...CABLE(), vendorId: undefined, productId: undefined } as unknown as FakeHidDevice;
    expect(hidRegistry.registerDevice(d)).toMatchObject({ vendorId: -1, productId: -1 });
  });

  it("nothing permitted and no user gesture: no chooser, an empty list", async () => {
    hid.offered = [CABLE()];
    expect(await hidRegistry.devices(false, DEVICE_FILTERS)).toEqual([]);
    expect(hid.permitted).toEqual([]);
    expect(console.log).toHaveBeenCalledWith("error", expect.any(Error));
  });

  it("the chooser opens only when nothing is permitted, and its filters reach only the chooser", async () => {
    hid.userGesture = true;
    const bt = BLUETOOTH();
    hid.offered = [bt, CABLE()];
    const listed = await hidRegistry.devices(false, DEVICE_FILTERS);
    expect(listed.map((r) => r.productId)).toEqual([0x2255]);
    hid.permitted.push(bt); // permitted earlier by another path
    const again = await hidRegistry.devices(false, DEVICE_FILTERS);
    expect(again.map((r) => r.productId)).toEqual([0x2255, 0x2265]);
  });

  it("getDevices failing gives an empty list", async () => {
    hid.getDevicesFails = true;
    expect(await hidRegistry.getFilteredDevices()).toEqual([]);
  });

  it("requestDevice returns the chosen device with the lowest vendor id", async () => {
    hid.userGesture = true;
    const r = RECEIVER();
    const c = CABLE();
    hid.offered = [r, c];
    expect(await hidRegistry.requestDevice(DEVICE_FILTERS)).toBe(c);
  });
});

describe("connectDevice", () => {
  it("with cable and receiver permitted picks the cable", async () => {
    const receiver = RECEIVER();
    const cable = CABLE();
    hid.permitted = [receiver, cable];
    const protocol = await connectDevice(DEVICE_FILTERS);
    expect(protocol).toBeInstanceOf(MouseProtocol);
    expect(protocol!.api.address).toBe(cable._address);
    expect(cable.opened).toBe(true);
  });

  it("one device whose name differs is still connected", async () => {
    hid.permitted = [RECEIVER_2()];
    expect(await connectDevice(DEVICE_FILTERS, "Other Mouse")).toBeInstanceOf(MouseProtocol);
  });

  it("several devices and no name match: nothing", async () => {
    hid.permitted = [RECEIVER(), CABLE()];
    expect(await connectDevice(DEVICE_FILTERS, "Other Mouse")).toBeUndefined();
    expect((await connectDevice(DEVICE_FILTERS, "ZK VORSEL"))?.vendorId).toBe(0xa8a4);
  });

  it("nothing permitted outside a gesture: nothing", async () => {
    hid.offered = [CABLE()];
    expect(await connectDevice(DEVICE_FILTERS)).toBeUndefined();
  });

  it("the listing keeps equal vendor ids in their order", async () => {
    const bt = BLUETOOTH();
    const cable = CABLE();
    hid.permitted = [RECEIVER(), bt, cable];
    expect((await connectDevice(DEVICE_FILTERS))!.api.address).toBe(bt._address);
  });
});

describe("HidMonitor", () => {
  afterEach(() => {
    HidMonitor.stopMonitoring();
    HidMonitor._listeners = { connect: [], remove: [] };
  });

  it("fans connect and disconnect out while monitoring", () => {
    const seen: string[] = [];
    const onConnect = () => seen.push("connect");
    HidMonitor.on("connect", onConnect);
    HidMonitor.on("remove", () => seen.push("remove"));
    HidMonitor.startMonitoring();
    HidMonitor.startMonitoring();
    expect(hid.listenerCount("connect")).toBe(1);
    const d = CABLE();
    hid.fire("connect", d);
    hid.fire("disconnect", d);
    expect(seen).toEqual(["connect", "remove"]);
    HidMonitor.stopMonitoring();
    hid.fire("connect", d);
    expect(seen).toHaveLength(2);
    HidMonitor.startMonitoring();
    hid.fire("connect", d);
    expect(seen).toEqual(["connect", "remove", "connect"]);
    HidMonitor.on("connect", onConnect);
    HidMonitor.off("connect", onConnect);
    hid.fire("connect", d);
    expect(seen).toHaveLength(3);
  });

  it("passes the device to each listener in order", () => {
    const got: unknown[] = [];
    HidMonitor.on("remove", (d) => got.push(["a", d]));
    HidMonitor.on("remove", (d) => got.push(["b", d]));
    HidMonitor.startMonitoring();
    const d = CABLE();
    hid.fire("disconnect", d);
    expect(got).toEqual([["a", d], ["b", d]]);
  });
});
