// The bus between a host and the simulated devices: which devices are plugged in,
// which the host may use, the ports through which it opens them, writes output
// reports and receives input reports, the reply latency, the armed faults, the log
// and the list of protocol violations.
//
// Nothing here knows WebHID: `SimHidPort` is the transport-neutral device interface.
// The fake navigator.hid (webhid.ts) is one adapter over it; a socket adapter for the
// desktop host's HID bridge can be another.
import { interfacesOf, type DeviceTableOptions, type InterfaceSpec, type PhysicalName } from "./devices";
import { FaultList, type ArmedFault, type FaultSpec } from "./faults";
import {
  SimulatedMouse,
  batteryReport,
  matchReport,
  mouseStatusReport,
  reachesMouse,
  statuReport,
  versionReport,
  type FormName,
  type MouseInit,
  type MouseState,
  type Problem,
  type ViolationKind,
} from "./mouse";
import { CONFIG_REPORT_SIZE, REQUEST_MARK } from "./protocol";
import { FlashUpdateEngine, type FlashOptions, type UpdateEngine, type UpdateRestart } from "./update";

export interface SimLogEntry {
  seq: number;
  /** Milliseconds since the epoch (Date.now, so fake timers apply). */
  time: number;
  /** "out": host to device (output report); "in": device to host (input report). */
  dir: "out" | "in";
  device: string;
  physical: PhysicalName;
  vendorId: number;
  productId: number;
  reportId: number;
  /** Data bytes, without the report id. */
  length: number;
  bytes: number[];
  /** Command byte: byte 1 of a configuration report; byte 0 of an update request. */
  command: number | null;
  /** What became of it: "reply", "unsolicited", "rejected: ...", "no reply: ...", "fault: ...". */
  note?: string;
}

export interface SimViolation {
  /** The log entry of the report that broke the rule. */
  seq: number;
  time: number;
  device: string;
  command: number | null;
  kind: ViolationKind;
  message: string;
}

export type PortErrorCode = "open-failed" | "permission-denied" | "not-open" | "disconnected" | "write-failed" | "bad-report-id" | "too-long";

export class SimPortError extends Error {
  constructor(
    readonly code: PortErrorCode,
    message: string,
  ) {
    super(message);
    this.name = "SimPortError";
  }
}

export type InputListener = (reportId: number, data: Uint8Array) => void;

/** One plugged-in HID interface, from plug to unplug. A new plug gives a new port. */
export interface SimHidPort {
  readonly spec: InterfaceSpec;
  /** Counts plugs of the whole bus; tells two connections of one interface apart. */
  readonly plugId: number;
  readonly plugged: boolean;
  readonly opened: boolean;
  /** An open is under way. */
  readonly opening: boolean;
  open(): Promise<void>;
  close(): Promise<void>;
  /** One output report; `data` without the report id. */
  write(reportId: number, data: Uint8Array): Promise<void>;
  /** Input reports while the port is open; returns the unsubscribe function. */
  onInput(listener: InputListener): () => void;
}

export interface BusOptions extends DeviceTableOptions {
  mouse?: MouseInit;
  /** Physical devices plugged in at the start, in this order (default ["cable"]). */
  plugged?: PhysicalName[];
  /** Physical devices the host may already use (default none). */
  granted?: PhysicalName[];
  /** Reply latency in ms, for every link or per form (default 1). */
  latencyMs?: number | Partial<Record<FormName, number>>;
  /** Grants stay across unplug and plug (default true), as for a device with a serial number. */
  grantsSurviveUnplug?: boolean;
  /** Keep at most this many log entries (oldest dropped; default no limit). */
  logLimit?: number;
  /** The update collection's behaviour (default: the flash model, with `update` as its options). */
  updateEngine?: UpdateEngine;
  update?: FlashOptions;
}

/** The JSON form of a bus, for carrying it across a page reload. */
export interface BusSnapshot {
  options: Omit<BusOptions, "updateEngine" | "mouse">;
  mouse: MouseState;
  plugged: PhysicalName[];
  granted: string[];
  bluetoothHeldOff: boolean;
  faults: ReturnType<FaultList["toJSON"]>;
  log: SimLogEntry[];
  violations: SimViolation[];
  seq: number;
  plugCounter: number;
  update?: unknown;
  /** A restart under way: the device is plugged in again at `plugAt` (epoch ms). */
  restart?: { physical: PhysicalName; plugAt: number } | null;
  /** A restart still to begin (a slow mouse): at `at` (epoch ms), as `plan` says. */
  restartDue?: { physical: PhysicalName; at: number; plan: UpdateRestart } | null;
}

interface Timer {
  cancel(): void;
}

/**
 * Runs `fn` after `ms`. Nothing due later than now runs in the same turn of the event
 * loop where there is one to run it in (Node): a reply without latency leaves with the
 * write's answer, as from a device that answers at once, instead of waiting for a timer
 * that a loaded machine may fire late.
 */
function startTimer(ms: number, fn: () => void): Timer {
  if (ms <= 0 && typeof setImmediate === "function") {
    const handle = setImmediate(fn);
    return { cancel: () => clearImmediate(handle) };
  }
  const handle = setTimeout(fn, Math.max(0, ms));
  return { cancel: () => clearTimeout(handle) };
}

class BusPort implements SimHidPort {
  plugged = true;
  opened = false;
  opening = false;
  readonly listeners = new Set<InputListener>();
  readonly timers = new Set<Timer>();
  /** Replies due at the normal latency (not delayed by a fault). */
  repliesDue = 0;

  constructor(
    private readonly bus: SimBus,
    readonly spec: InterfaceSpec,
    readonly plugId: number,
  ) {}

  open(): Promise<void> {
    return this.bus.openPort(this);
  }
  close(): Promise<void> {
    this.opened = false;
    return Promise.resolve();
  }
  write(reportId: number, data: Uint8Array): Promise<void> {
    return this.bus.writePort(this, reportId, data);
  }
  onInput(listener: InputListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

function formOf(physical: PhysicalName): FormName | null {
  return physical === "cable" || physical === "receiver" || physical === "bluetooth" ? physical : null;
}

export class SimBus {
  readonly mouse: SimulatedMouse;
  readonly faults: FaultList;
  log: SimLogEntry[] = [];
  violations: SimViolation[] = [];
  readonly options: BusOptions;
  updateEngine: UpdateEngine;

  private readonly ports = new Map<string, BusPort>();
  private order: PhysicalName[] = [];
  private readonly granted = new Set<string>();
  private bluetoothHeldOff = false;
  private seq = 0;
  private plugCounter = 0;
  private readonly plugListeners = new Set<(port: SimHidPort) => void>();
  private readonly unplugListeners = new Set<(port: SimHidPort) => void>();
  private readonly changeListeners = new Set<() => void>();
  private readonly timers = new Set<Timer>();
  private idleWaiters: Array<() => void> = [];
  private restarting: { physical: PhysicalName; plugAt: number } | null = null;
  private restartDue: { physical: PhysicalName; at: number; plan: UpdateRestart } | null = null;

  constructor(options: BusOptions = {}, saved?: BusSnapshot) {
    this.options = saved ? { ...saved.options, updateEngine: options.updateEngine } : options;
    this.updateEngine = options.updateEngine ?? new FlashUpdateEngine(this.options.update);
    this.mouse = new SimulatedMouse(saved ? saved.mouse : (options.mouse ?? {}));
    this.faults = new FaultList(saved?.faults);
    if (saved) {
      this.log = saved.log;
      this.violations = saved.violations;
      this.seq = saved.seq;
      this.plugCounter = saved.plugCounter;
      this.bluetoothHeldOff = saved.bluetoothHeldOff;
      saved.granted.forEach((k) => this.granted.add(k));
      if (saved.update !== undefined) this.updateEngine.restore?.(saved.update);
      // A reload drops the host's connections: an unfinished upload is abandoned.
      this.mouse.connectionLost();
      for (const p of saved.plugged) this.plug(p);
      if (saved.restart) this.plugAgainAt(saved.restart.physical, saved.restart.plugAt);
      if (saved.restartDue) this.restartAt(saved.restartDue.physical, saved.restartDue.at, saved.restartDue.plan);
    } else {
      for (const p of options.granted ?? []) this.grant(p);
      for (const p of options.plugged ?? ["cable"]) this.plug(p);
    }
  }

  snapshot(): BusSnapshot {
    const { updateEngine: _u, mouse: _m, ...options } = this.options;
    return {
      options,
      mouse: this.mouse.state,
      plugged: this.order.slice(),
      granted: [...this.granted],
      bluetoothHeldOff: this.bluetoothHeldOff,
      faults: this.faults.toJSON(),
      log: this.log,
      violations: this.violations,
      seq: this.seq,
      plugCounter: this.plugCounter,
      update: this.updateEngine.snapshot?.(),
      restart: this.restarting,
      restartDue: this.restartDue,
    };
  }

  // ---- devices, plugging, permission ----

  /** Plugged ports, in plug order, each physical device's interfaces in their order. */
  list(): SimHidPort[] {
    const out: SimHidPort[] = [];
    for (const p of this.order) for (const port of this.ports.values()) if (port.spec.physical === p) out.push(port);
    return out;
  }

  isPlugged(physical: PhysicalName): boolean {
    return this.order.includes(physical);
  }

  pluggedDevices(): PhysicalName[] {
    return this.order.slice();
  }

  /** Plugs a physical device in; false if it already is. */
  plug(physical: PhysicalName): boolean {
    if (this.order.includes(physical)) return false;
    if (physical === "bluetooth" && !this.mouse.state.powered) {
      // A switched-off mouse has no Bluetooth link; it comes up when the mouse is switched on.
      this.bluetoothHeldOff = true;
      this.changed();
      return false;
    }
    this.order.push(physical);
    const plugId = ++this.plugCounter;
    const added: BusPort[] = [];
    for (const spec of interfacesOf(physical, this.options)) {
      const port = new BusPort(this, spec, plugId);
      this.ports.set(spec.key, port);
      added.push(port);
    }
    this.changed();
    for (const port of added) for (const l of this.plugListeners) l(port);
    return true;
  }

  /** Unplugs a physical device; false if it was not plugged. */
  unplug(physical: PhysicalName): boolean {
    if (!this.order.includes(physical)) return false;
    this.order = this.order.filter((p) => p !== physical);
    const removed: BusPort[] = [];
    for (const [key, port] of [...this.ports]) {
      if (port.spec.physical !== physical) continue;
      this.ports.delete(key);
      port.plugged = false;
      port.opened = false;
      for (const t of port.timers) {
        t.cancel();
        this.timers.delete(t);
      }
      port.timers.clear();
      port.repliesDue = 0;
      removed.push(port);
    }
    if (formOf(physical)) this.mouse.connectionLost();
    for (const port of removed) for (const l of this.unplugListeners) l(port);
    if (this.options.grantsSurviveUnplug === false) for (const port of removed) this.granted.delete(port.spec.key);
    this.changed();
    this.checkIdle();
    return true;
  }

  /** Grants a whole physical device ("cable") or one interface ("cable/update"). */
  grant(target: PhysicalName | string): void {
    for (const key of this.keysOf(target)) this.granted.add(key);
    this.changed();
  }

  revoke(target: PhysicalName | string): void {
    for (const key of this.keysOf(target)) this.granted.delete(key);
    this.changed();
  }

  isGranted(key: string): boolean {
    return this.granted.has(key);
  }

  grantedKeys(): string[] {
    return [...this.granted];
  }

  private keysOf(target: string): string[] {
    if (target.includes("/")) return [target];
    return interfacesOf(target as PhysicalName, this.options).map((s) => s.key);
  }

  onPlug(listener: (port: SimHidPort) => void): () => void {
    this.plugListeners.add(listener);
    return () => this.plugListeners.delete(listener);
  }

  onUnplug(listener: (port: SimHidPort) => void): () => void {
    this.unplugListeners.add(listener);
    return () => this.unplugListeners.delete(listener);
  }

  /** Called after every change of state (for persisting it). */
  onChange(listener: () => void): () => void {
    this.changeListeners.add(listener);
    return () => this.changeListeners.delete(listener);
  }

  private changed(): void {
    for (const l of this.changeListeners) l();
  }

  setLatency(latency: number | Partial<Record<FormName, number>>): void {
    this.options.latencyMs = latency;
    this.changed();
  }

  latencyOf(physical: PhysicalName): number {
    const l = this.options.latencyMs ?? 1;
    if (typeof l === "number") return l;
    const form = formOf(physical);
    return (form && l[form]) ?? 1;
  }

  // ---- faults ----

  addFault(spec: FaultSpec): number {
    const id = this.faults.add(spec);
    this.changed();
    return id;
  }

  removeFault(id: number): void {
    this.faults.remove(id);
    this.changed();
  }

  clearFaults(): void {
    this.faults.clear();
    this.changed();
  }

  // ---- log ----

  outputs(): SimLogEntry[] {
    return this.log.filter((e) => e.dir === "out");
  }

  inputs(): SimLogEntry[] {
    return this.log.filter((e) => e.dir === "in");
  }

  clearLog(): void {
    this.log = [];
    this.violations = [];
    this.changed();
  }

  private record(entry: Omit<SimLogEntry, "seq" | "time">): SimLogEntry {
    const e: SimLogEntry = { seq: ++this.seq, time: Date.now(), ...entry };
    this.log.push(e);
    const limit = this.options.logLimit;
    if (limit && this.log.length > limit) this.log.splice(0, this.log.length - limit);
    return e;
  }

  /** Records a rule broken outside a report exchange (a feature report asked for, say). */
  noteViolation(port: SimHidPort, kind: ViolationKind, message: string): void {
    this.violations.push({ seq: this.seq, time: Date.now(), device: port.spec.key, command: null, kind, message });
    this.changed();
  }

  private violate(entry: SimLogEntry, problems: Problem[]): void {
    for (const p of problems) {
      this.violations.push({ seq: entry.seq, time: entry.time, device: entry.device, command: entry.command, kind: p.kind, message: p.message });
    }
  }

  // ---- the mouse acting on its own ----

  /** Sends a report from the mouse on every plugged configuration interface that reaches it (or on the forms given). */
  sendFromMouse(report: number[], forms?: FormName[]): void {
    for (const port of this.ports.values()) {
      const form = formOf(port.spec.physical);
      if (!form || port.spec.role !== "config") continue;
      if (forms ? !forms.includes(form) : !reachesMouse(this.mouse.state, form)) continue;
      this.emit(port, 0, report, "unsolicited");
    }
    this.changed();
  }

  /** Sends raw bytes as an input report on one plugged interface ("cable" means its configuration interface). */
  sendOn(target: PhysicalName | string, report: number[], reportId = 0): boolean {
    const key = target.includes("/") ? target : `${target}/config`;
    const port = this.ports.get(key) ?? [...this.ports.values()].find((p) => p.spec.physical === target);
    if (!port) return false;
    this.emit(port, reportId, report, "unsolicited");
    this.changed();
    return true;
  }

  setBattery(level: number, charging?: boolean): void {
    this.sendFromMouse(this.mouse.setBattery(level, charging));
  }

  pressDpiButton(): void {
    this.sendFromMouse(this.mouse.pressDpiButton());
  }

  setDpiStage(index: number): void {
    this.sendFromMouse(this.mouse.setDpiStage(index));
  }

  setReportRate(index: number): void {
    this.sendFromMouse(this.mouse.setReportRate(index));
  }

  sendStatu(): void {
    this.sendFromMouse(statuReport(this.mouse.state));
  }

  sendBattery(): void {
    this.sendFromMouse(batteryReport(this.mouse.state));
  }

  sendVersion(): void {
    this.sendFromMouse(versionReport(this.mouse.state));
  }

  /** The receiver's report of the mouse's online byte. */
  sendMouseStatus(): void {
    this.sendFromMouse(mouseStatusReport(this.mouse.state, "receiver"), ["receiver"]);
  }

  /** The receiver's pairing report. */
  sendMatch(): void {
    this.sendFromMouse(matchReport(), ["receiver"]);
  }

  /**
   * Switches the mouse on or off. Off: the receiver reports it offline and answers only for
   * itself, the Bluetooth link goes away; the cable keeps working. On: the reverse.
   */
  setPowered(on: boolean): void {
    if (this.mouse.state.powered === on) return;
    this.mouse.state.powered = on;
    if (!on && this.isPlugged("bluetooth")) {
      this.unplug("bluetooth");
      this.bluetoothHeldOff = true;
    }
    if (on && this.bluetoothHeldOff) {
      this.bluetoothHeldOff = false;
      this.plug("bluetooth");
    }
    this.sendFromMouse(mouseStatusReport(this.mouse.state, "receiver"), ["receiver"]);
  }

  // ---- timing ----

  private later(port: BusPort, ms: number, fn: () => void): void {
    const t = startTimer(ms, () => {
      this.timers.delete(t);
      port.timers.delete(t);
      fn();
      this.checkIdle();
    });
    this.timers.add(t);
    port.timers.add(t);
  }

  /** A timer of the bus itself, not tied to a port (it outlives an unplug). */
  private after(ms: number, fn: () => void): void {
    const t = startTimer(ms, () => {
      this.timers.delete(t);
      fn();
      this.checkIdle();
    });
    this.timers.add(t);
  }

  /** The mouse restarts into new firmware: its interfaces go away and come back with the new version. */
  private restart(physical: PhysicalName, plan: UpdateRestart): void {
    this.restartAt(physical, Date.now() + plan.afterMs, plan);
  }

  private restartAt(physical: PhysicalName, at: number, plan: UpdateRestart): void {
    this.restartDue = { physical, at, plan };
    this.after(at - Date.now(), () => {
      this.restartDue = null;
      if (plan.staysListed) {
        this.mouse.setFirmwareVersion(plan.version);
        this.changed();
        return;
      }
      this.unplug(physical);
      this.mouse.setFirmwareVersion(plan.version);
      this.plugAgainAt(physical, Date.now() + plan.downMs);
    });
  }

  private plugAgainAt(physical: PhysicalName, plugAt: number): void {
    this.restarting = { physical, plugAt };
    this.changed();
    this.after(plugAt - Date.now(), () => {
      this.restarting = null;
      this.plug(physical);
    });
  }

  /** Resolves once no reply, late reply, scheduled unplug or restart is pending. */
  whenIdle(): Promise<void> {
    if (this.timers.size === 0) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  private checkIdle(): void {
    if (this.timers.size > 0) return;
    const waiters = this.idleWaiters;
    this.idleWaiters = [];
    waiters.forEach((w) => w());
  }

  // ---- port operations ----

  openPort(port: BusPort): Promise<void> {
    if (!port.plugged) return Promise.reject(new SimPortError("disconnected", "The device was disconnected."));
    const target = { physical: port.spec.physical, role: port.spec.role, command: null };
    const fail = this.faults.take(target, ["failOpen", "denyOpen"]);
    const hang = this.faults.take(target, ["hangOpen"]);
    this.changed();
    port.opening = true;
    // A hung open leaves the device "opening" for good, as a stuck driver would.
    if (fail.length === 0 && hang.length > 0) return new Promise<void>(() => undefined);
    return Promise.resolve().then(() => {
      port.opening = false;
      if (fail.some((f) => f.spec.kind === "denyOpen")) throw new SimPortError("permission-denied", "Permission denied.");
      if (fail.length > 0) throw new SimPortError("open-failed", "Failed to open the device.");
      if (!port.plugged) throw new SimPortError("disconnected", "The device was disconnected.");
      port.opened = true;
    });
  }

  private emit(port: BusPort, reportId: number, bytes: number[], note: string): void {
    if (!port.plugged) return;
    const data = bytes.slice(0, port.spec.inputSize);
    while (data.length < port.spec.inputSize) data.push(0);
    this.record({
      dir: "in",
      device: port.spec.key,
      physical: port.spec.physical,
      vendorId: port.spec.vendorId,
      productId: port.spec.productId,
      reportId,
      length: data.length,
      bytes: data,
      command: port.spec.role === "config" ? data[1] : (data[0] ?? null),
      note: port.opened ? note : `${note}; dropped: device not open`,
    });
    if (!port.opened) return;
    for (const l of [...port.listeners]) l(reportId, Uint8Array.from(data));
  }

  writePort(port: BusPort, reportId: number, data: Uint8Array): Promise<void> {
    const spec = port.spec;
    const bytes = Array.from(data);
    const command = spec.role === "config" ? (bytes[0] === REQUEST_MARK ? (bytes[1] ?? null) : null) : spec.role === "update" ? (bytes[0] ?? null) : null;
    const base = {
      dir: "out" as const,
      device: spec.key,
      physical: spec.physical,
      vendorId: spec.vendorId,
      productId: spec.productId,
      reportId,
      length: bytes.length,
      bytes,
      command,
    };
    const fail = (code: PortErrorCode, message: string, note: string, problems: Problem[] = []) => {
      const entry = this.record({ ...base, note: `rejected: ${note}` });
      this.violate(entry, problems);
      this.changed();
      return Promise.reject(new SimPortError(code, message));
    };
    if (!port.plugged) return fail("disconnected", "The device was disconnected.", "device unplugged");
    if (!port.opened) return fail("not-open", "The device must be opened first.", "device not open");
    const idOk = spec.usesReportIds ? spec.outputReportIds.includes(reportId) : reportId === 0;
    if (!idOk) {
      return fail("bad-report-id", "Failed to write the report.", `no output report ${reportId}`, [
        { kind: "report", message: `output report id ${reportId} on ${spec.key}, which takes ${spec.usesReportIds ? spec.outputReportIds.join(", ") : "only 0"}` },
      ]);
    }
    if (bytes.length > spec.outputSize) {
      return fail("too-long", "Failed to write the report.", `${bytes.length} bytes, the report holds ${spec.outputSize}`, [
        { kind: "report", message: `${bytes.length} data bytes on ${spec.key}, whose output report holds ${spec.outputSize}` },
      ]);
    }
    const target = { physical: spec.physical, role: spec.role, command };
    if (this.faults.take(target, ["rejectWrite"]).length > 0) {
      return fail("write-failed", "Failed to write the report.", "fault rejectWrite");
    }
    if (this.faults.take(target, ["hangWrite"]).length > 0) {
      this.record({ ...base, note: "held: fault hangWrite" });
      this.changed();
      return new Promise<void>(() => undefined);
    }
    // The log keeps what the host wrote; the device gets it damaged.
    const corrupt = this.faults.take(target, ["corrupt"]);
    for (const f of corrupt) {
      if (f.spec.kind !== "corrupt" || data.length === 0) continue;
      const at = Math.min(data.length - 1, Math.max(0, f.spec.at ?? data.length - 1));
      data = Uint8Array.from(data);
      data[at] ^= 0xff;
    }

    const entry = this.record({ ...base, ...(corrupt.length ? { note: "fault corrupt" } : {}) });
    const problems: Problem[] = [];
    let replies: Array<{ reportId: number; data: number[]; afterMs: number }> = [];
    const form = formOf(spec.physical);
    if (spec.role === "config" && form) {
      if (port.repliesDue > 0) {
        problems.push({ kind: "overlap", message: `${spec.key}: request written while the reply to the previous one was still due` });
      }
      const outcome = this.mouse.handleRequest(form, data);
      // What the mouse finds wrong with a report damaged on its way is not the host's doing.
      if (corrupt.length === 0) problems.push(...outcome.problems);
      else if (outcome.problems.length > 0) entry.note = [entry.note, ...outcome.problems.map((p) => p.message)].join("; ");
      if (outcome.reply) replies.push({ reportId: 0, data: outcome.reply, afterMs: 0 });
      else entry.note = `no reply: ${outcome.silentBecause ?? "none"}`;
    } else if (spec.role === "update" && form) {
      const outcome = this.updateEngine.handleReport(reportId, data, {
        form,
        mouse: this.mouse,
        usesReportIds: spec.usesReportIds,
        corrupted: corrupt.length > 0,
      });
      problems.push(...outcome.problems);
      replies = outcome.replies.map((r) => ({ reportId: r.reportId, data: r.data, afterMs: r.afterMs ?? 0 }));
      if (replies.length === 0) entry.note = [entry.note, "no reply"].filter(Boolean).join("; ");
      if (outcome.restart) this.restart(spec.physical, outcome.restart);
    } else {
      problems.push({ kind: "decoy", message: `output report written to ${spec.key} (${spec.productName}), which is not the mouse` });
      entry.note = "no reply: not the mouse";
    }
    this.violate(entry, problems);

    const acting = this.faults.take(target, ["noReply", "lateReply", "earlyReply", "wrongEcho", "unsolicited", "unplug"]);
    this.schedule(port, replies, acting, entry);
    this.changed();
    return Promise.resolve();
  }

  private schedule(
    port: BusPort,
    replies: Array<{ reportId: number; data: number[]; afterMs: number }>,
    acting: ArmedFault[],
    entry: SimLogEntry,
  ): void {
    const latency = this.latencyOf(port.spec.physical);
    const notes: string[] = [];
    let delay: number | null = null;
    let drop = false;
    let early = false;
    // The mouse gone, nothing it would have sent later comes, whichever timer the loop runs first.
    let unplugAtMs: number | null = null;
    for (const f of acting) {
      const s = f.spec;
      switch (s.kind) {
        case "noReply":
          drop = true;
          notes.push("fault noReply");
          break;
        case "lateReply":
          delay = s.delayMs;
          notes.push(`fault lateReply ${s.delayMs}ms`);
          break;
        case "earlyReply":
          early = true;
          notes.push("fault earlyReply");
          break;
        case "wrongEcho":
          replies = replies.map((r) => {
            const d = r.data.slice();
            if (s.r0 !== undefined) d[0] = s.r0 & 0xff;
            d[1] = (s.r1 ?? 0x00) & 0xff;
            return { ...r, data: d };
          });
          notes.push("fault wrongEcho");
          break;
        case "unsolicited": {
          const report = this.faultReport(s.report);
          const reportId = s.reportId ?? (port.spec.role === "update" ? port.spec.outputReportIds[0] : 0);
          this.later(port, s.atMs ?? 0, () => this.emit(port, reportId, report, "unsolicited (fault)"));
          notes.push("fault unsolicited");
          break;
        }
        case "unplug":
          unplugAtMs = s.atMs ?? 0;
          this.later(port, unplugAtMs, () => this.unplug(port.spec.physical));
          notes.push("fault unplug");
          break;
      }
    }
    if (notes.length > 0) entry.note = [entry.note, ...notes].filter(Boolean).join("; ");
    if (drop) return;
    if (early) {
      // Queued ahead of the write's resolution, so listeners see it before the writer resumes.
      for (const r of replies) queueMicrotask(() => this.emit(port, r.reportId, r.data, "reply (before the write resolved)"));
      return;
    }
    for (const r of replies) {
      const due = (delay ?? latency) + r.afterMs;
      if (unplugAtMs !== null && due >= unplugAtMs) continue;
      const normal = delay === null;
      if (normal) port.repliesDue++;
      this.later(port, due, () => {
        if (normal) port.repliesDue = Math.max(0, port.repliesDue - 1);
        this.emit(port, r.reportId, r.data, normal ? "reply" : "late reply");
        this.changed();
      });
    }
  }

  private faultReport(report: number[] | string | undefined): number[] {
    const s = this.mouse.state;
    if (Array.isArray(report)) {
      const r = report.slice(0, CONFIG_REPORT_SIZE);
      while (r.length < CONFIG_REPORT_SIZE) r.push(0);
      return r;
    }
    switch (report) {
      case "statu":
        return statuReport(s);
      case "version":
        return versionReport(s);
      case "mouseStatus":
        return mouseStatusReport(s, "receiver");
      default:
        return batteryReport(s);
    }
  }
}
