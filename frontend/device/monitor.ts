// Plugging and unplugging of permitted HID devices, fanned out to listeners.
import { getHid, type Hid, type HidConnectionEvent, type HidDevice } from "./webhid";

export type HidMonitorEvent = "connect" | "remove";
export type HidMonitorListener = (device: HidDevice) => void;

export class HidMonitor {
  static shouldMonitor = false;
  static _listeners: Record<HidMonitorEvent, HidMonitorListener[]> = { connect: [], remove: [] };
  private static registeredOn = new WeakSet<Hid>();

  static startMonitoring(): void {
    HidMonitor.shouldMonitor = true;
    const hid = getHid();
    if (!hid || HidMonitor.registeredOn.has(hid)) return;
    HidMonitor.registeredOn.add(hid);
    hid.addEventListener("connect", HidMonitor.onConnect);
    hid.addEventListener("disconnect", HidMonitor.onDisconnect);
  }

  /** Silences the fan-out for every user until the next startMonitoring(). */
  static stopMonitoring(): void {
    HidMonitor.shouldMonitor = false;
  }

  static on(event: HidMonitorEvent, listener: HidMonitorListener): void {
    HidMonitor._listeners[event].push(listener);
  }

  static off(event: HidMonitorEvent, listener: HidMonitorListener): void {
    HidMonitor._listeners[event] = HidMonitor._listeners[event].filter((l) => l !== listener);
  }

  private static fanOut(event: HidMonitorEvent, device: HidDevice): void {
    if (!HidMonitor.shouldMonitor) return;
    for (const listener of [...HidMonitor._listeners[event]]) {
      try {
        listener(device);
      } catch (error) {
        console.error("HID " + event + " listener failed:", error);
      }
    }
  }

  static onConnect = (event: HidConnectionEvent): void => HidMonitor.fanOut("connect", event.device);
  static onDisconnect = (event: HidConnectionEvent): void => HidMonitor.fanOut("remove", event.device);
}
