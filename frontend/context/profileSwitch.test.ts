// Switching profiles against the simulated mouse: the writes, and what stands when one does not go out.
import { afterEach, describe, expect, it, vi } from "vitest";
import { createSimulatedHid } from "../../tests/sim";
import { WRITE_TIMEOUT_MS } from "../device/channel";
import { DEVICE_FILTERS } from "../device/filters";
import { MemoryStorage } from "../testing/memoryStorage";
import { DeviceSession, type DeviceNotice } from "./deviceSession";
import { MacroStore } from "./macroStore";
import { DEFAULT_PROFILES } from "../model/defaults";
import { ProfileStore } from "./profileStore";
import type { MouseKey, Profile } from "../model/types";

const KEY = "qv_mouse_profiles_20251124094022";
const FACTORY = DEFAULT_PROFILES[0] as Profile;
const WORK: Profile = {
  name: "Work",
  active: false,
  mouseKeys: FACTORY.mouseKeys.map((key: MouseKey) => (key.index === 2 ? { ...key, keyName: "A", type: 0x10, code1: 0, code2: 4 } : { ...key })),
  defaultConfig: { ...FACTORY.defaultConfig, dpi1_value: 1000, lighting_effect: 3 },
};

class QuotaStorage extends MemoryStorage {
  full = false;
  override setItem(key: string, value: string) {
    if (this.full) throw new DOMException("full", "QuotaExceededError");
    super.setItem(key, value);
  }
}

const cleanups: Array<() => void> = [];
afterEach(() => {
  while (cleanups.length) cleanups.pop()!();
  vi.restoreAllMocks();
});

async function connectedSession(connect = true) {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  const sim = createSimulatedHid({ plugged: ["cable"], granted: ["cable"] });
  cleanups.push(sim.install());
  const storage = new QuotaStorage({ [KEY]: JSON.stringify([{ ...FACTORY, active: true }, WORK]) });
  const profiles = new ProfileStore(storage);
  profiles.initProfiles("20251124094022");
  const notices: DeviceNotice[] = [];
  const session = new DeviceSession({
    profile: () => profiles,
    macro: () => new MacroStore(storage),
    translate: () => (key: string) => key,
    notify: (notice) => notices.push(notice),
    storage: () => storage,
    search: () => "?productName=ZK%20VORSEL",
  });
  if (connect) {
    expect(await session.connectMouse(DEVICE_FILTERS, "ZK VORSEL")).toBe(true);
    await sim.whenIdle();
    sim.log.clear();
  }
  const stored = () => JSON.parse(storage.getItem(KEY)!) as Profile[];
  return { sim, storage, profiles, session, notices, stored };
}

describe("switching profiles", () => {
  it("writes keys, settings and lighting in order, then the profile stands", async () => {
    const s = await connectedSession();
    expect(await s.session.switchProfile(1)).toBe(true);
    await s.sim.whenIdle();
    expect(s.sim.log.commands()).toEqual([0x09, 0x0f, 0x21]);
    expect(s.sim.decode.settings()).toMatchObject({ lighting_effect: 3 });
    expect(s.sim.decode.settings().dpi[0]).toBe(1000);
    expect(s.sim.decode.keys()[2]).toMatchObject({ type: 0x10, code1: 0, code2: 4 });
    expect(s.stored().map((p) => p.active)).toEqual([false, true]);
    expect(s.session.state).toMatchObject({ profileIndex: 1, mouseKeys: WORK.mouseKeys, dpiSyncData: true });
    expect(s.session.state.mouseConfigInfo).toEqual(WORK.defaultConfig);
    expect(s.notices).toEqual([]);
    expect(s.sim.violations).toEqual([]);
  });

  it("sends nothing when the list cannot be stored", async () => {
    const s = await connectedSession();
    const before = s.storage.getItem(KEY);
    s.storage.full = true;
    expect(await s.session.switchProfile(1)).toBe(false);
    expect(s.sim.log.commands()).toEqual([]);
    expect(s.storage.getItem(KEY)).toBe(before);
    expect(s.profiles.profiles.map((p) => p.active)).toEqual([true, false]);
    expect(s.notices).toEqual([{ key: "setFail", status: "error" }]);
  });

  it("a refused write puts the previous profile back: list, state and the writes that had gone out", async () => {
    const s = await connectedSession();
    const held = { keys: s.sim.decode.keys(), settings: s.sim.decode.settings() };
    const shown = { mouseKeys: s.session.state.mouseKeys, mouseConfigInfo: s.session.state.mouseConfigInfo };
    s.sim.faults.rejectWrite({ command: 0x09 });
    expect(await s.session.switchProfile(1)).toBe(false);
    // 0x09 refused; 0x0F and 0x21 went out, so the previous ones follow.
    await vi.waitFor(() => expect(s.sim.log.commands()).toEqual([0x09, 0x0f, 0x21, 0x0f, 0x21]));
    await s.sim.whenIdle();
    expect(s.sim.decode.keys()).toEqual(held.keys);
    expect(s.sim.decode.settings()).toEqual(held.settings);
    expect(s.stored().map((p) => p.active)).toEqual([true, false]);
    expect(s.session.state).toMatchObject({ profileIndex: 0, ...shown });
    expect(s.notices).toEqual([{ key: "setFail", status: "error" }]);
  });

  // Every write of the switch that does not go out, refused or never settling: the ones
  // that went out are followed by what the mouse held before, and everything is as before.
  it.each([
    ["the key table refused", "rejectWrite", 0x09, [0x09, 0x0f, 0x21, 0x0f, 0x21]],
    ["the settings refused", "rejectWrite", 0x0f, [0x09, 0x0f, 0x21, 0x09, 0x21]],
    ["the lighting refused", "rejectWrite", 0x21, [0x09, 0x0f, 0x21, 0x09, 0x0f]],
    ["the key table never settling", "hangWrite", 0x09, [0x09, 0x0f, 0x21, 0x0f, 0x21]],
    ["the settings never settling", "hangWrite", 0x0f, [0x09, 0x0f, 0x21, 0x09, 0x21]],
    ["the lighting never settling", "hangWrite", 0x21, [0x09, 0x0f, 0x21, 0x09, 0x0f]],
  ] as const)("%s: the previous profile stands, on the mouse too", async (_name, fault, command, sent) => {
    const s = await connectedSession();
    const held = { keys: s.sim.decode.keys(), settings: s.sim.decode.settings() };
    const shown = { mouseKeys: s.session.state.mouseKeys, mouseConfigInfo: s.session.state.mouseConfigInfo };
    s.sim.faults[fault]({ command });
    expect(await s.session.switchProfile(1)).toBe(false);
    await s.sim.whenIdle();
    expect(s.sim.log.commands()).toEqual(sent);
    expect(s.sim.decode.keys()).toEqual(held.keys);
    expect(s.sim.decode.settings()).toEqual(held.settings);
    expect(s.stored().map((p) => p.active)).toEqual([true, false]);
    expect(s.session.state).toMatchObject({ profileIndex: 0, dpiSyncData: true, ...shown });
    expect(s.notices).toEqual([{ key: "setFail", status: "error" }]);
  }, 4 * WRITE_TIMEOUT_MS);

  // A page that an unplug reloads never runs the switch's rollback: what storage
  // holds whenever the mouse takes a write is what the next connect may start from.
  it.each([
    ["right after the key table", 0x09],
    ["right after the settings", 0x0f],
  ])("unplugged %s: the target is never stored as active, and the next connect leaves its settings alone", async (_name, command) => {
    const s = await connectedSession();
    const activeMarks: boolean[][] = [];
    const handle = s.sim.mouse.handleRequest.bind(s.sim.mouse);
    vi.spyOn(s.sim.mouse, "handleRequest").mockImplementation((form, data) => {
      activeMarks.push(s.stored().map((p) => p.active));
      return handle(form, data);
    });
    s.sim.faults.unplug({ command });
    expect(await s.session.switchProfile(1)).toBe(false);
    await s.sim.whenIdle();
    expect(activeMarks.length).toBeGreaterThan(0);
    expect(activeMarks.filter((marks) => marks[1])).toEqual([]);
    expect(s.stored().map((p) => p.active)).toEqual([true, false]);

    // Plugged in again, a new page connects: what the mouse holds lands in the first profile.
    s.sim.plug("cable");
    const next = new DeviceSession({
      profile: () => s.profiles,
      macro: () => new MacroStore(s.storage),
      translate: () => (key: string) => key,
      notify: () => undefined,
      storage: () => s.storage,
      search: () => "?productName=ZK%20VORSEL",
    });
    expect(await next.connectMouse(DEVICE_FILTERS, "ZK VORSEL")).toBe(true);
    await s.sim.whenIdle();
    expect(s.stored()[1].defaultConfig).toEqual(WORK.defaultConfig);
    expect(s.stored()[1].mouseKeys).toEqual(WORK.mouseKeys);
  });

  it("when the previous keys cannot be put back, the page shows the keys the mouse holds", async () => {
    const s = await connectedSession();
    const settings = s.sim.decode.settings();
    s.sim.faults.rejectWrite({ command: 0x21 });
    s.sim.faults.rejectWrite({ command: 0x09, nth: 2 });
    expect(await s.session.switchProfile(1)).toBe(false);
    await s.sim.whenIdle();
    expect(s.sim.log.commands()).toEqual([0x09, 0x0f, 0x21, 0x09, 0x0f]);
    // The mouse kept the new key table and has its old settings again.
    expect(s.sim.decode.keys()[2]).toMatchObject({ type: 0x10, code1: 0, code2: 4 });
    expect(s.sim.decode.settings()).toEqual(settings);
    expect(s.stored().map((p) => p.active)).toEqual([true, false]);
    expect(s.session.state.profileIndex).toBe(0);
    expect(s.session.state.mouseKeys).toEqual(WORK.mouseKeys);
    expect(s.session.state.mouseConfigInfo).toMatchObject({ dpi1_value: FACTORY.defaultConfig.dpi1_value });
    expect(s.notices).toEqual([{ key: "setFail", status: "error" }]);
  });

  it("two switches in a row where the first does not go out end with the second", async () => {
    const s = await connectedSession();
    const storage = s.storage;
    const third: Profile = { ...WORK, name: "Game", defaultConfig: { ...WORK.defaultConfig, dpi1_value: 1600 } };
    storage.setItem(KEY, JSON.stringify([...s.stored(), third]));
    s.profiles.initProfiles("20251124094022");
    s.sim.faults.rejectWrite({ command: 0x0f });
    expect(await s.session.switchProfile(1)).toBe(false);
    expect(await s.session.switchProfile(2)).toBe(true);
    await s.sim.whenIdle();
    expect(s.sim.decode.settings().dpi[0]).toBe(1600);
    expect(s.stored().map((p) => p.active)).toEqual([false, false, true]);
    expect(s.session.state).toMatchObject({ profileIndex: 2, mouseKeys: third.mouseKeys });
    expect(s.session.state.mouseConfigInfo).toEqual(third.defaultConfig);
  });

  it("ignores the active profile and a missing one", async () => {
    const s = await connectedSession();
    expect(await s.session.switchProfile(0)).toBe(false);
    expect(await s.session.switchProfile(5)).toBe(false);
    expect(s.sim.log.commands()).toEqual([]);
    expect(s.notices).toEqual([]);
  });

  it("without a mouse only the list and the state change", async () => {
    const s = await connectedSession(false);
    expect(await s.session.switchProfile(1)).toBe(true);
    expect(s.sim.log.commands()).toEqual([]);
    expect(s.stored().map((p) => p.active)).toEqual([false, true]);
    expect(s.session.state.profileIndex).toBe(1);
  });
});
