// The connect flow, driven against the simulated mouse.
import { CONNECT_COMMANDS, commandByte } from "../../tests/sim/protocol";
import { describe, expect, it, vi } from "vitest";
import { DEVICE_FILTERS } from "../device/filters";
import { DEFAULT_PROFILES } from "../model/defaults";
import { DEFAULT_DEVICE_ID } from "../model/models";
import { DeviceSession } from "./deviceSession";
import { bound, commands, connected, FACTORY_CONFIG, FACTORY_KEYS, macro, MACROS_KEY, profile, PROFILES_KEY, setup, translate } from "./testing/sessionRig";

describe("connect flow", () => {
  it("reads id, version, battery, keys and settings in that order and fills the active profile", async () => {
    const stored = {
      [PROFILES_KEY]: JSON.stringify([profile("onboardConfig", false), profile("Work", true)]),
      [MACROS_KEY]: JSON.stringify([macro("One"), macro("Two"), macro("Three")]),
    };
    const { sim, session, profiles, notices } = setup({
      stored,
      mouse: {
        firmwareVersion: "1.5.3",
        battery: 64,
        charging: true,
        // right: macro 2 (the third stored one); middle: type 0 keeps the factory key;
        // back: Ctrl+Shift+Q (no catalogue entry); forward: 0xFF keeps the factory key
        keys: [
          [0x20, 0x01, 0, 0],
          [0x70, 0x02, 0x01, 0x00],
          [0x00, 0x00, 0x00, 0x00],
          [0x10, 0x03, 0x14, 0x00],
          [0xff, 0xff, 0xff, 0xff],
        ],
        settings: { dpi_index: 4, report_rate: 1, dpi: [400, 1600, 2400, 3200, 4800, 12800] },
      },
    });

    expect(await session.connectMouse(DEVICE_FILTERS, "ZK VORSEL")).toBe(true);
    await sim.whenIdle();

    expect(commands(sim)).toEqual(CONNECT_COMMANDS);
    expect(sim.violations).toEqual([]);
    const state = session.state;
    expect(state.deviceStatus).toBe(true);
    expect(state.deviceName).toBe("ZK VORSEL");
    expect(state.deviceId).toBe(DEFAULT_DEVICE_ID);
    expect(state.deviceVersion).toBe("1.5.3");
    expect([state.battery, state.chargeFlag]).toEqual([64, 1]);
    expect(state.connectMode).toBe("有线连接");
    expect(state.profileIndex).toBe(1);
    expect(state.mouseKeys.map((k) => [k.keyName, k.type, k.code1, k.code2])).toEqual([
      ["leftButton", 0x20, 1, 0],
      ["Three", 0x70, 2, 1],
      ["middleButton", 0x20, 4, 0],
      ["CTRL+SHIFT+Q", 0x10, 3, 0x14],
      ["forward", 0x20, 16, 0],
    ]);
    expect(state.mouseKeys.map((k) => k.lang)).toEqual(FACTORY_KEYS.map((k) => k.lang));
    expect(state.mouseConfigInfo).toMatchObject({ dpi_index: 4, report_rate: 1, dpi1_value: 400 });
    expect([state.mouseDpi, state.mouseReportRate, state.dpiSyncData]).toEqual([4, 1, true]);
    expect(state.mouseLayout).toHaveLength(5);
    expect(state.mouseDPIGroups).toHaveLength(6);

    // The keys and settings read went into the active profile; the first one is untouched.
    expect(profiles.profiles[1].mouseKeys).toEqual(state.mouseKeys);
    expect(profiles.profiles[1].defaultConfig).toMatchObject({ dpi_index: 4, report_rate: 1, dpi1_value: 400 });
    expect(profiles.profiles[0]).toEqual(profile("onboardConfig", false));
    expect(notices).toEqual([]);

    // The lasting listeners are in place on this connect's protocol object.
    expect(state.connectedMouse!.onListeners.map((l) => l.name)).toEqual(["version", "statu", "battery", "mouse_status"]);
  });

  it("names an action the key lists offer as they and the restores do, one label for one action", async () => {
    // slot read back, the name the box then shows (as the System list and the factory keys name it)
    const ROWS: Array<[number[], string]> = [
      [[0x20, 0x02, 0, 0], "rightButton"],
      [[0x20, 0x10, 0, 0], "forward"],
      [[0x20, 0x08, 0, 0], "backward"],
      [[0x30, 0xb6, 0, 0], "previousTrack"],
      [[0x30, 0xe9, 0, 0], "volumeUp"],
      [[0x21, 0x55, 0, 0], "DPI"],
      [[0xf0, 0x01, 0x03, 0], "dpiSwitch"],
      [[0x10, 0x08, 0x16, 0], "search"],
    ];
    for (const [slot, name] of ROWS) {
      const { session } = setup({ mouse: { keys: [[0x20, 0x01, 0, 0], slot] } });
      await session.connectMouse(DEVICE_FILTERS, "ZK VORSEL");
      expect(session.state.mouseKeys[1].keyName, slot.join(" ")).toBe(name);
    }
    // The factory keys read back are named as the factory profile names them, so a restore changes no label.
    const { session } = setup();
    await session.connectMouse(DEVICE_FILTERS, "ZK VORSEL");
    expect(session.state.mouseKeys.map((k) => k.keyName)).toEqual(FACTORY_KEYS.map((k) => k.keyName));
  });

  it("names a macro slot beyond the stored macros as the key catalogue does", async () => {
    const { session } = setup({
      stored: { [MACROS_KEY]: JSON.stringify([macro("One"), macro("Two")]) },
      mouse: { keys: [[0x20, 0x01, 0, 0], [0x70, 0x02, 0x01, 0x00]] },
    });
    await session.connectMouse(DEVICE_FILTERS, "ZK VORSEL");
    expect(session.state.mouseKeys[1].keyName).toBe("Macro3");
  });

  it("ignores a settings record whose first stage is 0 and a battery level of 0", async () => {
    const raw = new Array<number>(46).fill(0); // bytes 9..54, dpi1 0
    const { session, profiles } = setup({ mouse: { settings: raw, battery: 0 } });
    await session.connectMouse(DEVICE_FILTERS, "ZK VORSEL");
    expect(session.state.mouseConfigInfo).toBeUndefined();
    expect(session.state.battery).toBe(0);
    expect(profiles.profiles[0].defaultConfig).toEqual(FACTORY_CONFIG);
  });

  // A mouse holding values it does not take (a profile an older program imported and applied).
  it.each<[string, Record<string, unknown>, Record<string, number>]>([
    ["lighting 200", { lighting_effect: 200 }, { lighting_effect: 5 }],
    ["a stage count of 0", { dpi_count: 0 }, { dpi_count: 6 }],
    ["an active stage of 200", { dpi_index: 199 }, { dpi_index: 1 }],
    ["scroll 9", { scroll_flag: 9 }, { scroll_flag: 1 }],
    ["a second stage of 0", { dpi: [800, 0, 2400, 3200, 4800, 12800] }, { dpi2_value: 1700 }],
  ])("takes a record with %s with the profile's value there, and writes it back", async (_label, held, kept) => {
    const own = { ...profile("onboardConfig", true), defaultConfig: { ...FACTORY_CONFIG, lighting_effect: 5, dpi_index: 1, scroll_flag: 1, dpi2_value: 1700 } };
    const { sim, session, profiles, notices } = setup({ stored: { [PROFILES_KEY]: JSON.stringify([own]) }, mouse: { settings: held } });
    await session.connectMouse(DEVICE_FILTERS, "ZK VORSEL");
    await sim.whenIdle();
    expect(session.state.mouseConfigInfo).toMatchObject(kept);
    expect(profiles.profiles[0].defaultConfig).toMatchObject(kept);
    expect(commands(sim)).toEqual([...CONNECT_COMMANDS, commandByte("setConfig")]);
    const settings = sim.decode.settings() as unknown as Record<string, unknown>;
    const [field, value] = Object.entries(kept)[0];
    expect(field.startsWith("dpi2") ? (settings.dpi as number[])[1] : settings[field]).toBe(value);
    expect(sim.violations).toEqual([]);
    expect(notices).toEqual([]);
  });

  it("takes a record the mouse holds as it is, with nothing written, when the mouse takes every value", async () => {
    const { sim, session } = setup({ mouse: { settings: { lighting_effect: 9, dpi_count: 1, dpi_index: 0 } } });
    await session.connectMouse(DEVICE_FILTERS, "ZK VORSEL");
    await sim.whenIdle();
    expect(session.state.mouseConfigInfo).toMatchObject({ lighting_effect: 9, dpi_count: 1, dpi_index: 0 });
    expect(commands(sim)).toEqual(CONNECT_COMMANDS);
  });

  it("follows broken macros left out of the stored list: every profile's buttons, then the mouse's area and keys", async () => {
    const broken = { ...macro("Broken"), actions: [{ id: "x", type: 1, action: "mousedown", webCode: "KeyA" }] };
    const current = bound(FACTORY_KEYS, { 1: 2 });
    const other = bound(FACTORY_KEYS, { 3: 0, 4: 1 });
    const { sim, session, profiles, macros } = setup({
      stored: {
        [PROFILES_KEY]: JSON.stringify([profile("onboardConfig", true, current), profile("Game", false, other)]),
        [MACROS_KEY]: JSON.stringify([broken, macro("One"), macro("Two", "KeyB")]),
      },
      // The mouse got the list while the first macro was whole: its right button plays "Two" at 2.
      mouse: { keys: current.map((k) => [k.type, k.code1, k.code2, k.code3]) },
    });
    await session.connectMouse(DEVICE_FILTERS, "ZK VORSEL");
    await sim.whenIdle();

    expect(macros.macroList.map((m) => m.name)).toEqual(["One", "Two"]);
    expect(session.state.mouseKeys[1]).toMatchObject({ keyName: "Two", type: 0x70, code1: 1 });
    expect(profiles.profiles[0].mouseKeys[1]).toMatchObject({ type: 0x70, code1: 1 });
    expect(profiles.profiles[1].mouseKeys.map((k) => [k.type, k.code1])).toEqual([
      [0x20, 1],
      [0x20, 2],
      [0x20, 4],
      [0x20, 8], // bound to the broken macro: its factory action
      [0x70, 0], // "One" moved up
    ]);
    // The mouse holds the list as it is now, and its right button plays "Two" there.
    expect(commands(sim).slice(5).filter((c) => c !== 0x0d)).toEqual([0x10, 0x09]);
    expect(sim.decode.macros().map((m) => [m.position, m.text[0], m.bindings.length])).toEqual([
      [0, "keydown KeyA 2ms", 0],
      [1, "keydown KeyB 2ms", 1],
    ]);
    expect(sim.decode.keys()[1]).toMatchObject({ type: 0x70, code1: 1 });
    expect(sim.violations).toEqual([]);
  });

  it("follows the mouse's own reports once connected", async () => {
    const { sim, session, profiles } = await connected({ mouse: { battery: 50 } });
    sim.send.battery(0, false);
    sim.send.dpiStage(5);
    await sim.whenIdle();
    expect(session.state.battery).toBe(0);
    expect(session.state.mouseDpi).toBe(5);
    expect(session.state.mouseConfigInfo?.dpi_index).toBe(5);
    expect(profiles.profiles[0].defaultConfig.dpi_index).toBe(5);
  });

  describe("what the pages are told while the mouse is read", () => {
    // The key table holds Volume + on the right button, so that its read shows.
    const MOUSE = { battery: 64, settings: { dpi_index: 4 }, keys: [[0x20, 0x01, 0, 0], [0x30, 0xe9, 0, 0]] };
    // The limit after which a slow read shows what came before it: never reached, unless a test says otherwise.
    const NEVER = 600_000;

    /** Every state the pages were told of during a connect: what was read by then. */
    async function toldDuringConnect(showAfterMs: number, arm?: (sim: ReturnType<typeof setup>["sim"]) => void) {
      const { sim, session } = setup({ mouse: MOUSE, connectShowAfterMs: showAfterMs });
      arm?.(sim);
      const told: string[] = [];
      session.subscribe(() => {
        const s = session.getSnapshot();
        const read = [
          s.deviceStatus && "found",
          s.mouseKeys.length > 0 && "defaults",
          s.battery === 64 && "battery",
          s.mouseKeys[1]?.type === 0x30 && "keys",
          s.mouseConfigInfo && "settings",
        ];
        told.push(read.filter(Boolean).join(" "));
      });
      expect(await session.connectMouse(DEVICE_FILTERS, "ZK VORSEL")).toBe(true);
      await sim.whenIdle();
      expect(session.getSnapshot()).toBe(session.state);
      return told;
    }

    it("once, when all five reads are through", async () => {
      expect(await toldDuringConnect(NEVER)).toEqual(["found defaults battery keys settings"]);
    });

    it("what was read before a slow read, while it waits", async () => {
      // The key table's reply comes long after the limit.
      const told = await toldDuringConnect(50, (sim) => sim.faults.lateReply(300, { command: 0x08 }));
      // (A busy machine may make an earlier read slow too, and show less first.)
      expect(told[0]).toMatch(/^found/);
      expect(told).toContain("found defaults battery");
      expect(told.at(-1)).toBe("found defaults battery keys settings");
    });

    it("everything read so far at once when a page changes the state in the middle", async () => {
      // The key table's read waits until the test lets it go on.
      let keysMayGo = () => {};
      const keysGate = new Promise<void>((done) => (keysMayGo = done));
      const { sim, session } = setup({
        mouse: MOUSE,
        connectShowAfterMs: NEVER,
        connectReadLimitMs: NEVER,
        onFound: (api) => {
          const read = api.getMouseKeys.bind(api);
          api.getMouseKeys = () => keysGate.then(read);
        },
      });
      const connecting = session.connectMouse(DEVICE_FILTERS, "ZK VORSEL");
      // The battery is read, the key table not yet: the pages have not been told of the battery.
      await vi.waitFor(() => expect(session.state.battery).toBe(64), { timeout: 20_000 });
      expect(session.getSnapshot().battery).toBe(0);
      session.setCurrentTab("mousedpi");
      expect(session.getSnapshot()).toBe(session.state);
      expect(session.getSnapshot().battery).toBe(64);
      keysMayGo();
      expect(await connecting).toBe(true);
      await sim.whenIdle();
      expect(session.getSnapshot()).toBe(session.state);
    });
  });

  it("reaches its end with the defaults and one notice when the mouse never answers", { timeout: 30000 }, async () => {
    const { sim, session, profiles, notices } = setup({ mouse: { battery: 90 } });
    sim.faults.noReply({ times: "always" });

    expect(await session.connectMouse(DEVICE_FILTERS, "ZK VORSEL")).toBe(true);

    const state = session.state;
    expect(state.deviceStatus).toBe(true);
    expect(state.deviceVersion).toBe("1.0.1");
    expect(state.battery).toBe(0);
    expect(state.mouseKeys).toEqual(FACTORY_KEYS);
    expect(state.mouseConfigInfo).toBeUndefined();
    expect(profiles.profiles[0]).toEqual(DEFAULT_PROFILES[0]);
    expect(notices).toEqual([{ key: "deviceNoResponse", status: "warning" }]);
    // Every read was still asked for, once each (the id three times).
    expect(commands(sim)).toEqual([commandByte("deviceId"), commandByte("deviceId"), ...CONNECT_COMMANDS]);
  });

  it("answers false and changes nothing when no mouse is permitted", async () => {
    const { session, notices } = setup({ granted: [] });
    const before = session.state;
    expect(await session.connectMouse(DEVICE_FILTERS, "ZK VORSEL")).toBe(false);
    expect(session.state).toBe(before);
    expect(notices).toEqual([]);
  });

  it("a mouse that may not be opened: the open-refused notice, not the generic one, and nothing connected", async () => {
    const { sim, session, notices } = setup({ host: "desktop" });
    sim.faults.denyOpen({ times: "always" });
    await expect(session.connectMouse(DEVICE_FILTERS, "ZK VORSEL")).rejects.toThrow(/could not be opened/);
    expect(session.state.deviceStatus).toBe(false);
    expect(session.state.connectedMouse).toBeUndefined();
    expect(notices).toEqual([{ key: "deviceOpenRefused", status: "error" }]);
    expect(sim.log.outputs()).toEqual([]);
  });

  it("drops the connection and raises a notice when the flow fails on the way", async () => {
    const s = setup();
    const session = new DeviceSession({
      profile: () => s.profiles,
      macro: () => s.macros,
      translate: () => translate,
      notify: (notice) => s.notices.push(notice),
      storage: () => s.storage,
      search: () => "?productName=ZK%20VORSEL",
      connect: async (filters, name) => {
        const { connectDevice } = await import("../device/connect");
        const api = await connectDevice(filters, name);
        // A model whose defaults cannot be loaded.
        if (api) Object.assign(api, { loadDefaultConfig: async () => undefined });
        return api;
      },
    });
    await expect(session.connectMouse(DEVICE_FILTERS, "ZK VORSEL")).rejects.toThrow(/defaults/);
    expect(session.state.deviceStatus).toBe(false);
    expect(session.state.connectedMouse).toBeUndefined();
    expect(s.notices).toEqual([{ key: "connectFailed", status: "error" }]);
  });

  it("disconnects without touching the mouse or the other fields", async () => {
    const { sim, session } = await connected({ mouse: { battery: 70, firmwareVersion: "1.2.3" } });
    const keys = session.state.mouseKeys;
    session.disconnectMouse();
    expect(session.state.deviceStatus).toBe(false);
    expect(session.state.connectedMouse).toBeUndefined();
    expect([session.state.mouseKeys, session.state.battery, session.state.connectMode, session.state.deviceVersion]).toEqual([
      keys,
      70,
      "有线连接",
      "1.2.3",
    ]);
    expect(commands(sim)).toEqual([]);
  });
});
