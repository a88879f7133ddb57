// Performance choices against the simulated mouse: what goes out, in which
// order, and that quick choices and DPI commits made meanwhile all survive.
import { afterEach, describe, expect, it, vi } from "vitest";
import { createSimulatedHid, type SimulatedHid, type SimulatedHidOptions } from "../../../tests/sim";
import { connectDevice } from "../../device/connect";
import { DEVICE_FILTERS } from "../../device/filters";
import type { MouseConfig } from "../../device/mouseConfig";
import type { MouseProtocol } from "../../device/protocol";
import { mergeAndSendConfig, SettingsChangeQueue, type SettingsMouse, type SettingsWriterDeps } from "./configWriter";

const FACTORY: MouseConfig = {
  lighting_effect: 0,
  report_rate: 3,
  dpi_count: 6,
  dpi_flag: 6,
  dpi_index: 2,
  dpi1_value: 800,
  dpi2_value: 1600,
  dpi3_value: 2400,
  dpi4_value: 3200,
  dpi5_value: 4800,
  dpi6_value: 12800,
  scroll_flag: 0,
  lod_value: 1,
  sensor_flag: 0,
  key_respond: 8,
  sleep_light: 20,
  highspeed_mode: 0,
  wakeup_flag: 1,
};

const cleanups: Array<() => void> = [];
afterEach(() => {
  while (cleanups.length) cleanups.pop()!();
  vi.restoreAllMocks();
});

interface Rig {
  sim: SimulatedHid;
  api: MouseProtocol;
  /** The context's record as the writer leaves it. */
  context: { record: MouseConfig | undefined; stored: MouseConfig[] };
  deps: SettingsWriterDeps;
}

async function rig(options: SimulatedHidOptions = {}, record: MouseConfig | null = { ...FACTORY }): Promise<Rig> {
  const sim = createSimulatedHid({ plugged: ["receiver"], granted: ["receiver"], ...options });
  cleanups.push(sim.install());
  const api = (await connectDevice(DEVICE_FILTERS, "ZK VORSEL"))!;
  expect(api).toBeDefined();
  const context = { record: record ?? undefined, stored: [] as MouseConfig[] };
  const deps: SettingsWriterDeps = {
    mouse: () => api,
    record: () => context.record,
    store: (next) => {
      context.record = next;
      context.stored.push(next);
    },
    stageCount: () => 6,
  };
  return { sim, api, context, deps };
}

/** The record that the last configuration write carried, as the mouse decoded it. */
const written = (sim: SimulatedHid) => sim.decode.settings();

describe("one choice", () => {
  it("lighting: the lighting command, then the read, then the whole record", async () => {
    const { sim, context, deps } = await rig();
    await new SettingsChangeQueue(deps).submit({ lighting_effect: 8 }, (mouse) => void mouse.setLightMode(8));
    await sim.whenIdle();
    expect(sim.log.commands()).toEqual([0x21, 0x0e, 0x0f]);
    expect(written(sim)).toMatchObject({ lighting_effect: 8, report_rate: 3, dpi_index: 2, scroll_flag: 0 });
    expect(context.record).toEqual({ ...FACTORY, lighting_effect: 8 });
    expect(sim.violations).toEqual([]);
  });

  it("takes the mouse's own stage change, made on the mouse since the record was read", async () => {
    const { sim, context, deps } = await rig();
    sim.send.dpiStage(4);
    await sim.whenIdle();
    sim.log.clear();
    await mergeAndSendConfig({ scroll_flag: 1 }, deps);
    await sim.whenIdle();
    expect(written(sim)).toMatchObject({ dpi_index: 4, scroll_flag: 1 });
    expect(context.record?.dpi_index).toBe(4);
  });

  it("still writes when the read gets no answer: the context's values with the change", async () => {
    const { sim, context, deps } = await rig({ mouse: { settings: { dpi_index: 5 } } });
    sim.faults.noReply({ command: 0x0e });
    await mergeAndSendConfig({ report_rate: 0 }, deps);
    await sim.whenIdle();
    expect(sim.log.commands()).toEqual([0x0e, 0x0f]);
    expect(written(sim)).toMatchObject({ report_rate: 0, dpi_index: 2 });
    expect(context.record).toEqual({ ...FACTORY, report_rate: 0 });
  });

  it.each([
    ["below the first stage (the mouse sent 0 on the wire)", -1, 0],
    ["past the last stage", 7, 5],
  ])("a stage index %s never reaches the write", async (_name, held, sent) => {
    const { sim, context, deps } = await rig({ mouse: { settings: { dpi_index: held } } });
    await mergeAndSendConfig({ scroll_flag: 1 }, deps);
    await sim.whenIdle();
    expect(written(sim).dpi_index).toBe(sent);
    expect(context.record?.dpi_index).toBe(sent);
  });

  it("without a mouse or a record it stores and writes nothing", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { sim, context, deps } = await rig({}, null);
    await mergeAndSendConfig({ scroll_flag: 1 }, deps);
    await mergeAndSendConfig({ scroll_flag: 1 }, { ...deps, mouse: () => undefined, record: () => ({ ...FACTORY }) });
    await sim.whenIdle();
    expect(sim.log.commands()).toEqual([]);
    expect(context.stored).toEqual([]);
    expect(warn).toHaveBeenCalledWith("connectedMouse or mouseConfigInfo is null");
  });

  it("a failing read falls back to the context's record with the change", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const writes: MouseConfig[] = [];
    const mouse: SettingsMouse = {
      getMouseConfigInfo: () => Promise.reject(new Error("device gone")),
      setMouseConfigData: async (record) => {
        writes.push(record);
        return true;
      },
      setLightMode: async () => true,
    };
    const context = { record: { ...FACTORY } as MouseConfig | undefined };
    await mergeAndSendConfig(
      { lighting_effect: 3 },
      { mouse: () => mouse, record: () => context.record, store: (r) => (context.record = r), stageCount: () => 6 },
    );
    expect(writes).toEqual([{ ...FACTORY, lighting_effect: 3 }]);
    expect(context.record).toEqual({ ...FACTORY, lighting_effect: 3 });
  });
});

describe("choices in a row", () => {
  it("two quick choices both reach the mouse, the second merged into the first", async () => {
    const { sim, context, deps } = await rig();
    const queue = new SettingsChangeQueue(deps);
    const first = queue.submit({ lighting_effect: 6 }, (mouse) => void mouse.setLightMode(6));
    const second = queue.submit({ report_rate: 1 });
    expect(queue.pending()).toEqual({ lighting_effect: 6, report_rate: 1 });
    await Promise.all([first, second]);
    await sim.whenIdle();
    expect(sim.log.commands()).toEqual([0x21, 0x0e, 0x0f, 0x0e, 0x0f]);
    expect(written(sim)).toMatchObject({ lighting_effect: 6, report_rate: 1 });
    expect(context.record).toMatchObject({ lighting_effect: 6, report_rate: 1 });
    expect(queue.pending()).toEqual({});
  });

  it("a DPI commit made while a choice is reading survives the choice's write", async () => {
    const { sim, api, context, deps } = await rig();
    // The DPI page commits 5000 into stage 3 right after the choice's read went out.
    const dpiCommit = () => {
      const record = { ...context.record!, dpi_index: 3, dpi4_value: 5000 };
      context.record = record;
      void api.setMouseConfigData(record);
    };
    const mouse: SettingsMouse = {
      getMouseConfigInfo: () => {
        const reading = api.getMouseConfigInfo();
        dpiCommit();
        return reading;
      },
      setMouseConfigData: (record) => api.setMouseConfigData(record),
      setLightMode: (effect) => api.setLightMode(effect),
    };
    await new SettingsChangeQueue({ ...deps, mouse: () => mouse }).submit({ scroll_flag: 1 });
    await sim.whenIdle();
    expect(sim.log.commands()).toEqual([0x0e, 0x0f, 0x0f]);
    expect(written(sim)).toMatchObject({ scroll_flag: 1, dpi_index: 3, dpi: [800, 1600, 2400, 5000, 4800, 12800] });
    expect(context.record).toMatchObject({ scroll_flag: 1, dpi_index: 3, dpi4_value: 5000 });
  });

  it("a choice that fails does not hold up the next one", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { sim, context, deps } = await rig();
    let refusals = 2;
    const queue = new SettingsChangeQueue({
      ...deps,
      store: (record) => {
        if (refusals-- > 0) throw new Error("storage full");
        deps.store(record);
      },
    });
    const failed = queue.submit({ lighting_effect: 2 });
    const next = queue.submit({ scroll_flag: 1 });
    await expect(failed).rejects.toThrow("storage full");
    await next;
    await sim.whenIdle();
    expect(context.record).toMatchObject({ scroll_flag: 1, lighting_effect: 0 });
    expect(written(sim)).toMatchObject({ scroll_flag: 1 });
    expect(queue.pending()).toEqual({});
  });
});
