// The simulated devices on a local socket, for the desktop host's simulated HID
// backend (ZKV_HID_SIM_SOCKET=<path>). The host sees each plugged interface as a
// hidraw-like node: ids, name, serial number, physical path and a report
// descriptor made from the interface's collections; it writes what it would write
// to a hidraw node and gets what such a node delivers.
//
// Frames, both ways: a 4-byte big-endian length, then that many bytes of UTF-8
// JSON. Bytes travel as base64. Host to simulator:
//   {type:"hello", protocol:1}          -> {type:"welcome", protocol:1, devices:[Node...]}
//   {type:"open",  seq, device}         -> {type:"done", seq, error?, code?}
//        code "EACCES": the node is there but this user may not open it (a
//        missing udev rule; the denyOpen fault), as a hidraw node answers
//   {type:"close", device}                 (no answer)
//   {type:"write", seq, device, bytes, sent}
//        bytes: report id, then the data padded to the report's length;
//        sent:  how many data bytes the page itself gave   -> {type:"done", seq, error?}
//   {type:"choose", seq, offers:[{vendorId, productId, productName, serialNumber, physicalPath}]}
//        the permission chooser, when the host lets the test answer it
//        (ZKV_HID_CHOOSER=simulator)                       -> {type:"done", seq, choice: index | null}
// Simulator to host, whenever it happens:
//   {type:"added", device:Node}   {type:"removed", device:key}
//   {type:"input", device:key, bytes}   (report id first only when the interface numbers its reports)
// Node: {key, vendorId, productId, productName, serialNumber, physicalPath, reportDescriptor}.
//
// Run on its own (make demo):  tsx tests/sim/socket.ts --socket PATH [--plug cable|receiver|bluetooth]...
// It then takes lines on its standard input: "plug NAME", "unplug NAME", "violations"
// (prints the broken protocol rules as one JSON line, "violations: [...]"), "quit".
import { existsSync, unlinkSync } from "node:fs";
import { createServer, type Server, type Socket } from "node:net";
import { createInterface } from "node:readline";
import { pathToFileURL } from "node:url";
import { SimPortError, type SimBus, type SimHidPort } from "./bus";
import type { InterfaceSpec, PhysicalName, SimCollection } from "./devices";
import { createSimulatedHid, type SimulatedHid, type SimulatedHidOptions } from "./index";

export const SIM_SOCKET_PROTOCOL = 1;
const MAX_FRAME = 1 << 20;

/** An entry of the host's permission chooser: one physical device. */
export interface SimChooserOffer {
  vendorId: number;
  productId: number;
  productName: string;
  serialNumber: string;
  physicalPath: string;
}

/** How the test answers the host's chooser: the first offer, cancel, or a function giving an index or null. */
export type SimSocketChooser = "first" | "cancel" | ((offers: SimChooserOffer[]) => number | null);

export interface SimSocketNode {
  key: string;
  vendorId: number;
  productId: number;
  productName: string;
  serialNumber: string;
  physicalPath: string;
  reportDescriptor: string;
}

// ---- report descriptors ----

function item(prefix: number, value: number): number[] {
  // Short item with the smallest data size that holds the (unsigned) value.
  if (value <= 0xff) return [prefix | 1, value];
  if (value <= 0xffff) return [prefix | 2, value & 0xff, value >> 8];
  return [prefix | 3, value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff, (value >>> 24) & 0xff];
}

/** The report descriptor a device with these collections would hand the host. */
export function reportDescriptor(spec: InterfaceSpec): number[] {
  const out: number[] = [];
  const reports = (main: number, list: SimCollection["inputReports"]) => {
    for (const r of list) {
      if (spec.usesReportIds) out.push(...item(0x84, r.reportId));
      for (const it of r.items) {
        out.push(...item(0x04, it.usagePage), 0x15, 0x00, 0x26, 0xff, 0x00);
        out.push(...item(0x74, it.reportSize), ...item(0x94, it.reportCount));
        for (const u of it.usages) out.push(...item(0x08, u));
        out.push(main, 0x02);
      }
    }
  };
  const collection = (c: SimCollection) => {
    out.push(...item(0x04, c.usagePage), ...item(0x08, c.usage), 0xa1, c.type);
    reports(0x81, c.inputReports);
    reports(0x91, c.outputReports);
    reports(0xb1, c.featureReports);
    c.children.forEach(collection);
    out.push(0xc0);
  };
  (spec.collections ?? []).forEach(collection);
  return out;
}

function b64(bytes: number[] | Uint8Array): string {
  return Buffer.from(bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes)).toString("base64");
}

function nodeKey(port: SimHidPort): string {
  return `${port.spec.key}#${port.plugId}`;
}

function nodeOf(bus: SimBus, port: SimHidPort): SimSocketNode {
  const s = port.spec;
  // A device with a serial number keeps its grant across unplug and plug; one
  // without is told apart by where it is plugged, which changes each time here.
  const keepsGrant = bus.options.grantsSurviveUnplug !== false;
  return {
    key: nodeKey(port),
    vendorId: s.vendorId,
    productId: s.productId,
    productName: s.productName,
    serialNumber: keepsGrant ? `SIM-${s.physical.toUpperCase()}-0001` : "",
    physicalPath: keepsGrant ? `sim-${s.physical}` : `sim-${s.physical}-${port.plugId}`,
    reportDescriptor: b64(reportDescriptor(s)),
  };
}

/** The length, report id included, of what the host must write for this report id; null if there is none. */
function wireLength(spec: InterfaceSpec, reportId: number): number | null {
  const ok = spec.usesReportIds ? spec.outputReportIds.includes(reportId) : reportId === 0;
  return ok ? 1 + spec.outputSize : null;
}

// ---- one host connection ----

class HostConnection {
  private buffer = Buffer.alloc(0);
  private greeted = false;
  private readonly opened = new Map<string, () => void>();
  private readonly unsubscribe: Array<() => void> = [];

  constructor(
    private readonly bus: SimBus,
    private readonly socket: Socket,
    private readonly chooser: () => SimSocketChooser,
    private readonly traffic: (event: "write" | "input") => void = () => {},
  ) {
    socket.on("data", (chunk) => this.receive(chunk));
    socket.on("close", () => this.dispose());
    socket.on("error", () => this.dispose());
    this.unsubscribe.push(
      bus.onPlug((port) => this.greeted && this.send({ type: "added", device: nodeOf(bus, port) })),
      bus.onUnplug((port) => {
        this.forget(nodeKey(port));
        if (this.greeted) this.send({ type: "removed", device: nodeKey(port) });
      }),
    );
  }

  private send(message: object): void {
    if (this.socket.destroyed) return;
    const body = Buffer.from(JSON.stringify(message), "utf8");
    const head = Buffer.alloc(4);
    head.writeUInt32BE(body.length);
    this.socket.write(Buffer.concat([head, body]));
  }

  private receive(chunk: Buffer): void {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    while (this.buffer.length >= 4) {
      const length = this.buffer.readUInt32BE(0);
      if (length > MAX_FRAME) {
        this.socket.destroy();
        return;
      }
      if (this.buffer.length < 4 + length) return;
      const body = this.buffer.subarray(4, 4 + length).toString("utf8");
      this.buffer = this.buffer.subarray(4 + length);
      let message: Record<string, unknown>;
      try {
        message = JSON.parse(body);
      } catch {
        this.socket.destroy();
        return;
      }
      this.handle(message);
    }
  }

  private port(key: unknown): SimHidPort | undefined {
    return this.bus.list().find((p) => nodeKey(p) === key);
  }

  private handle(m: Record<string, unknown>): void {
    const seq = m.seq;
    const done = (error?: string) => this.send(error === undefined ? { type: "done", seq } : { type: "done", seq, error });
    switch (m.type) {
      case "hello":
        this.greeted = true;
        this.send({ type: "welcome", protocol: SIM_SOCKET_PROTOCOL, devices: this.bus.list().map((p) => nodeOf(this.bus, p)) });
        return;
      case "open": {
        const port = this.port(m.device);
        if (!port) return done("the device is no longer connected");
        if (this.opened.has(nodeKey(port))) return done();
        port.open().then(
          () => {
            const key = nodeKey(port);
            if (!this.opened.has(key)) {
              this.opened.set(
                key,
                port.onInput((reportId, data) => {
                  const bytes = port.spec.usesReportIds ? [reportId, ...data] : Array.from(data);
                  this.send({ type: "input", device: key, bytes: b64(bytes) });
                  this.traffic("input");
                }),
              );
            }
            done();
          },
          (e: Error) =>
            e instanceof SimPortError && e.code === "permission-denied"
              ? this.send({ type: "done", seq, error: e.message, code: "EACCES" })
              : done(e.message),
        );
        return;
      }
      case "choose": {
        const offers = Array.isArray(m.offers) ? (m.offers as SimChooserOffer[]) : [];
        const c = this.chooser();
        const pick = c === "first" ? (offers.length ? 0 : null) : c === "cancel" ? null : c(offers);
        const choice = typeof pick === "number" && pick >= 0 && pick < offers.length ? pick : null;
        this.send({ type: "done", seq, choice });
        return;
      }
      case "close": {
        const port = this.port(m.device);
        if (port) {
          this.forget(nodeKey(port));
          void port.close();
        }
        return;
      }
      case "write": {
        this.traffic("write");
        const port = this.port(m.device);
        if (!port) return done("the device is no longer connected");
        if (!this.opened.has(nodeKey(port))) return done("the device is not open");
        const bytes = Buffer.from(String(m.bytes ?? ""), "base64");
        const sent = typeof m.sent === "number" ? m.sent : bytes.length - 1;
        const reportId = bytes[0] ?? 0;
        const want = wireLength(port.spec, reportId);
        // What reaches a real device is the whole report: a host that does not pad
        // (or pads wrongly) sends what the mouse would never get on its own platform.
        if (want !== null && bytes.length !== want) {
          this.bus.noteViolation(port, "report", `host wrote ${bytes.length} bytes for report ${reportId} on ${port.spec.key}; the report takes ${want}`);
        } else if (bytes.subarray(1 + sent).some((b) => b !== 0)) {
          this.bus.noteViolation(port, "report", `host padded report ${reportId} on ${port.spec.key} with bytes other than zero`);
        }
        // The model checks what the page sent, as it does behind the browser's WebHID.
        port.write(reportId, new Uint8Array(bytes.subarray(1, 1 + Math.max(0, Math.min(sent, bytes.length - 1))))).then(
          () => done(),
          (e: Error) => done(e.message),
        );
        return;
      }
      default:
        return;
    }
  }

  private forget(key: string): void {
    const off = this.opened.get(key);
    if (off) off();
    this.opened.delete(key);
  }

  dispose(): void {
    for (const key of [...this.opened.keys()]) {
      this.forget(key);
      void this.port(key)?.close();
    }
    this.unsubscribe.forEach((u) => u());
    this.unsubscribe.length = 0;
  }
}

// ---- the server ----

export interface SimSocketServer {
  readonly path: string;
  /** The answer to the host's chooser (default "cancel": nothing is granted unless a test says so). */
  chooser: SimSocketChooser;
  /**
   * When set, told of each write from the host as it arrives and of each input report as it
   * leaves, with the wall clock's time in ms (`performance.timeOrigin + performance.now()`), which
   * a page on the same machine reads too: where the benchmarks' time goes.
   */
  onTraffic?: (event: "write" | "input", at: number) => void;
  close(): Promise<void>;
}

const wallClockMs = () => performance.timeOrigin + performance.now();

/** Serves the bus's devices on a Unix socket at `path` (replacing a stale socket file). */
export function serveSimulatedHid(bus: SimBus, path: string): Promise<SimSocketServer> {
  if (existsSync(path)) unlinkSync(path);
  const connections = new Set<Socket>();
  let handle: SimSocketServer | undefined;
  const server: Server = createServer((socket) => {
    connections.add(socket);
    socket.on("close", () => connections.delete(socket));
    new HostConnection(bus, socket, () => handle?.chooser ?? "cancel", (event) => handle?.onTraffic?.(event, wallClockMs()));
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(path, () => {
      server.off("error", reject);
      handle = {
        path,
        chooser: "cancel",
        close: () =>
          new Promise<void>((done) => {
            connections.forEach((s) => s.destroy());
            server.close(() => done());
          }),
      };
      resolve(handle);
    });
  });
}

// ---- command line ----

async function main(argv: string[]): Promise<void> {
  let socketPath = "";
  const plugged: PhysicalName[] = [];
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === "--socket") socketPath = argv[++i] ?? "";
    else if (argv[i] === "--plug") plugged.push(argv[++i] as PhysicalName);
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!socketPath) throw new Error("usage: socket.ts --socket PATH [--plug cable|receiver|bluetooth]...");
  const options: SimulatedHidOptions = { plugged: plugged.length ? plugged : ["cable"] };
  const sim: SimulatedHid = createSimulatedHid(options);
  const server = await serveSimulatedHid(sim.bus, socketPath);
  console.log(`simulated mouse (${options.plugged!.join(", ")}) on ${server.path}`);
  const stop = () => {
    for (const v of sim.violations) console.log(`violation: ${v.device} ${v.kind}: ${v.message}`);
    void server.close().then(() => process.exit(0));
  };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
  createInterface({ input: process.stdin }).on("line", (line) => {
    const [command, name] = line.trim().split(/\s+/);
    if (command === "plug" || command === "unplug") {
      const changed = command === "plug" ? sim.plug(name as PhysicalName) : sim.unplug(name as PhysicalName);
      console.log(`${command} ${name}: ${changed ? "done" : "nothing to do"}`);
    } else if (command === "violations") {
      console.log(`violations: ${JSON.stringify(sim.violations)}`);
    } else if (command === "quit") {
      stop();
    } else if (command) {
      console.log(`unknown command "${command}" (plug NAME, unplug NAME, violations, quit)`);
    }
  });
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  main(process.argv.slice(2)).catch((e) => {
    console.error(String(e instanceof Error ? e.message : e));
    process.exit(2);
  });
}
