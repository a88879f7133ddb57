// The simulator's socket as the desktop host's simulated backend speaks to it.
import { mkdtempSync, rmSync } from "node:fs";
import { connect, type Socket } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createSimulatedHid, type SimulatedHid } from "./index";
import { reportDescriptor, serveSimulatedHid, type SimSocketNode, type SimSocketServer } from "./socket";
import { interfacesOf } from "./devices";

type Message = Record<string, unknown>;

/** A framed JSON client: the host's side of the socket. */
class Host {
  private buffer = Buffer.alloc(0);
  private readonly queue: Message[] = [];
  private waiters: Array<() => void> = [];
  private seq = 0;
  constructor(readonly socket: Socket) {
    socket.on("data", (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      while (this.buffer.length >= 4 && this.buffer.length >= 4 + this.buffer.readUInt32BE(0)) {
        const n = this.buffer.readUInt32BE(0);
        this.queue.push(JSON.parse(this.buffer.subarray(4, 4 + n).toString("utf8")));
        this.buffer = this.buffer.subarray(4 + n);
      }
      const w = this.waiters;
      this.waiters = [];
      w.forEach((f) => f());
    });
  }
  static async connect(path: string): Promise<Host> {
    const socket = connect(path);
    await new Promise<void>((resolve, reject) => socket.once("connect", resolve).once("error", reject));
    return new Host(socket);
  }
  send(message: Message): void {
    const body = Buffer.from(JSON.stringify(message));
    const head = Buffer.alloc(4);
    head.writeUInt32BE(body.length);
    this.socket.write(Buffer.concat([head, body]));
  }
  /** The next message that satisfies `match`; earlier ones that do not are kept. */
  async next(match: (m: Message) => boolean): Promise<Message> {
    for (;;) {
      const i = this.queue.findIndex(match);
      if (i >= 0) return this.queue.splice(i, 1)[0];
      await new Promise<void>((resolve) => this.waiters.push(resolve));
    }
  }
  async call(message: Message): Promise<Message> {
    const seq = ++this.seq;
    this.send({ ...message, seq });
    return this.next((m) => m.type === "done" && m.seq === seq);
  }
  async welcome(): Promise<SimSocketNode[]> {
    this.send({ type: "hello", protocol: 1 });
    return (await this.next((m) => m.type === "welcome")).devices as SimSocketNode[];
  }
}

const b64 = (bytes: number[]) => Buffer.from(bytes).toString("base64");
const bytesOf = (m: Message) => Array.from(Buffer.from(String(m.bytes), "base64"));
const request = (head: number[], length: number) => [...head, ...new Array(length - head.length).fill(0)];

describe("simulator socket", () => {
  let dir: string;
  let sim: SimulatedHid;
  let server: SimSocketServer;
  let host: Host;

  beforeEach(async () => {
    dir = mkdtempSync(join(tmpdir(), "zkv-sim-socket-"));
    sim = createSimulatedHid({ plugged: ["cable", "keyboard"], latencyMs: 0 });
    server = await serveSimulatedHid(sim.bus, join(dir, "hid.sock"));
    host = await Host.connect(server.path);
  });

  afterEach(async () => {
    host.socket.destroy();
    await server.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it("lists every plugged interface with ids, serial number and report descriptor", async () => {
    const devices = await host.welcome();
    expect(devices.map((d) => d.key.split("#")[0])).toEqual(["cable/config", "cable/update", "keyboard/0"]);
    const [config, update] = devices;
    expect(config).toMatchObject({ vendorId: 0xa8a4, productId: 0x2255, productName: "ZK Vorsel Q5", serialNumber: "SIM-CABLE-0001" });
    expect(update.serialNumber).toBe(config.serialNumber);
    expect(Buffer.from(config.reportDescriptor, "base64").toString("hex")).toBe(
      // Usage page 0xFF01, usage 0x10, application; 64 input bytes; 64 output bytes.
      "0601ff0910a101" + "0601ff150026ff00750895400910" + "8102" + "0601ff150026ff00750895400910" + "9102" + "c0",
    );
    // The update collection numbers its reports: report id 11 before each report.
    expect(reportDescriptor(interfacesOf("cable")[1]).slice(0, 9)).toEqual([0x06, 0x06, 0xff, 0x09, 0x02, 0xa1, 0x01, 0x85, 0x0b]);
  });

  it("carries a request to the mouse and its reply back, as a hidraw node would", async () => {
    const [config, update] = await host.welcome();
    expect((await host.call({ type: "write", device: config.key, bytes: b64(request([0, 0x55, 0x03], 65)), sent: 64 })).error).toBe(
      "the device is not open",
    );
    expect(await host.call({ type: "open", device: config.key })).not.toHaveProperty("error");
    expect(await host.call({ type: "write", device: config.key, bytes: b64(request([0, 0x55, 0x03], 65)), sent: 64 })).not.toHaveProperty(
      "error",
    );
    const reply = bytesOf(await host.next((m) => m.type === "input" && m.device === config.key));
    expect(reply).toHaveLength(64); // no report id on this interface
    expect(reply.slice(0, 2)).toEqual([0xaa, 0x03]);

    // Unsolicited reports on the update interface come with their report id first.
    await host.call({ type: "open", device: update.key });
    sim.send.raw("cable/update", [0x5a, 0x01], 11);
    const raw = bytesOf(await host.next((m) => m.type === "input" && m.device === update.key));
    expect(raw).toHaveLength(64);
    expect(raw.slice(0, 3)).toEqual([11, 0x5a, 0x01]);
    expect(sim.violations).toEqual([]);
  });

  it("tells a watcher of each write as it arrives and each input report as it leaves, on the wall clock", async () => {
    const [config] = await host.welcome();
    await host.call({ type: "open", device: config.key });
    const seen: Array<[string, number]> = [];
    server.onTraffic = (event, at) => seen.push([event, at]);
    const before = performance.timeOrigin + performance.now();
    await host.call({ type: "write", device: config.key, bytes: b64(request([0, 0x55, 0x03], 65)), sent: 64 });
    await host.next((m) => m.type === "input");
    const after = performance.timeOrigin + performance.now();
    expect(seen.map(([event]) => event)).toEqual(["write", "input"]);
    const [[, wrote], [, replied]] = seen;
    expect(before).toBeLessThanOrEqual(wrote);
    expect(wrote).toBeLessThanOrEqual(replied);
    expect(replied).toBeLessThanOrEqual(after);
  });

  it("passes on what the page sent, and flags a host that does not pad the report", async () => {
    const [config] = await host.welcome();
    await host.call({ type: "open", device: config.key });
    // The version request must be 64 bytes; the page gave 63 and the host padded them:
    // the model still sees the page's 63, as it would behind the browser's WebHID.
    await host.call({ type: "write", device: config.key, bytes: b64(request([0, 0x55, 0x03], 65)), sent: 63 });
    expect(sim.violations.map((v) => v.kind)).toEqual(["length"]);
    sim.log.clear();

    // The same request written unpadded, as a host that forgot the padding would.
    await host.call({ type: "write", device: config.key, bytes: b64(request([0, 0x55, 0x03], 64)), sent: 63 });
    expect(sim.violations.map((v) => v.kind)).toContain("report");
  });

  // Opens that fail, as a hidraw node fails them: a plain failure, and one for
  // want of permission that the host tells apart by its code.
  it.each([
    ["failOpen", { error: "Failed to open the device." }],
    ["denyOpen", { error: "Permission denied.", code: "EACCES" }],
  ] as const)("answers an open that fails with %s", async (kind, answer) => {
    const [config] = await host.welcome();
    const fault = kind === "failOpen" ? sim.faults.failOpen({ physical: "cable" }) : sim.faults.denyOpen({ physical: "cable" });
    const refused = await host.call({ type: "open", device: config.key });
    expect(refused).toEqual({ type: "done", seq: refused.seq, ...answer });
    expect(sim.faults.hits(fault)).toBe(1);
    expect(await host.call({ type: "open", device: config.key })).not.toHaveProperty("error");
  });

  it("lets the test answer the host's chooser", async () => {
    await host.welcome();
    const offers = [
      { vendorId: 0xa8a4, productId: 0x2255, productName: "ZK Vorsel Q5", serialNumber: "SIM-CABLE-0001", physicalPath: "sim-cable" },
      { vendorId: 0xa8a5, productId: 0x2255, productName: "ZK Vorsel Q5 Receiver", serialNumber: "SIM-RECEIVER-0001", physicalPath: "sim-receiver" },
    ];
    expect((await host.call({ type: "choose", offers })).choice).toBeNull(); // cancels by default
    server.chooser = "first";
    expect((await host.call({ type: "choose", offers })).choice).toBe(0);
    expect((await host.call({ type: "choose", offers: [] })).choice).toBeNull();
    server.chooser = (list) => list.findIndex((o) => o.vendorId === 0xa8a5);
    expect((await host.call({ type: "choose", offers })).choice).toBe(1);
    server.chooser = () => 7; // not an offer: a cancel
    expect((await host.call({ type: "choose", offers })).choice).toBeNull();
  });

  it("tells the host of unplugging and plugging in, with new node keys", async () => {
    const before = await host.welcome();
    sim.unplug("cable");
    const removed = [await host.next((m) => m.type === "removed"), await host.next((m) => m.type === "removed")];
    expect(removed.map((m) => m.device)).toEqual([before[0].key, before[1].key]);
    expect((await host.call({ type: "open", device: before[0].key })).error).toBe("the device is no longer connected");

    sim.plug("cable");
    const added = (await host.next((m) => m.type === "added")).device as SimSocketNode;
    expect(added.key).not.toBe(before[0].key);
    expect(added.serialNumber).toBe(before[0].serialNumber);
  });
});
