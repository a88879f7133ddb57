// The one road of every change of the macro list, against the simulated
// mouse: a change stands only when the mouse took all of it, nothing
// half-written is ever committed, one change runs at a time, and storage that
// refuses a list changes nothing on the mouse.
import { describe, expect, it, vi } from "vitest";
import type { SimulatedHid } from "../../tests/sim";
import { CONNECT_COMMANDS } from "../../tests/sim/protocol";
import { DEVICE_FILTERS } from "../device/filters";
import { buildMacroArea } from "../device/macroArea";
import { macroUploadStorageKey } from "../model/storageKeys";
import { DEFAULT_DEVICE_ID } from "../model/models";
import type { Macro, MouseKey } from "../model/types";
import { MemoryStorage } from "../testing/memoryStorage";
import type { DeviceSession } from "./deviceSession";
import { bound, commands, connected, FACTORY_KEYS, macro, MACROS_KEY, profile, PROFILES_KEY, reload, type SetupOptions } from "./testing/sessionRig";

const SET_FAIL = { key: "setFail", status: "error" };
const BUSY = { key: "macroChangeBusy", status: "warning" };
const MARK_KEY = macroUploadStorageKey(DEFAULT_DEVICE_ID);

/** A macro of `pairs` key presses and releases: 2 × pairs records, so a few chunks. */
function long(name: string, pairs: number, code = "KeyA"): Macro {
  return {
    name,
    type: 0,
    actions: Array.from({ length: 2 * pairs }, (_, i) => ({ id: `${name}-${i}`, type: 1, action: i % 2 ? "keyup" : "keydown", webCode: code })),
  };
}

const slotsOf = (keys: readonly MouseKey[]) => keys.map((k) => [k.type, k.code1, k.code2, k.code3]);
const mouseSlots = (sim: SimulatedHid) => sim.decode.keys().slice(0, 5).map((k) => [k.type, k.code1, k.code2, k.code3]);
const committed = (sim: SimulatedHid) => sim.mouse.state.committed.slice();

/**
 * The mouse already holds `list` with `keys`, and storage holds the same: the
 * current profile "Work" and another one, "Game", whose bindings follow too.
 */
function holding(list: Macro[], keys: MouseKey[], other: MouseKey[] = keys, extra: SetupOptions = {}): SetupOptions {
  const stored = {
    [PROFILES_KEY]: JSON.stringify([profile("onboardConfig", false, other), profile("Work", true, keys), profile("Untouched", false)]),
    [MACROS_KEY]: JSON.stringify(list),
  };
  return {
    ...(extra.storage ? {} : { stored }),
    ...extra,
    mouse: { macroArea: buildMacroArea(list).bytes, keys: slotsOf(keys) },
  };
}

/** Three macros (204 bytes, four chunks); the right button plays the second, the forward button the third. */
const THREE = [macro("One"), long("Two", 15), macro("Three", "KeyT")];
const THREE_KEYS = bound(FACTORY_KEYS, { 1: 1, 4: 2 });

/** What the mouse, the storage and the pages hold, to compare before and after. */
function held(s: { sim: SimulatedHid; storage: Storage; session: DeviceSession }) {
  return {
    area: committed(s.sim),
    keys: mouseSlots(s.sim),
    macros: s.storage.getItem(MACROS_KEY),
    profiles: s.storage.getItem(PROFILES_KEY),
    shown: s.session.state.mouseKeys,
  };
}

describe("the road of a change", () => {
  it("an edit uploads the whole list, commits, then writes the key table; every profile's bindings follow", async () => {
    const s = await connected(holding(THREE, THREE_KEYS, bound(FACTORY_KEYS, { 3: 1 })));
    const edited = { ...long("Renamed", 15, "KeyB"), type: 2, cycle: 4 };
    await expect(s.session.editMacro(1, edited)).resolves.toBe(true);
    const sent = commands(s.sim);
    expect(sent.filter((c) => c === 0x0d)).toHaveLength(4);
    expect(sent.slice(-2)).toEqual([0x10, 0x09]);
    expect(s.sim.decode.macros()[1].text[0]).toBe("keydown KeyB 2ms");
    expect(mouseSlots(s.sim)[1]).toEqual([0x70, 1, 4, 2]);
    // The current profile holds what the mouse took; the other one its own binding, renamed; an unbound one stays.
    expect(s.profiles.profiles[1].mouseKeys).toEqual(s.session.state.mouseKeys);
    expect(s.profiles.profiles[1].mouseKeys[1]).toMatchObject({ keyName: "Renamed", code1: 1, code2: 4, code3: 2 });
    expect(s.profiles.profiles[0].mouseKeys[3]).toMatchObject({ keyName: "Renamed", code1: 1, code2: 4, code3: 2 });
    expect(s.profiles.profiles[2]).toEqual(profile("Untouched", false));
    expect(s.macros.macroList[1]).toEqual(edited);
    expect(s.storage.getItem(MARK_KEY)).toBeNull();
    expect(s.sim.violations).toEqual([]);
    expect(s.notices).toEqual([]);
  });

  it.each<[string, () => Macro[], Macro, string]>([
    ["a 33rd macro", () => Array.from({ length: 32 }, (_, i) => macro("m" + i)), macro("33rd"), "maxLimit"],
    ["a key step with a button action", () => [macro("One")], { ...macro("Two"), actions: [{ id: "k", type: 1, action: "mousedown", webCode: "KeyA" }] }, "macroStepInvalid"],
  ])("a list the mouse cannot take (%s) is refused with its own notice before anything is sent", async (_label, held, added, key) => {
    const before = held();
    const s = await connected(holding(before, FACTORY_KEYS));
    await expect(s.session.addMacro(added)).resolves.toBe(false);
    expect(commands(s.sim)).toEqual([]);
    expect(s.macros.macroList).toHaveLength(before.length);
    expect(s.notices).toEqual([{ key, status: "error" }]);
  });
});

// A chunk that went wrong on its way is never followed by the commit. Every
// way it can go wrong, on the second of the four chunks of an edit.
const CHUNK_FAULTS: Array<[string, (sim: SimulatedHid) => void]> = [
  ["its write refused", (sim) => void sim.faults.rejectWrite({ command: 0x0d, nth: 2 })],
  ["no reply", (sim) => void sim.faults.noReply({ command: 0x0d, nth: 2 })],
  ["a reply that is not its echo", (sim) => void sim.faults.wrongEcho({ command: 0x0d, nth: 2 })],
  ["damaged on the way", (sim) => void sim.faults.corrupt({ command: 0x0d, nth: 2 }, 30)],
  ["the mouse unplugged", (sim) => void sim.faults.unplug({ command: 0x0d, nth: 2 })],
];

describe("a macro upload that did not go through", () => {
  it.each(CHUNK_FAULTS)("a chunk with %s: no commit; the mouse, the list and the buttons stay as they were", async (name, arm) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const s = await connected(holding(THREE, THREE_KEYS));
    const before = held(s);
    arm(s.sim);
    await expect(s.session.editMacro(1, long("Changed", 15, "KeyZ"))).resolves.toBe(false);
    await s.sim.whenIdle();
    expect(commands(s.sim)).not.toContain(0x10);
    expect(commands(s.sim)).not.toContain(0x09);
    expect(s.sim.mouse.state.commits).toBe(0);
    expect(held(s)).toEqual(before);
    expect(s.notices).toEqual([SET_FAIL]);
    expect(s.sim.violations).toEqual([]);
    // The mark stays only for a mouse that went away: the page after the unplug tells of it.
    expect(s.storage.getItem(MARK_KEY)).toBe(name === "the mouse unplugged" ? "writing" : null);
    vi.restoreAllMocks();
  });

  it("the next upload after a failed one starts afresh and is committed", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const s = await connected(holding(THREE, THREE_KEYS));
    s.sim.faults.noReply({ command: 0x0d, nth: 3 });
    await expect(s.session.removeMacro(0)).resolves.toBe(false);
    await expect(s.session.removeMacro(0)).resolves.toBe(true);
    expect(s.sim.decode.macros()).toHaveLength(2);
    expect(s.macros.macroList.map((m) => m.name)).toEqual(["Two", "Three"]);
    expect(mouseSlots(s.sim)[1]).toEqual([0x70, 0, 1, 0]);
    expect(s.sim.violations).toEqual([]);
    vi.restoreAllMocks();
  });

  it("a commit that went out unanswered: Set failed, the list kept, and the next connect gives the mouse the stored list again", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const s = await connected(holding(THREE, THREE_KEYS));
    const macros = s.sim.decode.macros();
    s.sim.faults.noReply({ command: 0x10 });
    await expect(s.session.addMacro(macro("Four"))).resolves.toBe(false);
    expect(s.notices).toEqual([SET_FAIL]);
    expect(s.macros.macroList).toHaveLength(3);
    expect(s.storage.getItem(MARK_KEY)).toBe("inDoubt");
    // This mouse did take the commit: it holds four macros now, the store three.
    expect(s.sim.decode.macros()).toHaveLength(4);

    const next = reload(s);
    s.sim.log.clear();
    expect(await next.session.connectMouse(DEVICE_FILTERS, "ZK VORSEL")).toBe(true);
    await s.sim.whenIdle();
    expect(commands(s.sim).slice(0, CONNECT_COMMANDS.length)).toEqual(CONNECT_COMMANDS);
    expect(commands(s.sim).slice(-1)).toEqual([0x10]);
    expect(s.sim.decode.macros()).toEqual(macros);
    expect(s.storage.getItem(MARK_KEY)).toBeNull();
    expect(next.notices).toEqual([]);
    vi.restoreAllMocks();
  });

  it("unplugged mid-upload: the page after it says so once, and the next connect gives the mouse the stored list", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const s = await connected(holding(THREE, THREE_KEYS));
    const before = held(s);
    s.sim.faults.unplug({ command: 0x0d, nth: 3 });
    await expect(s.session.addMacro(long("Four", 20))).resolves.toBe(false);
    await s.sim.whenIdle();
    expect(held(s)).toEqual(before);

    // The page that the unplug loads tells of it, once.
    const next = reload(s);
    next.session.announceCutUpload();
    next.session.announceCutUpload();
    expect(next.notices).toEqual([{ key: "macroUploadCut", status: "warning" }]);

    s.sim.plug("cable");
    s.sim.log.clear();
    expect(await next.session.connectMouse(DEVICE_FILTERS, "ZK VORSEL")).toBe(true);
    await s.sim.whenIdle();
    expect(commands(s.sim).filter((c) => c === 0x10)).toHaveLength(1);
    expect(committed(s.sim)).toEqual(before.area);
    expect(next.macros.macroList.map((m) => m.name)).toEqual(["One", "Two", "Three"]);
    expect(s.storage.getItem(MARK_KEY)).toBeNull();
    expect(s.sim.violations).toEqual([]);
    vi.restoreAllMocks();
  });
});

describe("one change at a time", () => {
  // What the user may ask for while an import is being written (the mouse slow to answer).
  const SECOND: Array<[string, (s: DeviceSession) => Promise<boolean>]> = [
    ["the fire key", (s) => s.applyFireKey({ interval: 10, clicks: 1 })],
    ["an edit", (s) => s.editMacro(0, macro("Edited"))],
    ["a delete", (s) => s.removeMacro(0)],
    ["a creation", (s) => s.addMacro(macro("Made"))],
    ["a click on a row", (s) => s.bindMacroToSelected(0)],
    ["a key assignment", (s) => s.applyKeys(FACTORY_KEYS.map((k, i) => (i === 3 ? { ...k, type: 0x10, code1: 0, code2: 4 } : k)))],
    ["a profile switch", (s) => s.switchProfile(0)],
  ];

  it.each(SECOND)("%s while an import is written: refused with a notice, the import stands whole", async (_name, second) => {
    const s = await connected({ ...holding(THREE, THREE_KEYS), latencyMs: 20 });
    s.session.setSelKeyIndex(2);
    const importing = s.session.addMacro(long("Imported", 20));
    await vi.waitFor(() => expect(commands(s.sim)).toContain(0x0d));
    await expect(second(s.session)).resolves.toBe(false);
    expect(s.notices).toEqual([BUSY]);
    expect(s.session.state.macroListBusy).toBe(true);
    await expect(importing).resolves.toBe(true);
    await s.sim.whenIdle();
    expect(s.session.state.macroListBusy).toBe(false);
    expect(s.macros.macroList.map((m) => m.name)).toEqual(["One", "Two", "Three", "Imported"]);
    expect(s.sim.decode.macros()).toHaveLength(4);
    expect(mouseSlots(s.sim)).toEqual(slotsOf(s.session.state.mouseKeys));
    expect(s.profiles.profiles.map((p) => p.active)).toEqual([false, true, false]);
    expect(s.sim.violations).toEqual([]);
  });

  it("the next change is built on the list the one before left", async () => {
    const s = await connected({ ...holding(THREE, THREE_KEYS), latencyMs: 20 });
    s.session.setSelKeyIndex(2);
    const importing = s.session.addMacro(long("Imported", 20));
    await vi.waitFor(() => expect(commands(s.sim)).toContain(0x0d));
    await s.session.applyFireKey({ interval: 10, clicks: 1 });
    await importing;
    await expect(s.session.applyFireKey({ interval: 10, clicks: 1 })).resolves.toBe(true);
    expect(s.macros.macroList.map((m) => m.name)).toEqual(["One", "Two", "Three", "Imported", "Fire key"]);
    expect(s.sim.decode.macros()).toHaveLength(5);
    expect(mouseSlots(s.sim)[2]).toEqual([0x70, 4, 0, 0]);
  });
});

/** Storage that refuses the `nth` write of `key` from now on (`nth` 1: the next one), or every one. */
class RefusingStorage extends MemoryStorage {
  private refuse: { key: string; nth: number | "every"; seen: number } | undefined;
  refuseWrite(key: string, nth: number | "every" = "every") {
    this.refuse = { key, nth, seen: 0 };
  }
  override setItem(key: string, value: string) {
    const r = this.refuse;
    if (r && key === r.key) {
      r.seen++;
      if (r.nth === "every" || r.seen === r.nth) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    }
    super.setItem(key, value);
  }
}

describe("storage that refuses the list", () => {
  const stored = (list: Macro[], keys: MouseKey[]) =>
    new RefusingStorage({
      [PROFILES_KEY]: JSON.stringify([profile("onboardConfig", false), profile("Work", true, keys), profile("Untouched", false)]),
      [MACROS_KEY]: JSON.stringify(list),
    });

  it("full before the change: Set failed, nothing uploaded or bound, nothing listed", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const storage = stored(THREE, THREE_KEYS);
    const s = await connected(holding(THREE, THREE_KEYS, THREE_KEYS, { storage }));
    const before = held(s);
    storage.refuseWrite(MACROS_KEY);
    s.session.setSelKeyIndex(3);
    for (const change of [() => s.session.addMacro(long("Imported", 20)), () => s.session.applyFireKey({ interval: 10, clicks: 1 })]) {
      await expect(change()).resolves.toBe(false);
    }
    expect(commands(s.sim)).toEqual([]);
    expect(held(s)).toEqual(before);
    expect(s.macros.macroList).toHaveLength(3);
    expect(s.notices).toEqual([SET_FAIL, SET_FAIL]);
    vi.restoreAllMocks();
  });

  it("refusing the list once the mouse has it: the previous list goes back to the mouse", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const storage = stored(THREE, THREE_KEYS);
    const s = await connected(holding(THREE, THREE_KEYS, THREE_KEYS, { storage }));
    const before = held(s);
    // The first write is the check before the upload, the second puts the old text back, the third stores.
    storage.refuseWrite(MACROS_KEY, 3);
    await expect(s.session.removeMacro(0)).resolves.toBe(false);
    await s.sim.whenIdle();
    expect(commands(s.sim).filter((c) => c === 0x10)).toHaveLength(2);
    expect(held(s)).toEqual(before);
    expect(s.notices).toEqual([SET_FAIL]);
    expect(s.sim.violations).toEqual([]);
    vi.restoreAllMocks();
  });

  it("a key table that did not go out after the upload: the previous list back in storage and on the mouse", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const s = await connected(holding(THREE, THREE_KEYS));
    const before = held(s);
    s.sim.faults.rejectWrite({ command: 0x09 });
    await expect(s.session.removeMacro(0)).resolves.toBe(false);
    await s.sim.whenIdle();
    expect(commands(s.sim).filter((c) => c === 0x10)).toHaveLength(2);
    expect(held(s)).toEqual(before);
    expect(s.notices).toEqual([SET_FAIL]);
    vi.restoreAllMocks();
  });
});

describe("a list that holds more than the mouse takes", () => {
  it("deleting is always possible: kept in storage until the list fits, then uploaded with the buttons", async () => {
    // 34 macros, stored by hand; the mouse holds the first 32. The right button plays the last one.
    const list = Array.from({ length: 34 }, (_, i) => macro("m" + i));
    const keys = bound(FACTORY_KEYS, { 1: 33, 4: 1 });
    const s = await connected({
      stored: {
        [PROFILES_KEY]: JSON.stringify([profile("onboardConfig", true, keys), profile("Game", false, bound(FACTORY_KEYS, { 2: 33 }))]),
        [MACROS_KEY]: JSON.stringify(list),
      },
      mouse: { macroArea: buildMacroArea(list.slice(0, 32)).bytes, keys: slotsOf(keys) },
    });
    const area = committed(s.sim);

    await expect(s.session.removeMacro(0)).resolves.toBe(true);
    expect(commands(s.sim)).toEqual([]);
    expect(committed(s.sim)).toEqual(area);
    expect(s.macros.macroList).toHaveLength(33);
    expect(s.profiles.profiles[1].mouseKeys[2]).toMatchObject({ type: 0x70, code1: 32 });
    expect(s.notices).toEqual([{ key: "macroDeletedNotSent", status: "warning" }]);

    await expect(s.session.removeMacro(32)).resolves.toBe(true);
    expect(commands(s.sim).slice(-2)).toEqual([0x10, 0x09]);
    expect(s.sim.decode.macros()).toHaveLength(32);
    expect(s.macros.macroList).toHaveLength(32);
    // The button that played the removed macro has its own button back; the other one moved up.
    expect(mouseSlots(s.sim).slice(1, 5)).toEqual([[0x20, 2, 0, 0], [0x20, 4, 0, 0], [0x20, 8, 0, 0], [0x70, 0, 1, 0]]);
    expect(s.profiles.profiles[1].mouseKeys[2]).toMatchObject({ type: 0x20, code1: 4 });
    expect(s.sim.violations).toEqual([]);
  });
});
