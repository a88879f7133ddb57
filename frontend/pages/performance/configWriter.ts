// Writing one performance choice: read the mouse's record, merge, store, write.
// Choices run one after the other, and each merges into the latest record, so
// that neither a second quick choice nor a DPI commit made meanwhile is lost.
import { DPI_VALUE_FIELDS, type MouseConfig } from "../../device/mouseConfig";
import type { MouseProtocol } from "../../device/protocol";
import { withStageInRange } from "../common/settingsRecord";

/** One field of the record: what a performance choice changes. */
export type ConfigChange = Pick<MouseConfig, "lighting_effect" | "report_rate" | "scroll_flag">;

/** The mouse operations a choice uses. */
export type SettingsMouse = Pick<MouseProtocol, "getMouseConfigInfo" | "setMouseConfigData" | "setLightMode">;

export interface SettingsWriterDeps {
  /** The connected mouse now, if any. */
  mouse(): SettingsMouse | undefined;
  /** The device context's record now (the latest, not the one a handler started with). */
  record(): MouseConfig | undefined;
  /** Puts a record into the device context and the current profile. */
  store(record: MouseConfig): void;
  /** How many DPI stages there are. */
  stageCount(): number;
}

/** The fields that the mouse's own record decides in a merge. */
export const MOUSE_DECIDED_FIELDS = ["dpi_index", "dpi_count", ...DPI_VALUE_FIELDS] as const;
type MouseDecidedField = (typeof MOUSE_DECIDED_FIELDS)[number];

/**
 * Reads the mouse's record and writes the context's record with the mouse's
 * DPI fields and `change` on top. A DPI field that changed in the context while
 * the read was under way (a DPI commit, written after the read was queued)
 * keeps the context's value: the mouse's answer predates it. Without a mouse or
 * a record nothing is stored or written. A failure falls back to writing the
 * context's record with the change.
 */
export async function mergeAndSendConfig(change: ConfigChange, deps: SettingsWriterDeps): Promise<void> {
  const mouse = deps.mouse();
  const before = deps.record();
  if (!mouse || !before) {
    console.warn("connectedMouse or mouseConfigInfo is null");
    return;
  }
  const asked: Partial<Record<MouseDecidedField, number | undefined>> = {};
  for (const field of MOUSE_DECIDED_FIELDS) asked[field] = before[field];
  try {
    const fresh = await mouse.getMouseConfigInfo();
    const latest = deps.record() ?? before;
    const merged: MouseConfig = { ...latest };
    for (const field of MOUSE_DECIDED_FIELDS) {
      const value = fresh?.[field];
      if (value === undefined || value === null) continue;
      if (!Object.is(latest[field], asked[field])) continue;
      merged[field] = value;
    }
    Object.assign(merged, change);
    const record = withStageInRange(merged, deps.stageCount());
    deps.store(record);
    await mouse.setMouseConfigData(record);
    console.log("配置更新成功:", change);
  } catch (error) {
    console.error("配置更新失败:", error);
    const fallback = withStageInRange({ ...(deps.record() ?? before), ...change }, deps.stageCount());
    deps.store(fallback);
    await mouse.setMouseConfigData(fallback);
  }
}

/**
 * Runs performance choices one at a time, in the order made. Each choice
 * waits until the one before it has written its record.
 */
export class SettingsChangeQueue {
  private tail: Promise<void> = Promise.resolve();
  private waiting: ConfigChange[] = [];

  constructor(private readonly deps: SettingsWriterDeps) {}

  /**
   * Queues a choice. `first` runs when the choice's turn comes, before the
   * read (the lighting command goes there). Resolves when the choice is written.
   */
  submit(change: ConfigChange, first?: (mouse: SettingsMouse) => void): Promise<void> {
    const entry = { ...change };
    this.waiting.push(entry);
    const settle = () => {
      const i = this.waiting.indexOf(entry);
      if (i >= 0) this.waiting.splice(i, 1);
    };
    const deps: SettingsWriterDeps = {
      ...this.deps,
      store: (record) => {
        settle();
        this.deps.store(record);
      },
    };
    const run = this.tail.then(() => {
      const mouse = this.deps.mouse();
      if (mouse && first) first(mouse);
      return mergeAndSendConfig(entry, deps);
    });
    const done = run.finally(settle);
    this.tail = done.then(
      () => undefined,
      () => undefined,
    );
    return done;
  }

  /** The changes of choices not yet stored, later ones on top. */
  pending(): ConfigChange {
    return Object.assign({}, ...this.waiting) as ConfigChange;
  }
}
