// The factory resets of buttons and settings, driven against the simulated mouse.
import { describe, expect, it } from "vitest";
import { bound, commands, connected, FACTORY_CONFIG, FACTORY_KEYS, macro, MACROS_KEY, profile, PROFILES_KEY } from "./testing/sessionRig";

describe("resetSingleKey", () => {
  it("removes a fire-key macro, re-indexes every profile and uploads the macros before the keys", async () => {
    // Macros: 0 "One", 1 the fire-key macro, 2 "Three".
    const macros = [macro("One"), macro("Fire key 1", "KeyF"), macro("Three", "KeyT")];
    const current = bound(FACTORY_KEYS, { 1: 1, 2: 2, 4: 0 });
    const other = bound(FACTORY_KEYS, { 3: 1, 4: 2 });
    const { sim, session, api, profiles, macros: store, notices } = await connected({
      stored: {
        [PROFILES_KEY]: JSON.stringify([profile("onboardConfig", true, current), profile("Game", false, other)]),
        [MACROS_KEY]: JSON.stringify(macros),
      },
      mouse: { keys: current.map((k) => [k.type, k.code1, k.code2, k.code3]) },
    });

    await session.resetSingleKey(api, 1);
    await sim.whenIdle();

    expect(store.macroList.map((m) => m.name)).toEqual(["One", "Three"]);
    const keys = session.state.mouseKeys;
    expect(keys.map((k) => [k.type, k.code1])).toEqual([
      [0x20, 1],
      [0x20, 2], // the reset button itself
      [0x70, 1], // "Three" moved up
      [0x20, 8],
      [0x70, 0], // "One" stays
    ]);
    expect(keys[1].keyName).toBe("rightButton");
    expect(profiles.profiles[0].mouseKeys).toEqual(keys);
    // The other profile: its fire-key button falls back to its own factory action, the rest follows.
    expect(profiles.profiles[1].mouseKeys.map((k) => [k.keyName, k.type, k.code1])).toEqual([
      ["leftButton", 0x20, 1],
      ["rightButton", 0x20, 2],
      ["middleButton", 0x20, 4],
      ["Backward", 0x20, 8],
      ["macro 2", 0x70, 1],
    ]);

    const sent = commands(sim);
    expect(sent.indexOf(0x10)).toBeGreaterThan(-1);
    expect(sent.slice(-1)).toEqual([0x09]);
    expect(sent.filter((c) => c === 0x09)).toHaveLength(1);
    expect(sent.indexOf(0x10)).toBeLessThan(sent.indexOf(0x09));
    expect(sim.decode.macros().map((m) => m.position)).toEqual([0, 1]);
    expect(sim.decode.keys().slice(0, 5).map((k) => [k.type, k.code1])).toEqual(keys.map((k) => [k.type, k.code1]));
    expect(sim.violations).toEqual([]);
    expect(notices).toEqual([]);
  });

  it("resets a button bound to an ordinary macro alone and writes only the keys", async () => {
    const current = bound(FACTORY_KEYS, { 2: 0 });
    const { sim, session, api, macros } = await connected({
      stored: {
        [PROFILES_KEY]: JSON.stringify([profile("onboardConfig", true, current)]),
        [MACROS_KEY]: JSON.stringify([macro("One")]),
      },
      mouse: { keys: current.map((k) => [k.type, k.code1, k.code2, k.code3]) },
    });
    await session.resetSingleKey(api, 2);
    await sim.whenIdle();
    expect(macros.macroList).toHaveLength(1);
    expect(session.state.mouseKeys[2]).toMatchObject({ type: 0x20, code1: 4, keyName: "middleButton" });
    expect(commands(sim)).toEqual([0x09]);
  });
});

describe("resetAllMouseKeys", () => {
  it("writes only the factory key table when there is no fire-key macro", async () => {
    const { sim, session, api, storage } = await connected({
      stored: { fireKey_delayTime: "30", fireKey_times: "3", [MACROS_KEY]: JSON.stringify([macro("One")]) },
    });
    await session.resetAllMouseKeys(api);
    await sim.whenIdle();
    expect(commands(sim)).toEqual([0x09]);
    expect(sim.log.outputs(0x09)[0].bytes.slice(0, 8)).toEqual([0x55, 0x09, 0xa5, 0x22, 0x20, 0, 0, 0]);
    expect([storage.getItem("fireKey_delayTime"), storage.getItem("fireKey_times")]).toEqual([null, null]);
  });

  it("removes every fire-key macro, uploads the rest after the key table and re-indexes other profiles", async () => {
    // 0 fire, 1 "A", 2 fire, 3 "B"
    const macros = [macro("Fire key x"), macro("A"), macro("Fire key y"), macro("B")];
    const other = bound(FACTORY_KEYS, { 1: 0, 2: 1, 3: 3, 4: 2 });
    const { sim, session, api, profiles, macros: store } = await connected({
      stored: {
        [PROFILES_KEY]: JSON.stringify([profile("onboardConfig", true, bound(FACTORY_KEYS, { 1: 3 })), profile("Game", false, other)]),
        [MACROS_KEY]: JSON.stringify(macros),
      },
    });
    await session.resetAllMouseKeys(api);
    await sim.whenIdle();

    expect(store.macroList.map((m) => m.name)).toEqual(["A", "B"]);
    expect(session.state.mouseKeys).toEqual(FACTORY_KEYS);
    expect(profiles.profiles[0].mouseKeys).toEqual(FACTORY_KEYS);
    expect(profiles.profiles[1].mouseKeys.map((k) => [k.type, k.code1])).toEqual([
      [0x20, 1],
      [0x20, 2], // bound to a removed fire-key macro: its factory action
      [0x70, 0], // "A"
      [0x70, 1], // "B"
      [0x20, 16], // removed fire-key macro
    ]);
    const sent = commands(sim);
    expect(sent[0]).toBe(0x09);
    expect(sent[sent.length - 1]).toBe(0x10);
    expect(sim.decode.macros()).toHaveLength(2);
    expect(sim.violations).toEqual([]);
  });

  it("reports a key table that did not go out instead of succeeding, and changes nothing", async () => {
    const current = bound(FACTORY_KEYS, { 1: 1 });
    const stored = {
      fireKey_times: "3",
      [PROFILES_KEY]: JSON.stringify([profile("onboardConfig", true, current)]),
      [MACROS_KEY]: JSON.stringify([macro("One"), macro("Fire key 1")]),
    };
    const { sim, session, api, notices, profiles, macros, storage } = await connected({
      stored,
      mouse: { keys: current.map((k) => [k.type, k.code1, k.code2, k.code3]) },
    });
    const shown = session.state.mouseKeys;
    sim.faults.rejectWrite({ command: 0x09 });
    await expect(session.resetAllMouseKeys(api)).resolves.toBe(false);
    expect(notices).toEqual([{ key: "setFail", status: "error" }]);
    expect(session.state.mouseKeys).toEqual(shown);
    expect(profiles.profiles[0].mouseKeys).toEqual(shown);
    expect(macros.macroList).toHaveLength(2);
    expect(storage.getItem("fireKey_times")).toBe("3");
    expect(commands(sim)).toEqual([0x09]);
  });
});

describe("restoreFactorySettings", () => {
  it("writes settings, lighting and the key table in order and removes both fire-key settings", async () => {
    const stored = {
      fireKey_delayTime: "30",
      fireKey_times: "3",
      [PROFILES_KEY]: JSON.stringify([{ ...profile("onboardConfig", true), defaultConfig: { ...FACTORY_CONFIG, dpi1_value: 1000, extra: 7 } }]),
    };
    const { sim, session, api, storage, profiles } = await connected({
      stored,
      mouse: { settings: { dpi: [1000, 1600, 2400, 3200, 4800, 12800], lighting_effect: 3, dpi_index: 5 } },
    });
    session.setMouseKeys(bound(FACTORY_KEYS, { 1: 0 }));

    await session.restoreFactorySettings(api);
    await sim.whenIdle();

    expect(commands(sim)).toEqual([0x0f, 0x21, 0x09]);
    expect([storage.getItem("fireKey_delayTime"), storage.getItem("fireKey_times")]).toEqual([null, null]);
    expect(session.state.mouseKeys).toEqual(FACTORY_KEYS);
    expect(session.state.dpiSyncData).toBe(true);
    expect(session.state.mouseConfigInfo).toMatchObject({ dpi1_value: 800, dpi_index: 2, lighting_effect: 0 });
    expect(sim.decode.settings()).toMatchObject({ dpi: [800, 1600, 2400, 3200, 4800, 12800], dpi_index: 2, lighting_effect: 0, report_rate: 3 });
    // Fields the profile has beyond the factory record stay.
    expect(profiles.profiles[0].defaultConfig).toMatchObject({ dpi1_value: 800, extra: 7 });
    expect(sim.violations).toEqual([]);
  });

  it("uploads the macros last when fire-key macros were removed", async () => {
    const { sim, session, api, macros } = await connected({
      stored: { [MACROS_KEY]: JSON.stringify([macro("A"), macro("Fire key 1")]) },
    });
    await session.restoreFactorySettings(api);
    await sim.whenIdle();
    const sent = commands(sim);
    expect(sent.slice(0, 3)).toEqual([0x0f, 0x21, 0x09]);
    expect(sent[sent.length - 1]).toBe(0x10);
    expect(macros.macroList.map((m) => m.name)).toEqual(["A"]);
  });

  it("stops at a settings write that did not go out and changes nothing", async () => {
    const { sim, session, api, notices, profiles, macros } = await connected({
      stored: { fireKey_times: "3", [MACROS_KEY]: JSON.stringify([macro("Fire key 1")]) },
      mouse: { settings: { dpi_index: 5, lighting_effect: 3 } },
    });
    const before = { record: session.state.mouseConfigInfo, profile: profiles.profiles[0] };
    sim.faults.rejectWrite({ command: 0x0f });
    await expect(session.restoreFactorySettings(api)).resolves.toBe(false);
    await sim.whenIdle();
    // The refused settings write is the last one tried: no lighting, no key table.
    expect(commands(sim)).toEqual([0x0f]);
    expect(sim.log.outputs(0x0f)[0].note).toMatch(/reject/);
    expect(session.state.mouseConfigInfo).toEqual(before.record);
    expect(profiles.profiles[0]).toEqual(before.profile);
    expect(macros.macroList).toHaveLength(1);
    expect(notices).toEqual([{ key: "setFail", status: "error" }]);
  });
});
