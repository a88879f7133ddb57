// The mouse's firmware-update collection: a flash model that answers the update
// commands as the mouse's loader does, and checks what the host writes.
//
// Requests (63 data bytes, little-endian numbers, zeros after what is listed):
//   01                                  base address        reply: echo, 06 00, base (32-bit)
//   02 06 00                            version             reply: echo, 06 00, version value (32-bit)
//   03 06 00 addr32                     erase one sector    reply: echo, 06 00, addr32
//   05 len16 addr32 n16 + n bytes       write one packet    reply: echo, len16, addr32
//        len = n + 9 (the packet's head is 9 bytes)
//   09 08 00 length32 checksum32        finish              reply: echo, 08 00, 01 (accepted) or 00
// Replies carry the echo at data byte 1 on a collection that numbers its reports
// (behind a status byte 00) and at byte 0 on one that does not.
//
// The loader erases 4096-byte sectors from the base address on, in order; takes
// packets only at the next address, into erased flash, all of one payload size;
// and at the finish checks the image's checksum over bytes 256 to length − 1 of
// what it holds. A good finish restarts the mouse: its interfaces go away and
// come back with the new firmware's version (after `restartMs`, which a slow
// mouse takes seconds for), or, with `staysListed`, they stay listed while the
// new firmware takes over. A finish that does not check
// leaves the mouse in its loader ("stopped mid-flash"), as does any run that
// erased a sector and did not finish.
import { hex2 } from "./bytes";
import type { FormName, Problem, SimulatedMouse } from "./mouse";

export interface UpdateContext {
  form: FormName;
  mouse: SimulatedMouse;
  /** The collection numbers its reports (the vendor collection); its replies carry a status byte first. */
  usesReportIds: boolean;
  /** The report reached the mouse damaged (a "corrupt" fault): not the host's doing. */
  corrupted?: boolean;
}

export interface UpdateReply {
  reportId: number;
  data: number[];
  /** Extra delay on top of the link's reply latency. */
  afterMs?: number;
}

export interface UpdateRestart {
  /** From the finish to the interfaces going away (or, staying listed, to the new firmware running). */
  afterMs: number;
  /** How long the mouse is gone. */
  downMs: number;
  /** The mouse starts its new firmware without leaving the host's list: no unplug, no plug. */
  staysListed?: boolean;
  /** The firmware version it reports when it is back, "2.2.5". */
  version: string;
}

export interface UpdateOutcome {
  replies: UpdateReply[];
  problems: Problem[];
  /** The mouse restarts into its new firmware. */
  restart?: UpdateRestart;
}

export interface UpdateEngine {
  /** One output report written to the update collection (data without the report id). */
  handleReport(reportId: number, data: Uint8Array, ctx: UpdateContext): UpdateOutcome;
  /** JSON state to carry across a page reload in the browser. */
  snapshot?(): unknown;
  restore?(saved: unknown): void;
}

/** Takes every report and answers nothing (a mouse without a loader). */
export class SilentUpdateEngine implements UpdateEngine {
  handleReport(): UpdateOutcome {
    return { replies: [], problems: [] };
  }
}

export const SECTOR_SIZE = 4096;
export const FLASH_SIZE = 409600;
export const UPDATE_DATA_LENGTH = 63;
export const PACKET_HEAD = 9;
/** The image's first bytes that its checksum leaves out. */
export const CHECKSUM_SKIP = 256;

export const UPDATE_CMD = { BASE: 0x01, VERSION: 0x02, ERASE: 0x03, WRITE: 0x05, FINISH: 0x09 } as const;
const NAMES: Record<number, string> = { 1: "base address", 2: "version", 3: "erase", 5: "write", 9: "finish" };

export interface FlashOptions {
  /** Where the image goes (default 0x00010000). */
  baseAddress?: number;
  /** What command 2 answers (default 0x00010002). */
  versionValue?: number;
  /** The version the mouse reports after a good finish (default "2.2.5"). */
  newVersion?: string;
  /** From a good finish to the restart (default 20 ms), and how long the mouse is away (default 100 ms). */
  restartMs?: number;
  downMs?: number;
  /** After a good finish the mouse runs its new firmware with its interfaces staying listed (default false). */
  staysListed?: boolean;
  /** Extra time an erase takes before its reply (default 0). */
  eraseMs?: number;
}

/** The loader's own checksum: the CRC-32 table, shifting the register left, indexed by (R ÷ 256 as a signed number) XOR byte. */
const TABLE: Uint32Array = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

export function loaderChecksum(bytes: ArrayLike<number>, from: number, to: number): number {
  let r = 0;
  for (let i = from; i < to; i++) {
    const signed = r | 0;
    const x = (Math.trunc(signed / 256) ^ bytes[i]) & 0xff;
    r = ((r << 8) ^ TABLE[x]) >>> 0;
  }
  return r >>> 0;
}

export interface FinishRecord {
  length: number;
  /** What the host sent. */
  checksum: number;
  /** What the loader computed over its flash. */
  computed: number;
  ok: boolean;
}

/** Where the last run stands, for tests (plain JSON). */
export interface FlashSummary {
  baseAddress: number;
  /** Update requests taken since the simulation started. */
  requests: number;
  /** Commands of the current (or last) run, in order, run-length counted: "01 02 03×39 05×2911 09". */
  run: string;
  erasedSectors: number;
  packetsWritten: number;
  packetSize: number | null;
  finish: FinishRecord | null;
  restarts: number;
  /** Flash was erased and no good finish followed: the mouse is left in its loader. */
  stoppedMidFlash: boolean;
  /** The last step the loader took ("packet 1200 at 0x00022C60"), or null before any. */
  stoppedAt: string | null;
}

interface FlashState {
  requests: number;
  /** Flash from the base address on, as far as any run erased or wrote it, base64. */
  flash: string;
  /** Sectors erased in the current run, in order (sector index from the base). */
  erased: number[];
  /** The run has asked for the base address. */
  started: boolean;
  packets: number;
  packetSize: number | null;
  finish: FinishRecord | null;
  restarts: number;
  stoppedMidFlash: boolean;
  stoppedAt: string | null;
  runCommands: number[];
  corrupted: boolean;
}

function hex8(value: number): string {
  return "0x" + (value >>> 0).toString(16).toUpperCase().padStart(8, "0");
}

function le32(b: ArrayLike<number>, at: number): number {
  return ((b[at] ?? 0) | ((b[at + 1] ?? 0) << 8) | ((b[at + 2] ?? 0) << 16) | ((b[at + 3] ?? 0) << 24)) >>> 0;
}

function le16(b: ArrayLike<number>, at: number): number {
  return (b[at] ?? 0) | ((b[at + 1] ?? 0) << 8);
}

function put32(out: number[], value: number): void {
  out.push(value & 0xff, (value >>> 8) & 0xff, (value >>> 16) & 0xff, (value >>> 24) & 0xff);
}

function toBase64(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

function fromBase64(text: string): Uint8Array {
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

/** What the flash holds before any update: the old firmware (no byte is erased). */
function oldFirmware(): Uint8Array {
  const f = new Uint8Array(FLASH_SIZE);
  for (let i = 0; i < f.length; i++) f[i] = (i * 7 + 0x3c) & 0x7f;
  return f;
}

export class FlashUpdateEngine implements UpdateEngine {
  readonly baseAddress: number;
  private readonly versionValue: number;
  private readonly restartPlan: UpdateRestart;
  private readonly eraseMs: number;
  private flash: Uint8Array = oldFirmware();
  private flashText: string | null = null;
  /** Flash beyond this offset still holds the old firmware. */
  private touchedEnd = 0;
  private s: Omit<FlashState, "flash"> = {
    requests: 0,
    erased: [],
    started: false,
    packets: 0,
    packetSize: null,
    finish: null,
    restarts: 0,
    stoppedMidFlash: false,
    stoppedAt: null,
    runCommands: [],
    corrupted: false,
  };

  constructor(options: FlashOptions = {}) {
    this.baseAddress = (options.baseAddress ?? 0x00010000) >>> 0;
    this.versionValue = (options.versionValue ?? 0x00010002) >>> 0;
    this.restartPlan = {
      afterMs: options.restartMs ?? 20,
      downMs: options.downMs ?? 100,
      staysListed: options.staysListed ?? false,
      version: options.newVersion ?? "2.2.5",
    };
    this.eraseMs = options.eraseMs ?? 0;
  }

  /** The flash from the base address on: `length` bytes (the whole area by default). */
  image(length = FLASH_SIZE): Uint8Array {
    return this.flash.slice(0, Math.min(length, FLASH_SIZE));
  }

  summary(): FlashSummary {
    return {
      baseAddress: this.baseAddress,
      requests: this.s.requests,
      run: runText(this.s.runCommands),
      erasedSectors: this.s.erased.length,
      packetsWritten: this.s.packets,
      packetSize: this.s.packetSize,
      finish: this.s.finish ? { ...this.s.finish } : null,
      restarts: this.s.restarts,
      stoppedMidFlash: this.s.stoppedMidFlash,
      stoppedAt: this.s.stoppedAt,
    };
  }

  snapshot(): FlashState {
    this.flashText ??= toBase64(this.flash.subarray(0, this.touchedEnd));
    return { ...this.s, erased: this.s.erased.slice(), runCommands: this.s.runCommands.slice(), flash: this.flashText };
  }

  restore(saved: unknown): void {
    const v = saved as FlashState | undefined;
    if (!v || typeof v.flash !== "string") return;
    const { flash, ...rest } = v;
    this.s = rest;
    const bytes = fromBase64(flash);
    this.flash = oldFirmware();
    this.flash.set(bytes.subarray(0, FLASH_SIZE));
    this.touchedEnd = Math.min(bytes.length, FLASH_SIZE);
    this.flashText = flash;
  }

  handleReport(reportId: number, data: Uint8Array, ctx: UpdateContext): UpdateOutcome {
    const p = Array.from(data);
    const problems: Problem[] = [];
    const cmd = p[0] ?? 0;
    const name = NAMES[cmd] ?? `command 0x${hex2(cmd)}`;
    this.s.requests++;
    if (ctx.corrupted) this.s.corrupted = true;
    if (p.length !== UPDATE_DATA_LENGTH) {
      problems.push({ kind: "length", message: `update ${name}: ${p.length} data bytes, expected ${UPDATE_DATA_LENGTH}` });
    }
    const reply = (payload: number[], afterMs = 0): UpdateOutcome => {
      const data = ctx.usesReportIds ? [0x00, cmd, ...payload] : [cmd, ...payload];
      while (data.length < UPDATE_DATA_LENGTH) data.push(0);
      return { replies: [{ reportId, data, afterMs }], problems };
    };
    const silent = (): UpdateOutcome => ({ replies: [], problems });
    const zerosFrom = (from: number) => {
      for (let i = from; i < p.length; i++) {
        if (p[i] !== 0) {
          problems.push({ kind: "reserved", message: `update ${name}: byte ${i} is 0x${hex2(p[i])}, expected 0` });
          return;
        }
      }
    };
    const fixed = (at: number, want: number) => {
      if (p[at] !== want) problems.push({ kind: "fixed", message: `update ${name}: byte ${at} is 0x${hex2(p[at] ?? 0)}, expected 0x${hex2(want)}` });
    };
    const sequence = (message: string) => problems.push({ kind: "sequence", message: `update ${name}: ${message}` });

    switch (cmd) {
      case UPDATE_CMD.BASE: {
        zerosFrom(1);
        // A new run; what an earlier run erased stays erased.
        this.s.started = true;
        this.s.erased = [];
        this.s.packets = 0;
        this.s.packetSize = null;
        this.s.finish = null;
        this.s.corrupted = !!ctx.corrupted;
        this.s.runCommands = [cmd];
        const out = [0x06, 0x00];
        put32(out, this.baseAddress);
        return reply(out);
      }
      case UPDATE_CMD.VERSION: {
        fixed(1, 0x06);
        fixed(2, 0x00);
        zerosFrom(3);
        this.note(cmd);
        if (!this.s.started) sequence("asked before the base address");
        const out = [0x06, 0x00];
        put32(out, this.versionValue);
        return reply(out);
      }
      case UPDATE_CMD.ERASE: {
        fixed(1, 0x06);
        fixed(2, 0x00);
        zerosFrom(7);
        this.note(cmd);
        const addr = le32(p, 3);
        const offset = addr - this.baseAddress;
        if (!this.s.started) sequence("erase before the base address was asked for");
        if (this.s.packets > 0) sequence("erase after the writes began");
        if (offset < 0 || offset % SECTOR_SIZE !== 0 || offset >= FLASH_SIZE) {
          problems.push({ kind: "address", message: `update erase: ${hex8(addr)} is no sector of the image area (${hex8(this.baseAddress)} + k × 4096)` });
          return silent();
        }
        const sector = offset / SECTOR_SIZE;
        if (sector !== this.s.erased.length) sequence(`sector ${sector} erased, expected sector ${this.s.erased.length}`);
        this.flash.fill(0xff, offset, offset + SECTOR_SIZE);
        this.touch(offset + SECTOR_SIZE);
        if (!this.s.erased.includes(sector)) this.s.erased.push(sector);
        this.s.stoppedMidFlash = true;
        this.s.stoppedAt = `erase of sector ${sector} at ${hex8(addr)}`;
        const out = [0x06, 0x00];
        put32(out, addr);
        return reply(out, this.eraseMs);
      }
      case UPDATE_CMD.WRITE: {
        this.note(cmd);
        const length = le16(p, 1);
        const addr = le32(p, 3);
        const n = le16(p, 7);
        if (length !== n + PACKET_HEAD) problems.push({ kind: "length", message: `update write: head says ${length} bytes for a payload of ${n}` });
        if (PACKET_HEAD + n > p.length) {
          problems.push({ kind: "length", message: `update write: payload of ${n} bytes, but only ${Math.max(0, p.length - PACKET_HEAD)} arrived` });
        }
        zerosFrom(PACKET_HEAD + n);
        if (this.s.erased.length === 0) sequence("write before any erase");
        if (this.s.packetSize === null) this.s.packetSize = n;
        else if (n !== this.s.packetSize) problems.push({ kind: "length", message: `update write: payload of ${n} bytes after packets of ${this.s.packetSize}` });
        const size = this.s.packetSize;
        const expected = this.baseAddress + this.s.packets * size;
        if (addr !== expected) problems.push({ kind: "address", message: `update write: packet ${this.s.packets + 1} at ${hex8(addr)}, expected ${hex8(expected)}` });
        const offset = addr - this.baseAddress;
        const payload = p.slice(PACKET_HEAD, PACKET_HEAD + n);
        // The loader programs only sectors this run erased. The last packet's zero
        // padding may reach past the image into the next sector; those bytes it drops.
        for (let i = 0; i < payload.length; i++) {
          const at = offset + i;
          const erased = at >= 0 && at < FLASH_SIZE && this.s.erased.includes(Math.floor(at / SECTOR_SIZE));
          if (erased) {
            this.flash[at] &= payload[i]; // programming only clears bits
            this.touch(at + 1);
            continue;
          }
          if (payload[i] === 0) continue;
          if (at < 0 || at >= FLASH_SIZE) problems.push({ kind: "address", message: `update write: byte at ${hex8(addr + i)} lies outside the image area` });
          else sequence(`packet ${this.s.packets + 1} writes ${hex8(addr + i)}, in a sector this run did not erase`);
          break;
        }
        this.s.packets++;
        this.s.stoppedAt = `packet ${this.s.packets} at ${hex8(addr)}`;
        const out: number[] = [length & 0xff, length >> 8];
        put32(out, addr);
        return reply(out);
      }
      case UPDATE_CMD.FINISH: {
        fixed(1, 0x08);
        fixed(2, 0x00);
        zerosFrom(11);
        this.note(cmd);
        const length = le32(p, 3);
        const checksum = le32(p, 7);
        const size = this.s.packetSize ?? 0;
        const covered = this.s.packets * size;
        if (this.s.packets === 0) sequence("finish before any packet was written");
        else if (length > covered || length <= covered - size) {
          problems.push({ kind: "length", message: `update finish: image of ${length} bytes, but ${this.s.packets} packets of ${size} were written` });
        }
        const sectors = Math.ceil(length / SECTOR_SIZE);
        for (let k = 0; k < sectors; k++) if (!this.s.erased.includes(k)) sequence(`sector ${k} of the image was not erased`);
        const computed = length > CHECKSUM_SKIP ? loaderChecksum(this.flash, CHECKSUM_SKIP, Math.min(length, FLASH_SIZE)) : 0;
        const ok = problems.length === 0 && computed === checksum;
        if (computed !== checksum && !this.s.corrupted) {
          problems.push({ kind: "checksum", message: `update finish: checksum ${hex8(checksum)}, the flash gives ${hex8(computed)}` });
        }
        this.s.finish = { length, checksum, computed, ok };
        this.s.stoppedAt = `finish of ${length} bytes (${ok ? "accepted" : "refused"})`;
        this.s.started = false;
        const out = [0x08, 0x00, ok ? 0x01 : 0x00];
        const outcome = reply(out);
        if (!ok) return outcome;
        this.s.stoppedMidFlash = false;
        this.s.restarts++;
        return { ...outcome, restart: { ...this.restartPlan } };
      }
      default:
        problems.push({ kind: "unknown-command", message: `update collection: unknown command 0x${hex2(cmd)}` });
        return silent();
    }
  }

  private note(cmd: number): void {
    this.s.runCommands.push(cmd);
  }

  private touch(end: number): void {
    this.touchedEnd = Math.max(this.touchedEnd, end);
    this.flashText = null;
  }
}

function runText(commands: number[]): string {
  const parts: string[] = [];
  let i = 0;
  while (i < commands.length) {
    let j = i;
    while (j < commands.length && commands[j] === commands[i]) j++;
    const n = j - i;
    parts.push(hex2(commands[i]) + (n > 1 ? `×${n}` : ""));
    i = j;
  }
  return parts.join(" ");
}
