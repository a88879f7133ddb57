// What the Q5 mouse speaks on its configuration collection: identities, and
// the form of each request as the command rows give it (frontend/device/commands.ts,
// which also say where each reply's values sit). Written from the mouse's side:
// requests come in, reports go out.

import { COMMANDS, REPLY_MARK, REQUEST_MARK, type CommandName, type CommandRow } from "../../frontend/device/commands";
import { FIXED_SLOTS, KEY_TABLE_SLOTS } from "../../frontend/device/mouseConfig";
import { USB_IDENTITIES, type UsbConnection, type UsbIdentity } from "../../frontend/model/usbIds.generated";

// The identities come from the mouse's one list (config/usb-ids.json): the
// nth pair of each connection, in the list's order.
function identity(connection: UsbConnection, nth = 0): UsbIdentity {
  const found = USB_IDENTITIES.filter((d) => d.connection === connection)[nth];
  if (!found) throw new Error(`config/usb-ids.json lists no ${connection} pair number ${nth + 1}`);
  return found;
}

export const VENDOR_WIRED = identity("cable").vendorId;
export const VENDOR_RECEIVER = identity("receiver").vendorId;
export const PRODUCT_CABLE = identity("cable").productId;
export const PRODUCT_RECEIVER = identity("receiver").productId;
export const PRODUCT_RECEIVER_ALT = identity("receiver", 1).productId;
export const VENDOR_BLUETOOTH = identity("bluetooth").vendorId;
export const PRODUCT_BLUETOOTH = identity("bluetooth").productId;

export const CONFIG_USAGE_PAGE = 0xff01;
export const CONFIG_USAGE = 0x10;
export const UPDATE_USAGE_PAGE = 0xff06;
export const UPDATE_USAGE = 0x02;
export const UPDATE_REPORT_ID = 11;
/** The update collection of a mouse whose loader sits on the generic-desktop page (no report ids). */
export const GENERIC_UPDATE_USAGE_PAGE = 0x01;
export const GENERIC_UPDATE_USAGE = 0x00;
/** Pointer reports of a composite update interface. */
export const POINTER_REPORT_ID = 1;

/** Data bytes of one report on the configuration collection (report id 0, no id byte). */
export const CONFIG_REPORT_SIZE = 64;
/** Data bytes of one report on the update collection (behind report id 11). */
export const UPDATE_REPORT_SIZE = 63;

export { REPLY_MARK, REQUEST_MARK };

/** The commands' rows that carry a command byte, in the table's order (a byte may have more than one form). */
function rowsOf(cmd: number): CommandRow[] {
  return Object.values(COMMANDS).filter((row: CommandRow) => row.command === cmd);
}

export function commandName(cmd: number): string {
  return rowsOf(cmd)[0]?.name ?? `command 0x${cmd.toString(16).toUpperCase().padStart(2, "0")}`;
}

/** The command bytes of rows, by their names in the command table, for tests that follow what the app asks. */
export function commandBytes(...names: CommandName[]): number[] {
  return names.map(commandByte);
}

export function commandByte(name: CommandName): number {
  return COMMANDS[name].command;
}

/** What the app asks a mouse it connects, in order: its id, version and battery, the key table, the settings. */
export const CONNECT_COMMANDS: readonly number[] = commandBytes("deviceId", "version", "battery", "getKeys", "getConfig");

/** Whether the mouse knows the command byte at all. */
export function knowsCommand(cmd: number): boolean {
  return rowsOf(cmd).length > 0;
}

/**
 * The request layout of each fixed-form command: the data length it must arrive with,
 * the bytes that must hold one value (or one of a few), and the byte ranges that carry
 * the command's content. Every other byte must be 0.
 */
export interface RequestForm {
  length: 63 | 64;
  fixed: Record<number, number | readonly number[]>;
  /** Inclusive byte ranges whose content is free (checked by the command itself). */
  content: ReadonlyArray<readonly [number, number]>;
}

/**
 * The form the rows of a command byte give its requests: the bytes of each
 * row's head and fixed bytes (one of the rows' values where they differ), the
 * ranges its payload fills. A macro chunk has none: its length and content
 * follow its own length byte, checked with the chunk.
 */
export function requestForm(cmd: number): RequestForm | undefined {
  const rows = rowsOf(cmd);
  if (rows.length === 0 || cmd === COMMANDS.macroChunk.command) return undefined;
  const values = new Map<number, number[]>();
  const content: Array<readonly [number, number]> = [];
  for (const row of rows) {
    const fixed: Array<[number, number]> = [...row.head.map((b, i): [number, number] => [2 + i, b]), ...Object.entries(row.fixed ?? {}).map(([i, b]): [number, number] => [Number(i), b])];
    for (const [i, b] of fixed) {
      const list = values.get(i) ?? [];
      if (!list.includes(b)) list.push(b);
      values.set(i, list);
    }
    for (const field of Object.values(row.payload ?? {})) content.push([field.at, field.at + field.length - 1]);
  }
  const fixed: Record<number, number | readonly number[]> = {};
  for (const [i, list] of values) fixed[i] = list.length === 1 ? list[0] : list;
  return { length: rows[0].length, fixed, content };
}

export const FIXED_KEY_SLOTS: ReadonlyArray<readonly [number, number, number, number]> = FIXED_SLOTS.map((s) => [s.type, s.code1, s.code2, s.code3] as const);

export const FACTORY_BUTTON_SLOTS: ReadonlyArray<readonly [number, number, number, number]> = [
  [0x20, 0x01, 0x00, 0x00],
  [0x20, 0x02, 0x00, 0x00],
  [0x20, 0x04, 0x00, 0x00],
  [0x20, 0x08, 0x00, 0x00],
  [0x20, 0x10, 0x00, 0x00],
];

/** Macro area geometry. */
export const MACRO_AREA_SIZE = 2048;
export const MACRO_SLOTS = 32;
export const MACRO_HEADER_SIZE = 64;
export const MACRO_EMPTY_RECORD_AT = 64;
export const MACRO_FIRST_RECORD_AT = 68;
export const MACRO_CHUNK_DATA = 56;
export const EMPTY_RECORD = [0x00, 0x00, 0x80, 0x00] as const;

/** Settings record: bytes 9..54 of the read reply and of the write request. */
export const SETTINGS_FIRST = COMMANDS.getConfig.fields.record.at;
export const SETTINGS_LENGTH = COMMANDS.getConfig.fields.record.length;
export const SETTINGS_LAST = SETTINGS_FIRST + SETTINGS_LENGTH - 1;

/** Key table: ten 4-byte slots from byte 8 of the read reply and of the write request. */
export const KEY_TABLE_AT = COMMANDS.getKeys.fields.keys.at;
export const KEY_SLOTS = KEY_TABLE_SLOTS;
