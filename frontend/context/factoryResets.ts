// Putting buttons and settings back to the factory's: one button, every
// button, or the whole mouse. A fire-key macro that loses its button goes too.
import { cloneDeep } from "lodash-es";
import { DPI_VALUE_FIELDS, KeySlotType, type MouseConfig } from "../device/mouseConfig";
import type { MouseProtocol } from "../device/protocol";
import { FIRE_KEY_DELAY_STORAGE_KEY, FIRE_KEY_TIMES_STORAGE_KEY } from "../model/storageKeys";
import type { MouseKey, ProfileConfig } from "../model/types";
import { reindexMacroBindings } from "./macroBindings";
import { dropFireKeyMacros } from "./macroListChanges";
import { isFireKeyMacro } from "./macroStore";
import { modelDefaults, SessionPart } from "./sessionPorts";

/** The factory settings as restoring writes them: exactly these fields of the model's default record. */
export const FACTORY_CONFIG_FIELDS = [
  "report_rate",
  "dpi_index",
  "dpi_flag",
  "dpi_count",
  ...DPI_VALUE_FIELDS,
  "scroll_flag",
  "lod_value",
  "sensor_flag",
  "key_respond",
  "sleep_light",
  "highspeed_mode",
  "wakeup_flag",
  "lighting_effect",
] as const;

/** The factory record that restoring writes: the listed fields of the model's default settings. */
export function factoryConfig(config: ProfileConfig): MouseConfig {
  const out: Record<string, number> = {};
  for (const field of FACTORY_CONFIG_FIELDS) out[field] = config[field];
  return out as MouseConfig;
}

export class FactoryResets extends SessionPart {
  private defaults(api: MouseProtocol) {
    return modelDefaults(api, this.state.current.deviceId);
  }

  private removeFireKeySettings(): void {
    const storage = this.ports.storage();
    for (const key of [FIRE_KEY_DELAY_STORAGE_KEY, FIRE_KEY_TIMES_STORAGE_KEY]) {
      try {
        storage?.removeItem(key);
      } catch (error) {
        console.error(`Failed to remove "${key}":`, error);
      }
    }
  }

  /**
   * After the factory key table went out (no button plays a macro now): the
   * fire-key macros and settings go, and the remaining macros are uploaded
   * when any macro was removed.
   */
  private async dropFireKeyMacros(): Promise<boolean> {
    const label = this.ports.t("fireKey");
    this.removeFireKeySettings();
    if (!this.ports.macro().macroList.some((m) => isFireKeyMacro(m.name, label))) return true;
    return this.macros.apply(dropFireKeyMacros(label));
  }

  /**
   * Puts one button back to its factory action. A fire-key macro bound to it is
   * removed: the remaining macros are uploaded first, then the key table is
   * written. True once everything went out; nothing changes after an upload that
   * did not go out.
   */
  readonly resetSingleKey = (api: MouseProtocol, index: number): Promise<boolean> =>
    this.macros.exclusive(async () => {
      const factory = (await this.defaults(api)).keys[index];
      const old = this.state.current.mouseKeys[index];
      if (!factory || !old) throw new RangeError("No button " + index);
      const profileIndex = this.state.current.profileIndex;
      const reset = { ...old, keyName: factory.keyName, type: factory.type, code1: factory.code1, code2: factory.code2, code3: factory.code3 };
      const withReset = (keys: readonly MouseKey[]) => keys.map((key, i) => (i === index ? reset : key));

      const macroList = this.ports.macro().macroList;
      const bound = old.type === KeySlotType.MACRO && old.code1 >= 0 && old.code1 < macroList.length;
      if (bound && isFireKeyMacro(macroList[old.code1].name, this.ports.t("fireKey"))) {
        const removed = [old.code1];
        const rebind = (keys: readonly MouseKey[]) => reindexMacroBindings(keys, removed, (key) => this.ports.t(key));
        return this.macros.apply(({ list }) => ({
          list: list.filter((_macro, i) => i !== old.code1),
          upload: true,
          keys: (keys) => withReset(rebind(keys)),
          others: rebind,
          removal: true,
        }));
      }

      const keys = withReset(this.state.current.mouseKeys);
      const written = await this.writes.writeKeys(api, keys, () => api.setMouseKeys(keys), profileIndex);
      if (!written) this.writes.notifyFailure();
      return written;
    }, false);

  /**
   * Puts every button back to its factory action; once that went out, every
   * fire-key macro and both fire-key settings go, and the remaining macros are
   * uploaded when any was removed. True once everything went out.
   */
  readonly resetAllMouseKeys = (api: MouseProtocol): Promise<boolean> =>
    this.macros.exclusive(async () => {
      const defaults = await this.defaults(api);
      const written = await this.writes.writeKeys(api, defaults.keys, () => api.resetAllMouseKeys(), this.state.current.profileIndex);
      if (!written) {
        this.writes.notifyFailure();
        return false;
      }
      return this.dropFireKeyMacros();
    }, false);

  /**
   * Factory settings, lighting and keys, in that order, each only after the one
   * before went out; then the fire-key macros and settings go as in
   * `resetAllMouseKeys`. True once everything went out.
   */
  readonly restoreFactorySettings = (api: MouseProtocol): Promise<boolean> =>
    this.macros.exclusive(async () => {
      const { state, writes } = this;
      const defaults = await this.defaults(api);
      const profileIndex = state.current.profileIndex;
      state.set({
        mouseLayout: cloneDeep(defaults.keysLayout),
        mouseDPIInfo: cloneDeep(defaults.dpiConfig),
        mouseDPIGroups: cloneDeep(defaults.dpi),
      });
      const record = factoryConfig(defaults.config);
      state.set({ dpiSyncData: true });
      const done =
        (await writes.writeConfig(api, record, profileIndex)) &&
        (await writes.writeLighting(api, record.lighting_effect)) &&
        (await writes.writeKeys(api, cloneDeep(defaults.keys), () => api.resetAllMouseKeys(), profileIndex));
      if (!done) {
        writes.notifyFailure();
        return false;
      }
      return this.dropFireKeyMacros();
    }, false);
}
