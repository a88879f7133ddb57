// The connection-mode badge of each connection mode.

export interface ConnectModeBadge {
  /** Image relative to the base path. */
  image: string;
  alt: string;
  /** Pack key of the label. */
  labelKey: string;
}

export const CONNECT_MODE_BADGES: Readonly<Record<string, ConnectModeBadge>> = {
  有线连接: { image: "svgs/mode_usb.svg", alt: "wired", labelKey: "wiredConnect" },
  "2.4G连接": { image: "svgs/mode_dongle.svg", alt: "2.4G", labelKey: "2.4GConnect" },
  蓝牙连接: { image: "svgs/mode_bluetooth.svg", alt: "bluetooth", labelKey: "bluetoothConnect" },
};

/** Shown for any value that is no mode token (for instance before the connect flow has set the mode). */
export const DEFAULT_CONNECT_MODE_BADGE: ConnectModeBadge = {
  image: "svgs/mode_dongle.svg",
  alt: "connection",
  labelKey: "2.4GConnect",
};

export function connectModeBadge(mode: string): ConnectModeBadge {
  return Object.prototype.hasOwnProperty.call(CONNECT_MODE_BADGES, mode) ? CONNECT_MODE_BADGES[mode] : DEFAULT_CONNECT_MODE_BADGE;
}
