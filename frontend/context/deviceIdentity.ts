// The fixed model id, the model table and the small identity helpers.
import { cloneDeep } from "lodash-es";
import { getBasePath } from "../app/env";
import { mouse_info_q5, type DeviceInfo } from "../device/mouse_info_q5";

/** The frontend's device id for the one model; keys the stored lists and selects the document. */
export const DEFAULT_DEVICE_ID = "20251124094022";

/** Display name of every device, product name in the page address, `deviceModel` of profile files. */
export const PRODUCT_NAME = "ZK VORSEL";

export interface DeviceModel {
  id: string;
  displayName: string;
  configFile: string;
}

export const DEVICE_MODEL_IDS: Readonly<Record<string, string>> = Object.freeze({ [DEFAULT_DEVICE_ID]: "USB MOUSE" });

export const DEVICE_MODELS: readonly DeviceModel[] = Object.freeze([
  Object.freeze({ id: "USB MOUSE", displayName: "USB MOUSE", configFile: "mouse_info_q5" }),
]);

export type DeviceInfoModule = { default: DeviceInfo };

/** Document name to the compiled-in document; each call hands out a fresh deep copy. */
export const DEVICE_INFO_LOADER: Readonly<Record<string, () => Promise<DeviceInfoModule>>> = Object.freeze({
  "./mouse_info_q5.json": () => Promise.resolve({ default: cloneDeep(mouse_info_q5) as DeviceInfo }),
});

export function getDisplayProductName(_name?: unknown): string {
  return PRODUCT_NAME;
}

/** The product picture of a device id; nothing for an id that is not the fixed model id. */
export function getProductImage(deviceId: string, _colour?: unknown): string | undefined {
  return deviceId === DEFAULT_DEVICE_ID ? getBasePath() + "products/mouse.png" : undefined;
}

/**
 * A query parameter of the page address, decoded as a query is and then URI
 * decoded once more (kept after the first decoding when the second fails);
 * null when missing or empty.
 */
export function getQueryParam(name: string, search: string = typeof window === "undefined" ? "" : window.location.search): string | null {
  const value = new URLSearchParams(search).get(name);
  if (value === null || value === "") return null;
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}

/** The model entry of a device id, or undefined (an empty or unknown id has none). */
export function findDeviceModel(deviceId: string): DeviceModel | undefined {
  if (!deviceId) return undefined;
  if (!Object.prototype.hasOwnProperty.call(DEVICE_MODEL_IDS, deviceId)) return undefined;
  const modelId = DEVICE_MODEL_IDS[deviceId];
  return DEVICE_MODELS.find((model) => model.id === modelId);
}

export async function loadDeviceInfo(
  model: DeviceModel,
  loader: Readonly<Record<string, () => Promise<DeviceInfoModule>>> = DEVICE_INFO_LOADER,
): Promise<DeviceInfoModule> {
  try {
    const path = "./" + model.configFile + ".json";
    const load = Object.prototype.hasOwnProperty.call(loader, path) ? loader[path] : undefined;
    if (!load) throw new Error(`No device information document ${path}`);
    const module = await load();
    if (!module || !module.default) throw new Error("Invalid config file format for " + model.displayName);
    return module;
  } catch (error) {
    console.error("Failed to load config for " + model.displayName + ":", error);
    throw error;
  }
}
