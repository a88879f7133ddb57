// The mouse's configuration commands as data: one row per request form (the
// command byte, the fixed bytes after it, the data length on the wire and how
// the reply is taken). Every request of the protocol and of the macro upload
// is built from a row here; a new command is a new row plus the method that
// fills its payload.
import { REPLY_MARK, REQUEST_MARK } from "./channel";

/** One-shot events that answer the requests the mouse replies to with a report of its own. */
export type AnswerEvent = "version_temp" | "dongle_version_temp" | "battery_temp";

export type ReplyKind =
  /** A write: the exchange waits for the mouse's echo, which is not examined. */
  | { kind: "none" }
  /** The echo (R[0] 0xAA, R[1] the command) is the answer, when `accept` takes it too. */
  | { kind: "echo"; accept?: (reply: readonly number[]) => boolean }
  /** The answer comes through the report dispatcher as this event. */
  | { kind: "event"; event: AnswerEvent };

export interface CommandRow {
  /** P[1]. */
  readonly command: number;
  /** P[2] onward: bytes the mouse expects as they stand. */
  readonly head: readonly number[];
  /** Data bytes sent behind report id 0. */
  readonly length: 63 | 64;
  readonly reply: ReplyKind;
}

const none = { kind: "none" } as const;
const echo = { kind: "echo" } as const;

export const COMMANDS = {
  version: { command: 0x03, head: [], length: 64, reply: { kind: "event", event: "version_temp" } },
  dongleVersion: { command: 0x04, head: [], length: 64, reply: { kind: "event", event: "dongle_version_temp" } },
  getKeys: { command: 0x08, head: [0xa5, 0x0b, 0x2c], length: 64, reply: echo },
  setKeys: { command: 0x09, head: [0xa5, 0x22, 0x2c, 0x00, 0x00, 0x00], length: 64, reply: none },
  resetKeys: { command: 0x09, head: [0xa5, 0x22, 0x20, 0x00, 0x00, 0x00], length: 64, reply: none },
  /**
   * A chunk of 56 data bytes fills the report; a shorter last chunk goes out
   * with 63 data bytes. Its echo repeats it (the upload checks it, see `echoes`).
   */
  macroChunk: { command: 0x0d, head: [0x00], length: 64, reply: echo },
  getConfig: { command: 0x0e, head: [0xa5, 0x0b, 0x2e], length: 64, reply: echo },
  setConfig: { command: 0x0f, head: [0xae, 0x0a, 0x2f, 0x01, 0x01, 0x01, 0x00], length: 64, reply: none },
  macroCommit: { command: 0x10, head: [0xa5, 0x22, 0x00, 0x00, 0x00, 0x05], length: 63, reply: echo },
  setLight: { command: 0x21, head: [0x01, 0x00, 0x03], length: 64, reply: none },
  battery: { command: 0x30, head: [0xa5, 0x0b, 0x2e], length: 64, reply: { kind: "event", event: "battery_temp" } },
  deviceId: { command: 0x52, head: [0x01], length: 64, reply: { kind: "echo", accept: (r) => (r[8] ?? 0) !== 0 } },
  online: { command: 0xed, head: [], length: 64, reply: echo },
} as const satisfies Record<string, CommandRow>;

/**
 * The request of a row (report id 0 first): P[0] 0x55, P[1] the command, the
 * row's fixed bytes, then whatever `fill` puts into P (indexes are P
 * positions); every other byte is 0. `length` overrides the row's data length.
 */
export function request(row: CommandRow, fill?: (p: number[]) => void, length: 63 | 64 = row.length): number[] {
  const p = new Array<number>(length).fill(0);
  p[0] = REQUEST_MARK;
  p[1] = row.command;
  row.head.forEach((b, i) => (p[2 + i] = b));
  fill?.(p);
  return [0, ...p];
}

/** True when `reply` answers a request of `row`: its echo, and what the row's check asks beyond it. */
export function answers(row: CommandRow, reply: readonly number[]): boolean {
  if (row.reply.kind !== "echo") return false;
  if (reply[0] !== REPLY_MARK || reply[1] !== row.command) return false;
  return row.reply.accept ? row.reply.accept(reply) : true;
}
