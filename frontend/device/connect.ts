// Finding the mouse and opening its configuration interface.
import { CommandChannel } from "./channel";
import { MouseProtocol } from "./protocol";
import { hidRegistry } from "./registry";
import type { HidFilter } from "./webhid";

/**
 * A new MouseProtocol over a new channel for the mouse to connect, or nothing.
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
  return new MouseProtocol(new CommandChannel(chosen.address));
}
