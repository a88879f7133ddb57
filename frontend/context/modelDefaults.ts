// The model's defaults as the device context uses them: button layout, factory
// keys, factory settings and DPI stages, taken from the device-information document.
import type { DpiConfig, DpiStage, KeyLayout } from "../device/mouse_info_q5";
import { findDeviceModel, loadDeviceInfo } from "./deviceIdentity";
import type { MouseKey, ProfileConfig } from "./types";

export interface ModelDefaults {
  keysLayout: KeyLayout[];
  keys: MouseKey[];
  config: ProfileConfig;
  dpi: DpiStage[];
  dpiConfig: DpiConfig;
}

/** Anything that can hand out the model's defaults (the mouse protocol can). */
export interface DefaultsSource {
  loadDefaultConfig?: (deviceId: string) => Promise<ModelDefaults | undefined>;
}

/** The defaults of the model behind `deviceId`, or nothing (logged) when there is no such model. */
export async function loadModelDefaults(source: DefaultsSource | undefined, deviceId: string): Promise<ModelDefaults | undefined> {
  if (source && typeof source.loadDefaultConfig === "function") return source.loadDefaultConfig(deviceId);
  try {
    const model = findDeviceModel(deviceId);
    if (!model) throw new Error("No model for device id " + JSON.stringify(deviceId));
    const info = (await loadDeviceInfo(model)).default;
    if (!info) throw new Error("Invalid config for " + model.displayName);
    return {
      keysLayout: info.keysLayout,
      keys: info.DefaultProfile.mouseKeys,
      config: info.DefaultProfile.defaultConfig,
      dpi: info.dpi,
      dpiConfig: info.dpiConfig,
    };
  } catch (error) {
    console.error("Failed to load mouse config:", error);
    return undefined;
  }
}
