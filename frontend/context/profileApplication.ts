// Applying a whole profile to the mouse: its key table, settings and lighting,
// and switching the active profile, which stands only once all three went out.
import { cloneDeep } from "lodash-es";
import type { MouseConfig } from "../device/mouseConfig";
import type { MouseProtocol } from "../device/protocol";
import type { MouseKey, Profile } from "../model/types";
import { SessionPart } from "./sessionPorts";

/** Which writes of a profile went out. */
interface ProfileWrites {
  keys: boolean;
  settings: boolean;
  lighting: boolean;
}

export class ProfileApplication extends SessionPart {
  /**
   * Applies a whole profile: into the context at once and, with a connected
   * mouse, queues the key table, the settings and the lighting without waiting
   * for them. Resolves true once all three went out; a write that did not raises
   * `setFail` and the pages show what the mouse holds.
   */
  readonly loadCustomProfile = (profile: Profile): Promise<boolean> => {
    const keys = cloneDeep(profile.mouseKeys);
    const record = cloneDeep(profile.defaultConfig) as MouseConfig;
    const api = this.state.current.connectedMouse;
    if (!api) {
      this.state.set({ mouseConfigInfo: record, mouseKeys: keys, dpiSyncData: true });
      return Promise.resolve(true);
    }
    return this.writeProfile(api, keys, record).then((sent) => {
      const all = sent.keys && sent.settings && sent.lighting;
      if (!all) this.writes.notifyFailure();
      return all;
    });
  };

  /** Queues the key table, the settings and the lighting of a profile at once; which of them went out. */
  private async writeProfile(api: MouseProtocol, keys: MouseKey[], record: MouseConfig): Promise<ProfileWrites> {
    const writes = [
      this.writes.writeKeys(api, keys, () => api.setMouseKeys(keys)),
      this.writes.writeConfig(api, record),
      this.writes.writeLighting(api, record.lighting_effect),
    ];
    this.state.set({ dpiSyncData: true });
    const [sentKeys, settings, lighting] = await Promise.all(writes);
    return { keys: sentKeys, settings, lighting };
  }

  /**
   * Makes the profile at `index` the active one and applies it: its key table,
   * settings and lighting go to the mouse, queued in that order, and only once
   * all three went out does the profile become the active one in the list (and
   * the current one of the pages). A switch that did not complete (a write that
   * did not go out, the mouse gone) leaves the previous profile active, so that
   * what the next connect reads from the mouse lands there and nothing of the
   * target profile is overwritten; the writes that had gone out are followed by
   * what the mouse held before, and `setFail` shows. Runs on the road of the
   * macro list: its buttons are bound to the list as it is.
   */
  readonly switchProfile = (index: number): Promise<boolean> => this.macros.exclusive(() => this.applyProfileAt(index), false);

  private async applyProfileAt(index: number): Promise<boolean> {
    const { state, writes } = this;
    const store = this.ports.profile();
    const target = store.profiles[index];
    if (!target || target.active) return false;
    const previousIndex = store.profiles.findIndex((profile) => profile.active);
    const switched = store.profiles.map((profile, i) => ({ ...profile, active: i === index }));
    // Storage that refuses the switched list sends nothing: the switch could not be kept.
    if (!store.canStore(switched)) {
      writes.notifyFailure();
      return false;
    }
    const keys = cloneDeep(target.mouseKeys);
    const record = cloneDeep(target.defaultConfig) as MouseConfig;
    const api = state.current.connectedMouse;
    if (!api) {
      if (!store.activeProfile(index)) {
        writes.notifyFailure();
        return false;
      }
      state.set({ profileIndex: index, mouseKeys: keys, mouseConfigInfo: record, dpiSyncData: true });
      return true;
    }

    const before = { keys: writes.held.keys, config: writes.held.config };
    const sent = await this.writeProfile(api, keys, record);
    if (sent.keys && sent.settings && sent.lighting && this.ports.profile().activeProfile(index)) {
      state.set({ profileIndex: index });
      return true;
    }

    console.error("Switching the profile failed: a write did not go out");
    state.set({ profileIndex: Math.max(previousIndex, 0) });
    const old = before.config;
    const putBack: Array<Promise<boolean>> = [];
    if (sent.keys) putBack.push(writes.writeKeys(api, before.keys, () => api.setMouseKeys(before.keys)));
    if (sent.settings && old) putBack.push(writes.writeConfig(api, old));
    if (sent.lighting && old) putBack.push(writes.writeLighting(api, old.lighting_effect));
    if (!(await Promise.all(putBack)).every(Boolean)) console.error("The previous profile could not be written back to the mouse");
    state.set({ dpiSyncData: true });
    writes.notifyFailure();
    return false;
  }
}
