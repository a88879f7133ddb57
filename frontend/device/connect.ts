// Finding the mouse and opening its configuration interface.
import { CommandChannel } from "./channel";
import { MouseProtocol } from "./protocol";
import { hidRegistry } from "./registry";
import type { HidFilter } from "./webhid";

/** The udev rule file that the host names when it may not open the mouse (Linux). */
export const ACCESS_RULE_FILE = "70-zk-vorsel.rules";

/** The mouse is there, but this user may not open it (on Linux: its udev rule is missing). */
export class DeviceAccessError extends Error {
  constructor(readonly cause: unknown) {
    super("The mouse could not be opened: access refused");
    this.name = "DeviceAccessError";
  }
}

/** Whether an open failed because the host refused access: its error names the rule that allows it. */
export function isAccessRefused(error: unknown): boolean {
  if (typeof error !== "object" || error === null) return false;
  const { name, message } = error as { name?: unknown; message?: unknown };
  return name === "NotAllowedError" && typeof message === "string" && message.includes(ACCESS_RULE_FILE);
}

/**
 * A new MouseProtocol over a new channel for the mouse to connect, or nothing.
 * Rejects with a DeviceAccessError when the mouse may not be opened.
 * With several interfaces the cable (lowest vendor id) comes first; a name,
 * when given, must match unless only one interface is there.
 */
export async function connectDevice(
  filters: readonly HidFilter[] = [],
  productName = "",
): Promise<MouseProtocol | undefined> {
  const records = await hidRegistry.devices(false, filters);
  if (records.length === 0) return undefined;
  let chosen = records[0];
  if (records.length > 1) {
    const sorted = records.slice().sort((a, b) => a.vendorId - b.vendorId);
    const found = productName === "" ? sorted[0] : sorted.find((r) => r.productName === productName);
    if (!found) return undefined;
    chosen = found;
  }
  const protocol = new MouseProtocol(new CommandChannel(chosen.address));
  const hid = protocol.api.getHID();
  await hid.openPromise;
  // An open that failed earlier (a scan of the list) is tried once more: the rule may be in place by now.
  if (hid.openError !== undefined) await hid.open();
  if (isAccessRefused(hid.openError)) throw new DeviceAccessError(hid.openError);
  return protocol;
}
