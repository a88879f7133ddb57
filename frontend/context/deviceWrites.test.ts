// The one road of every write, against the simulated mouse: what goes out and
// in which order, and that a write that did not go out raises `setFail`, leaves
// the profile as it was and brings back what the mouse holds.
import { describe, expect, it, vi } from "vitest";
import type { SimulatedHid } from "../../tests/sim";
import { WRITE_TIMEOUT_MS } from "../device/channel";
import type { MouseConfig } from "../device/mouseConfig";
import type { Macro, MouseKey } from "../model/types";
import { bound, commands, connected, FACTORY_CONFIG, FACTORY_KEYS, macro, PROFILES_KEY, profile } from "./testing/sessionRig";

const SET_FAIL = { key: "setFail", status: "error" };

/** The keys with button `index` given a keyboard key (type 0x10, usage `usage`). */
function withKey(keys: readonly MouseKey[], index: number, usage: number): MouseKey[] {
  return keys.map((key, i) => (i === index ? { ...key, keyName: "key " + usage, type: 0x10, code1: 0, code2: usage, code3: 0 } : key));
}

const slots = (sim: SimulatedHid) => sim.decode.keys().slice(0, 5).map((k) => [k.type, k.code1, k.code2]);

/** Two profiles, the second active: writes must land in the second. */
const TWO_PROFILES = { [PROFILES_KEY]: JSON.stringify([profile("onboardConfig", false), profile("Work", true)]) };

/** How a write can fail to go out (a write that never settles fails after the channel's write bound). */
const REFUSALS: Array<[string, (sim: SimulatedHid, command: number) => void]> = [
  ["refused", (sim, command) => void sim.faults.rejectWrite({ command })],
  ["never settles", (sim, command) => void sim.faults.hangWrite({ command })],
];
/** A limit for the tests with a write that never settles: the write bound and the rest. */
const HANG_LIMIT_MS = 4 * WRITE_TIMEOUT_MS;

describe("applyKeys", () => {
  it("writes the key table, then stores the keys into the current profile", async () => {
    const { sim, session, profiles, notices } = await connected({ stored: TWO_PROFILES });
    const keys = withKey(session.state.mouseKeys, 1, 0x04);
    await expect(session.applyKeys(keys)).resolves.toBe(true);
    expect(commands(sim)).toEqual([0x09]);
    expect(slots(sim)[1]).toEqual([0x10, 0, 0x04]);
    expect(session.state.mouseKeys).toEqual(keys);
    expect(profiles.profiles[1].mouseKeys).toEqual(keys);
    expect(profiles.profiles[0].mouseKeys).toEqual(FACTORY_KEYS);
    expect(notices).toEqual([]);
  });

  it.each(REFUSALS)("a key table that %s: setFail, the keys the mouse holds, the profile unchanged", async (_name, refuse) => {
    const { sim, session, profiles, notices } = await connected({ stored: TWO_PROFILES });
    const before = session.state.mouseKeys;
    refuse(sim, 0x09);
    await expect(session.applyKeys(withKey(before, 2, 0x05))).resolves.toBe(false);
    expect(notices).toEqual([SET_FAIL]);
    expect(session.state.mouseKeys).toEqual(before);
    expect(profiles.profiles[1].mouseKeys).toEqual(before);
    expect(slots(sim)[2]).toEqual([0x20, 4, 0]);
  }, HANG_LIMIT_MS);

  it.each([
    ["the first refused, the second taken", 1, true],
    ["the first taken, the second refused", 2, false],
  ])("two assignments in a row, %s: page and profile end with what the mouse holds", async (_name, nth, secondTaken) => {
    const { sim, session, profiles, notices } = await connected();
    const first = withKey(session.state.mouseKeys, 1, 0x04);
    const second = withKey(first, 2, 0x05); // made before the first has gone out
    sim.faults.rejectWrite({ command: 0x09, nth });
    const results = await Promise.all([session.applyKeys(first), session.applyKeys(second)]);
    expect(results).toEqual([!secondTaken, secondTaken]);
    const held = secondTaken ? second : first;
    expect(slots(sim)).toEqual(held.map((k) => [k.type, k.code1, k.code2]));
    expect(session.state.mouseKeys).toEqual(held);
    expect(profiles.profiles[0].mouseKeys).toEqual(held);
    expect(notices).toEqual([SET_FAIL]);
  });

  it("without a connected mouse goes into the context and the profile only", async () => {
    const { sim, session, profiles } = await connected();
    session.disconnectMouse();
    const keys = withKey(session.state.mouseKeys, 3, 0x06);
    await expect(session.applyKeys(keys)).resolves.toBe(true);
    expect(commands(sim)).toEqual([]);
    expect(session.state.mouseKeys).toEqual(keys);
    expect(profiles.profiles[0].mouseKeys).toEqual(keys);
  });
});

describe("applyConfig: the DPI page's writes", () => {
  it("writes the whole record with the change on top at once, commits in the order made", async () => {
    const { sim, session, profiles } = await connected({ stored: TWO_PROFILES, mouse: { settings: { scroll_flag: 1 } } });
    const first = session.applyConfig({ dpi_index: 3, dpi4_value: 5000 });
    const second = session.applyConfig({ dpi_index: 4 });
    expect(session.state.mouseConfigInfo).toMatchObject({ dpi_index: 4, dpi4_value: 5000 });
    await expect(Promise.all([first, second])).resolves.toEqual([true, true]);
    expect(commands(sim)).toEqual([0x0f, 0x0f]);
    expect(sim.decode.settings()).toMatchObject({ dpi_index: 4, dpi: [800, 1600, 2400, 5000, 4800, 12800], scroll_flag: 1 });
    expect(profiles.profiles[1].defaultConfig).toMatchObject({ dpi_index: 4, dpi4_value: 5000, scroll_flag: 1 });
  });

  it("without a record (the connect's read went unanswered) reads the mouse's record first", async () => {
    const { sim, session, profiles, notices } = await connected({
      faultsBeforeConnect: (s) => s.faults.noReply({ command: 0x0e }),
      mouse: { settings: { scroll_flag: 1, lighting_effect: 7 } },
    });
    expect(session.state.mouseConfigInfo).toBeUndefined();
    notices.length = 0;
    await expect(session.applyConfig({ dpi_index: 4 })).resolves.toBe(true);
    expect(commands(sim)).toEqual([0x0e, 0x0f]);
    expect(sim.decode.settings()).toMatchObject({ dpi_index: 4, scroll_flag: 1, lighting_effect: 7 });
    expect(profiles.profiles[0].defaultConfig).toMatchObject({ dpi_index: 4, scroll_flag: 1, lighting_effect: 7 });
    expect(notices).toEqual([]);
  });

  it("without a record that the mouse still does not give: setFail, nothing written or stored", async () => {
    const { sim, session, profiles, notices } = await connected({
      faultsBeforeConnect: (s) => s.faults.noReply({ command: 0x0e, times: "always" }),
    });
    const stored = profiles.profiles[0];
    notices.length = 0;
    await expect(session.applyConfig({ dpi_index: 4 })).resolves.toBe(false);
    expect(commands(sim)).toEqual([0x0e]);
    expect(session.state.mouseConfigInfo).toBeUndefined();
    expect(profiles.profiles[0]).toEqual(stored);
    expect(notices).toEqual([SET_FAIL]);
  });

  it("a mouse whose first stage is 0 does not lock the page: the write sends the profile's record with the change", async () => {
    const own = { ...profile("onboardConfig", true), defaultConfig: { ...FACTORY_CONFIG, dpi1_value: 3000, lighting_effect: 4 } };
    const { sim, session, profiles, notices } = await connected({
      stored: { [PROFILES_KEY]: JSON.stringify([own]) },
      mouse: { settings: { dpi: [0, 1600, 2400, 3200, 4800, 12800], lighting_effect: 200 } },
    });
    // The connect could not use the mouse's record (the first stage is 0).
    expect(session.state.mouseConfigInfo).toBeUndefined();
    notices.length = 0;
    await expect(session.applyConfig({ dpi_index: 3, dpi4_value: 5000 })).resolves.toBe(true);
    expect(commands(sim)).toEqual([0x0e, 0x0f]);
    expect(sim.decode.settings()).toMatchObject({ dpi: [3000, 1600, 2400, 5000, 4800, 12800], dpi_index: 3, lighting_effect: 4 });
    expect(profiles.profiles[0].defaultConfig).toMatchObject({ dpi1_value: 3000, dpi4_value: 5000, dpi_index: 3 });
    expect(sim.violations).toEqual([]);
    expect(notices).toEqual([]);
    // The next connect reads a record it can use.
    expect(sim.decode.settings().dpi[0]).toBe(3000);
  });

  it("a stored record with values the mouse does not take sends what the mouse holds there instead", async () => {
    const { sim, session } = await connected({ mouse: { settings: { lighting_effect: 6, scroll_flag: 1 } } });
    session.setMouseConfigInfo({ ...session.state.mouseConfigInfo!, lighting_effect: 200, scroll_flag: 9, dpi_count: 0, dpi2_value: 0 });
    await expect(session.applyConfig({ dpi_index: 1 })).resolves.toBe(true);
    expect(sim.decode.settings()).toMatchObject({ lighting_effect: 6, scroll_flag: 1, dpi_count: 6, dpi_index: 1, dpi: [800, 1600, 2400, 3200, 4800, 12800] });
    expect(session.state.mouseConfigInfo).toMatchObject({ lighting_effect: 6, scroll_flag: 1, dpi_count: 6, dpi2_value: 1600 });
    expect(sim.violations).toEqual([]);
  });

  it.each(REFUSALS)("a write that %s: setFail, the record the mouse holds back (the DPI page reloads), the profile unchanged", async (_name, refuse) => {
    const { sim, session, profiles, notices } = await connected();
    const held = session.state.mouseConfigInfo;
    const stored = profiles.profiles[0].defaultConfig;
    refuse(sim, 0x0f);
    session.setDpiSyncData(false);
    await expect(session.applyConfig({ dpi_index: 5, dpi6_value: 6000 })).resolves.toBe(false);
    expect(session.state.mouseConfigInfo).toEqual(held);
    expect(session.state.dpiSyncData).toBe(true);
    expect(profiles.profiles[0].defaultConfig).toEqual(stored);
    expect(sim.decode.settings().dpi_index).toBe(2);
    expect(notices).toEqual([SET_FAIL]);
  }, HANG_LIMIT_MS);

  it.each([
    ["below the first stage", -1, 0],
    ["past the last stage", 7, 5],
  ])("a stage index %s never reaches the write", async (_name, index, sent) => {
    const { sim, session } = await connected();
    await session.applyConfig({ dpi_index: index });
    expect(sim.decode.settings().dpi_index).toBe(sent);
    expect(session.state.mouseConfigInfo?.dpi_index).toBe(sent);
  });

  it("without a connected mouse writes and stores nothing", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { sim, session, profiles, notices } = await connected();
    const stored = profiles.profiles[0];
    session.disconnectMouse();
    await expect(session.applyConfig({ dpi_index: 4 })).resolves.toBe(false);
    expect(commands(sim)).toEqual([]);
    expect(profiles.profiles[0]).toEqual(stored);
    expect(notices).toEqual([]);
    expect(warn).toHaveBeenCalledWith("connectedMouse or mouseConfigInfo is null");
    warn.mockRestore();
  });
});

describe("applyConfig: the performance choices (read first)", () => {
  const choice = (change: Partial<MouseConfig>) => [change, { readFirst: true, lighting: "lighting_effect" in change }] as const;

  it("lighting: the lighting command, then the read, then the whole record, then the profile", async () => {
    const { sim, session, profiles } = await connected({ stored: TWO_PROFILES });
    const before = session.state.mouseConfigInfo;
    await expect(session.applyConfig(...choice({ lighting_effect: 8 }))).resolves.toBe(true);
    expect(commands(sim)).toEqual([0x21, 0x0e, 0x0f]);
    expect(sim.decode.settings()).toMatchObject({ lighting_effect: 8, report_rate: 3, dpi_index: 2, scroll_flag: 0 });
    expect(session.state.mouseConfigInfo).toEqual({ ...before, lighting_effect: 8 });
    expect(profiles.profiles[1].defaultConfig.lighting_effect).toBe(8);
    expect(sim.violations).toEqual([]);
  });

  it("takes the mouse's own stage change, made on the mouse without a report", async () => {
    const { sim, session } = await connected();
    sim.mouse.setDpiStage(4); // no report: only the read tells
    await session.applyConfig(...choice({ scroll_flag: 1 }));
    expect(sim.decode.settings()).toMatchObject({ dpi_index: 4, scroll_flag: 1 });
    expect(session.state.mouseConfigInfo?.dpi_index).toBe(4);
  });

  it("still writes when the read gets no answer: the context's values with the change", async () => {
    const { sim, session } = await connected({ mouse: { settings: { dpi_index: 5 } } });
    sim.mouse.setDpiStage(1);
    sim.faults.noReply({ command: 0x0e });
    await expect(session.applyConfig(...choice({ report_rate: 0 }))).resolves.toBe(true);
    expect(commands(sim)).toEqual([0x0e, 0x0f]);
    expect(sim.decode.settings()).toMatchObject({ report_rate: 0, dpi_index: 5 });
  });

  it("two quick choices both reach the mouse, the second merged into the first, both shown at once", async () => {
    const { sim, session } = await connected();
    const first = session.applyConfig(...choice({ lighting_effect: 6 }));
    const second = session.applyConfig(...choice({ report_rate: 1 }));
    expect(session.state.mouseConfigInfo).toMatchObject({ lighting_effect: 6, report_rate: 1 });
    await expect(Promise.all([first, second])).resolves.toEqual([true, true]);
    expect(commands(sim)).toEqual([0x21, 0x0e, 0x0f, 0x0e, 0x0f]);
    expect(sim.decode.settings()).toMatchObject({ lighting_effect: 6, report_rate: 1 });
  });

  it("a DPI commit made while a choice is reading survives the choice's write", async () => {
    const { sim, session, api } = await connected();
    // The DPI page commits 5000 into stage 3 right after the choice's read went out.
    const read = api.getMouseConfigInfo.bind(api);
    let dpi: Promise<boolean> | undefined;
    vi.spyOn(api, "getMouseConfigInfo").mockImplementationOnce(() => {
      const reading = read();
      dpi = session.applyConfig({ dpi_index: 3, dpi4_value: 5000 });
      return reading;
    });
    await session.applyConfig(...choice({ scroll_flag: 1 }));
    await dpi;
    expect(commands(sim)).toEqual([0x0e, 0x0f, 0x0f]);
    expect(sim.decode.settings()).toMatchObject({ scroll_flag: 1, dpi_index: 3, dpi: [800, 1600, 2400, 5000, 4800, 12800] });
    expect(session.state.mouseConfigInfo).toMatchObject({ scroll_flag: 1, dpi_index: 3, dpi4_value: 5000 });
  });

  it("a refused choice: setFail, the record the mouse holds shown, the next choice still runs", async () => {
    const { sim, session, profiles, notices } = await connected();
    const stored = profiles.profiles[0].defaultConfig;
    sim.faults.rejectWrite({ command: 0x0f });
    const refused = session.applyConfig(...choice({ scroll_flag: 1 }));
    await expect(refused).resolves.toBe(false);
    expect(session.state.mouseConfigInfo?.scroll_flag).toBe(0);
    expect(profiles.profiles[0].defaultConfig).toEqual(stored);
    expect(notices).toEqual([SET_FAIL]);
    await expect(session.applyConfig(...choice({ report_rate: 2 }))).resolves.toBe(true);
    expect(sim.decode.settings()).toMatchObject({ report_rate: 2, scroll_flag: 0 });
  });

  it("a lighting command that did not go out is a failure too", async () => {
    const { sim, session, notices } = await connected();
    sim.faults.rejectWrite({ command: 0x21 });
    await expect(session.applyConfig(...choice({ lighting_effect: 3 }))).resolves.toBe(false);
    expect(notices).toEqual([SET_FAIL]);
  });

  it("without a record reads it first; when the mouse does not give it, nothing goes out", async () => {
    const { sim, session, notices } = await connected({
      faultsBeforeConnect: (s) => s.faults.noReply({ command: 0x0e, times: 2 }),
      mouse: { settings: { dpi_index: 1 } },
    });
    notices.length = 0;
    await expect(session.applyConfig(...choice({ lighting_effect: 3 }))).resolves.toBe(false);
    expect(commands(sim)).toEqual([0x0e]);
    expect(notices).toEqual([SET_FAIL]);
    sim.log.clear();
    await expect(session.applyConfig(...choice({ lighting_effect: 3 }))).resolves.toBe(true);
    expect(commands(sim)).toEqual([0x0e, 0x21, 0x0e, 0x0f]);
    expect(sim.decode.settings()).toMatchObject({ lighting_effect: 3, dpi_index: 1 });
  });
});
