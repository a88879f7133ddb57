// Small fixtures for the simulator's own tests (and any test that drives it by hand).
import { fromHex, padded } from "./bytes";
import type { SimulatedHid } from "./index";
import type { FakeHidDevice } from "./webhid";

/** The device object of one interface ("cable/config"), opened. */
export async function openInterface(sim: SimulatedHid, key = "cable/config"): Promise<FakeHidDevice> {
  const port = sim.bus.list().find((p) => p.spec.key === key);
  if (!port) throw new Error(`${key} is not plugged in`);
  const device = sim.hid.deviceFor(port);
  if (!device.opened) await device.open();
  return device;
}

/** Collects the data of every input report the device delivers. */
export function collectReports(device: FakeHidDevice): number[][] {
  const got: number[][] = [];
  device.addEventListener("inputreport", (e) => {
    const ev = e as unknown as { data: DataView };
    got.push(Array.from(new Uint8Array(ev.data.buffer, ev.data.byteOffset, ev.data.byteLength)));
  });
  return got;
}

/** A request of `length` data bytes from hex text or bytes, zeros after. */
export function req(bytes: string | number[], length = 64): Uint8Array<ArrayBuffer> {
  return new Uint8Array(padded(typeof bytes === "string" ? fromHex(bytes) : bytes, length));
}

/** Sends one request on report 0 and waits until the mouse is done; the reports it got back. */
export async function exchange(sim: SimulatedHid, device: FakeHidDevice, bytes: string | number[], length = 64): Promise<number[][]> {
  const got = collectReports(device);
  await device.sendReport(0, req(bytes, length));
  await sim.whenIdle();
  return got;
}
