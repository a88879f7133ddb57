import { readFileSync } from "node:fs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { collectReports, openInterface } from "./helpers";
import { createSimulatedHid, SimBus, type SimulatedHidOptions } from "./index";
import { FLASH_SIZE, loaderChecksum } from "./update";

const IMAGE_FILE = new URL("../../frontend/public/firmware/R731_A_3395_KOVAX_F904_260309_V2.2.5(1).bin", import.meta.url);

// Runs of a hundred exchanges and more, on a machine shared with other test runs.
vi.setConfig({ testTimeout: 60_000 });

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const le32 = (v: number) => [v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, (v >>> 24) & 0xff];
const le16 = (v: number) => [v & 0xff, (v >>> 8) & 0xff];
const request = (bytes: number[], length = 63) => {
  const out = new Uint8Array(length);
  out.set(bytes.slice(0, length));
  return out;
};

/** A host written from the protocol alone, talking to the update interface by hand. */
async function updateHost(options: SimulatedHidOptions = {}) {
  const sim = createSimulatedHid({ granted: ["cable"], latencyMs: 1, ...options });
  const device = await openInterface(sim, "cable/update");
  const got = collectReports(device);
  const reportId = options.updateMode === "generic" ? 0 : 11;
  const echoAt = options.updateMode === "generic" ? 0 : 1;
  const send = async (bytes: number[], length = 63) => {
    const before = got.length;
    await device.sendReport(reportId, request(bytes, length));
    await vi.advanceTimersByTimeAsync(5);
    return got.slice(before);
  };
  const run = async (image: Uint8Array, o: { packet?: number; checksum?: number; skipErase?: number } = {}) => {
    const P = o.packet ?? 54;
    const [base] = await send([0x01]);
    const addr = (base[echoAt + 3] | (base[echoAt + 4] << 8) | (base[echoAt + 5] << 16) | (base[echoAt + 6] << 24)) >>> 0;
    await send([0x02, 0x06, 0x00]);
    for (let k = 0; k * 4096 < image.length; k++) if (k !== o.skipErase) await send([0x03, 0x06, 0x00, ...le32(addr + 4096 * k)]);
    for (let i = 0; i * P < image.length; i++) {
      const chunk = Array.from(image.subarray(i * P, i * P + P));
      while (chunk.length < P) chunk.push(0);
      // Every exchange sends 63 data bytes: a longer packet loses its tail.
      await send([0x05, ...le16(P + 9), ...le32(addr + i * P), ...le16(P), ...chunk]);
    }
    const checksum = o.checksum ?? loaderChecksum(image, 256, image.length);
    return send([0x09, 0x08, 0x00, ...le32(image.length), ...le32(checksum)]);
  };
  return { sim, device, got, send, run, echoAt };
}

type Host = Awaited<ReturnType<typeof updateHost>>;

function testImage(length: number): Uint8Array {
  const b = new Uint8Array(length);
  for (let i = 0; i < length; i++) b[i] = (i * 31 + (i >> 8)) & 0xff;
  return b;
}

describe("the loader's checksum", () => {
  it.each([
    ["abc", 0x137d989b],
    ["123456789", 0x6a8517bd],
    ["", 0],
  ])("%j gives %i", (text, want) => {
    expect(loaderChecksum(Buffer.from(text), 0, text.length)).toBe(want);
  });

  it("of the packaged image, bytes 256 on", () => {
    const image = readFileSync(IMAGE_FILE);
    expect(loaderChecksum(image, 256, image.length)).toBe(0x927ea386);
  });
});

describe("a good run", () => {
  it("writes the image into erased flash, accepts the finish and restarts the mouse with the new version", async () => {
    const { sim, run, echoAt } = await updateHost();
    const image = testImage(5000);
    const finish = await run(image);
    expect(finish).toHaveLength(1);
    expect(finish[0].slice(0, echoAt + 4)).toEqual([...(echoAt ? [0] : []), 0x09, 0x08, 0x00, 0x01]);
    expect(sim.update.summary()).toMatchObject({
      run: "01 02 03×2 05×93 09",
      erasedSectors: 2,
      packetsWritten: 93,
      packetSize: 54,
      finish: { length: 5000, ok: true },
      restarts: 1,
      stoppedMidFlash: false,
    });
    expect(Buffer.from(sim.update.image(5000)!)).toEqual(Buffer.from(image));
    // The last packet's zero padding lands behind the image, in the erased sector.
    expect(Array.from(sim.update.image(5022)!.subarray(5000))).toEqual(new Array(22).fill(0));
    expect(sim.violations).toEqual([]);

    expect(sim.bus.isPlugged("cable")).toBe(true);
    await vi.advanceTimersByTimeAsync(20);
    expect(sim.bus.isPlugged("cable")).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    expect(sim.bus.isPlugged("cable")).toBe(true);
    expect(sim.mouse.versionText).toBe("2.2.5");
  });

  it.each([
    { name: "a slow mouse: listed until its restart, gone, then back", update: { restartMs: 15_000 }, leaves: true },
    { name: "a mouse that stays listed: the new firmware takes over in place", update: { restartMs: 50, staysListed: true }, leaves: false },
  ])("$name", async ({ update, leaves }) => {
    const { sim, run } = await updateHost({ update });
    await run(testImage(3000));
    await vi.advanceTimersByTimeAsync(14_990);
    expect(sim.bus.isPlugged("cable")).toBe(true);
    await vi.advanceTimersByTimeAsync(20);
    expect(sim.bus.isPlugged("cable")).toBe(!leaves);
    await vi.advanceTimersByTimeAsync(200);
    expect(sim.bus.isPlugged("cable")).toBe(true);
    expect(sim.mouse.versionText).toBe("2.2.5");
    expect(sim.update.summary()).toMatchObject({ restarts: 1, stoppedMidFlash: false });
  });

  it("the generic collection: report id 0, the echo first", async () => {
    const { sim, run, device } = await updateHost({ updateMode: "generic" });
    expect(device.collections.map((c) => [c.usagePage, c.usage])).toEqual([[0x01, 0x00]]);
    const finish = await run(testImage(300));
    expect(finish[0].slice(0, 4)).toEqual([0x09, 0x08, 0x00, 0x01]);
    expect(sim.update.summary()?.finish?.ok).toBe(true);
    expect(sim.violations).toEqual([]);
  });

  it("the composite interface carries a pointer collection (report 1) beside the update collection", async () => {
    const { sim, device, got } = await updateHost({ updateMode: "composite" });
    expect(device.collections.map((c) => [c.usagePage, c.usage, c.inputReports.map((r) => r.reportId)])).toEqual([
      [0x01, 0x02, [1]],
      [0xff06, 0x02, [11]],
    ]);
    const ids: number[] = [];
    device.addEventListener("inputreport", (e) => ids.push((e as unknown as { reportId: number }).reportId));
    sim.send.raw("cable/update", [0x00, 0x05, 0xfb, 0x00], 1);
    expect(ids).toEqual([1]);
    expect(got[0].slice(0, 4)).toEqual([0x00, 0x05, 0xfb, 0x00]);
  });
});

describe("what the loader checks", () => {
  const image = testImage(5000);
  it.each([
    { name: "a packet before any erase", run: (h: Host) => h.send([0x05, 63, 0, ...le32(0x10000), 54, 0]), kind: "sequence" },
    { name: "a sector left out", run: (h: Host) => h.run(image, { skipErase: 1 }), kind: "sequence" },
    { name: "a wrong checksum", run: (h: Host) => h.run(image, { checksum: 0x12345678 }), kind: "checksum" },
    { name: "55-byte packets cut to 63 data bytes", run: (h: Host) => h.run(image, { packet: 55 }), kind: "length" },
    { name: "an unknown command", run: (h: Host) => h.send([0x07]), kind: "unknown-command" },
    { name: "a short request", run: (h: Host) => h.send([0x01], 62), kind: "length" },
  ])("$name is a violation of kind $kind, and the mouse does not restart", async ({ run, kind }) => {
    const h = await updateHost();
    await run(h);
    expect(h.sim.violations.map((v) => v.kind)).toContain(kind);
    expect(h.sim.update.summary()?.restarts).toBe(0);
  });

  it("packets out of order, or of another size, are refused at the finish", async () => {
    const h = await updateHost();
    await h.send([0x01]);
    await h.send([0x03, 0x06, 0x00, ...le32(0x10000)]);
    await h.send([0x05, 63, 0, ...le32(0x10000), 54, 0, ...new Array(54).fill(1)]);
    await h.send([0x05, 63, 0, ...le32(0x10000 + 108), 54, 0, ...new Array(54).fill(1)]);
    await h.send([0x05, 50, 0, ...le32(0x10000 + 162), 41, 0, ...new Array(41).fill(1)]);
    expect(h.sim.violations.map((v) => [v.kind, v.message])).toEqual([
      ["address", "update write: packet 2 at 0x0001006C, expected 0x00010036"],
      ["length", "update write: payload of 41 bytes after packets of 54"],
      ["address", "update write: packet 3 at 0x000100A2, expected 0x0001006C"],
    ]);
  });
});

describe("a run that does not finish leaves the mouse in its loader", () => {
  it("an unplug in the middle of the writes: stopped at the last packet taken", async () => {
    const h = await updateHost();
    h.sim.faults.unplug({ role: "update", command: 0x05, nth: 40 });
    await expect(h.run(testImage(5000))).rejects.toThrow();
    expect(h.sim.update.summary()).toMatchObject({ stoppedMidFlash: true, stoppedAt: "packet 40 at 0x0001083A", packetsWritten: 40, finish: null });
  });

  it("a report damaged on its way: the finish is refused without blaming the host", async () => {
    const h = await updateHost();
    h.sim.faults.corrupt({ role: "update", command: 0x05, nth: 7 });
    const finish = await h.run(testImage(5000));
    expect(finish[0].slice(1, 5)).toEqual([0x09, 0x08, 0x00, 0x00]);
    expect(h.sim.update.summary()).toMatchObject({ stoppedMidFlash: true, restarts: 0, finish: { ok: false } });
    expect(h.sim.violations).toEqual([]);
    expect(h.sim.log.outputs(0x05)[6].note).toBe("fault corrupt");
  });

  it("a new run after a refused finish starts again from the base address and succeeds", async () => {
    const h = await updateHost();
    await h.run(testImage(5000), { checksum: 1 });
    h.sim.log.clear();
    await h.run(testImage(5000));
    expect(h.sim.update.summary()).toMatchObject({ stoppedMidFlash: false, restarts: 1, finish: { ok: true } });
    expect(h.sim.violations).toEqual([]);
  });
});

describe("carried across a page reload", () => {
  it("the flash and a restart under way survive a snapshot", async () => {
    const h = await updateHost();
    const image = testImage(4200);
    await h.run(image);
    await vi.advanceTimersByTimeAsync(20); // unplugged, not back yet
    const saved = JSON.parse(JSON.stringify(h.sim.bus.snapshot()));
    const bus = new SimBus({}, saved);
    expect(bus.isPlugged("cable")).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    expect(bus.isPlugged("cable")).toBe(true);
    expect(bus.mouse.versionText).toBe("2.2.5");
    const engine = bus.updateEngine as unknown as { image(n: number): Uint8Array };
    expect(Buffer.from(engine.image(4200))).toEqual(Buffer.from(image));
    expect(engine.image(FLASH_SIZE)).toHaveLength(FLASH_SIZE);
  });

  it("so does a restart still to begin", async () => {
    const h = await updateHost({ update: { restartMs: 5000 } });
    await h.run(testImage(3000));
    await vi.advanceTimersByTimeAsync(1000);
    const bus = new SimBus({}, JSON.parse(JSON.stringify(h.sim.bus.snapshot())));
    await vi.advanceTimersByTimeAsync(3990);
    expect(bus.isPlugged("cable")).toBe(true);
    expect(bus.mouse.versionText).not.toBe("2.2.5");
    await vi.advanceTimersByTimeAsync(20);
    expect(bus.isPlugged("cable")).toBe(false);
    await vi.advanceTimersByTimeAsync(200);
    expect(bus.isPlugged("cable")).toBe(true);
    expect(bus.mouse.versionText).toBe("2.2.5");
  });
});
