import { cloneDeep } from "lodash-es";
import { describe, expect, it, vi, beforeEach, afterEach } from "vitest";
import { mouse_info_q5 } from "../model/mouse_info_q5";
import { DEFAULT_DEVICE_ID, loadDeviceInfo, findDeviceModel, DEVICE_MODELS } from "../model/models";
import { getProductImage, getQueryParam } from "./deviceIdentity";
import { isFireKeyMacro, liveMacroStore, MacroStore, removeFireKeyMacros } from "./macroStore";
import { DEFAULT_PROFILES } from "../model/defaults";
import { liveProfileStore, ProfileStore } from "./profileStore";
import { backupKeys, MAX_BACKUPS } from "./storedList";
import type { Macro, Profile } from "../model/types";
import { MemoryStorage } from "../testing/memoryStorage";

const ID = DEFAULT_DEVICE_ID;
const PROFILES_KEY = "qv_mouse_profiles_" + ID;
const MACROS_KEY = "macro_" + ID;

const profile = (name: string, active = false): Profile => ({ ...cloneDeep(DEFAULT_PROFILES[0]) as Profile, name, active });
const macro = (name: string): Macro => ({
  name,
  type: 0,
  actions: [
    { id: "5b3c1f8e-0d5e-4a55-9a43-1a2b3c4d5e6f", type: 1, action: "keydown", webCode: "KeyA" },
    { id: "0c0a2f3e-7d59-4b1c-8e0e-9f8e7d6c5b4a", type: 2, action: "", delay: 20 },
  ],
});

const DEFAULTS_JSON = JSON.stringify(DEFAULT_PROFILES);
const TWO_PROFILES = JSON.stringify([profile("onboardConfig", true), profile("Work")]);
const FOUR_KEYS = JSON.stringify([{ ...profile("onboardConfig", true), mouseKeys: DEFAULT_PROFILES[0].mouseKeys.slice(0, 4) }]);
const TEXT_CODE = JSON.stringify([profile("onboardConfig", true), { ...profile("x"), mouseKeys: [{ keyName: "a", type: "32" }] }]);
const NO_CONFIG = JSON.stringify([{ name: "p", active: true, mouseKeys: DEFAULT_PROFILES[0].mouseKeys }]);
// Broken entries beside whole ones: only the broken ones are left out.
const FIVE_GOOD = [profile("onboardConfig", true), profile("A"), profile("B"), profile("C"), profile("D")];
const ACTIVE_AS_TEXT = JSON.stringify([FIVE_GOOD[0], { ...profile("Work"), active: "true" }, FIVE_GOOD[1]]);
const FOUR_BUTTONS_BESIDE_FIVE = JSON.stringify([...FIVE_GOOD.slice(0, 3), { ...profile("Four"), mouseKeys: DEFAULT_PROFILES[0].mouseKeys.slice(0, 4) }, ...FIVE_GOOD.slice(3)]);
const ACTIVE_ONE_BROKEN = JSON.stringify([{ ...profile("onboardConfig", true), defaultConfig: null }, profile("A"), profile("B")]);

/** The texts kept for the list under `key`, oldest first. */
const backups = (storage: Storage, key: string) => backupKeys(storage, key).map((name) => storage.getItem(name));

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => warn.mockRestore());

describe("profile store: reading the stored list", () => {
  const cases: { stored: string | undefined; result: string; backup: boolean; storedAfter: string }[] = [
    { stored: undefined, result: DEFAULTS_JSON, backup: false, storedAfter: DEFAULTS_JSON },
    { stored: "null", result: DEFAULTS_JSON, backup: false, storedAfter: DEFAULTS_JSON },
    { stored: "[]", result: DEFAULTS_JSON, backup: false, storedAfter: DEFAULTS_JSON },
    { stored: "{}", result: DEFAULTS_JSON, backup: true, storedAfter: DEFAULTS_JSON },
    { stored: "{not json", result: DEFAULTS_JSON, backup: true, storedAfter: DEFAULTS_JSON },
    { stored: '"onboardConfig"', result: DEFAULTS_JSON, backup: true, storedAfter: DEFAULTS_JSON },
    { stored: "42", result: DEFAULTS_JSON, backup: true, storedAfter: DEFAULTS_JSON },
    { stored: "[null]", result: DEFAULTS_JSON, backup: true, storedAfter: DEFAULTS_JSON },
    { stored: FOUR_KEYS, result: DEFAULTS_JSON, backup: true, storedAfter: DEFAULTS_JSON },
    { stored: TEXT_CODE, result: DEFAULTS_JSON, backup: true, storedAfter: DEFAULTS_JSON },
    { stored: NO_CONFIG, result: DEFAULTS_JSON, backup: true, storedAfter: DEFAULTS_JSON },
    { stored: TWO_PROFILES, result: TWO_PROFILES, backup: false, storedAfter: TWO_PROFILES },
    { stored: ACTIVE_AS_TEXT, result: JSON.stringify(FIVE_GOOD.slice(0, 2)), backup: true, storedAfter: JSON.stringify(FIVE_GOOD.slice(0, 2)) },
    { stored: FOUR_BUTTONS_BESIDE_FIVE, result: JSON.stringify(FIVE_GOOD), backup: true, storedAfter: JSON.stringify(FIVE_GOOD) },
    // The profile in use was the broken one: the first whole one is in use now.
    { stored: ACTIVE_ONE_BROKEN, result: JSON.stringify([profile("A", true), profile("B")]), backup: true, storedAfter: JSON.stringify([profile("A", true), profile("B")]) },
  ];

  it.each(cases)("stored $stored", ({ stored, result, backup, storedAfter }) => {
    const storage = new MemoryStorage(stored === undefined ? {} : { [PROFILES_KEY]: stored });
    const store = new ProfileStore(storage);
    store.initProfiles(ID);
    expect(JSON.stringify(store.profiles)).toBe(result);
    expect(backups(storage, PROFILES_KEY)).toEqual(backup ? [stored] : []);
    expect(storage.getItem(PROFILES_KEY)).toBe(storedAfter);
  });

  it("gives one active onboard profile with the factory keys and settings", () => {
    const store = new ProfileStore(new MemoryStorage());
    store.initProfiles(ID, "ignored");
    expect(store.profiles).toHaveLength(1);
    expect(store.profiles[0]).toMatchObject({ name: "onboardConfig", active: true });
    expect(store.profiles[0].mouseKeys.map((k) => [k.lang, k.type, k.code1])).toEqual([
      ["102_left", 32, 1],
      ["104_right", 32, 2],
      ["105_middle", 32, 4],
      ["107_back", 32, 8],
      ["106_forward", 32, 16],
    ]);
    expect(store.profiles[0].defaultConfig).toEqual(mouse_info_q5.DefaultProfile.defaultConfig);
  });
});

describe("profile store: operations", () => {
  function threeProfiles() {
    const storage = new MemoryStorage({
      [PROFILES_KEY]: JSON.stringify([profile("onboardConfig", true), profile("B"), profile("C")]),
    });
    const store = new ProfileStore(storage);
    store.initProfiles(ID);
    const stored = () => JSON.parse(storage.getItem(PROFILES_KEY)!) as Profile[];
    return { storage, store, stored };
  }

  it("leaves the list unchanged for an index outside it", () => {
    const { store, storage } = threeProfiles();
    const before = storage.getItem(PROFILES_KEY);
    store.updateMouseKeys(7, []);
    store.updateMouseConfig(7, { dpi_index: 1 });
    store.renameProfile(-1, "x");
    store.delProfile(3);
    store.activeProfile(9);
    store.createProfile("D", 5);
    expect(storage.getItem(PROFILES_KEY)).toBe(before);
    expect(store.profiles.map((p) => p.name)).toEqual(["onboardConfig", "B", "C"]);
  });

  it("changes nothing on an empty list", () => {
    const store = new ProfileStore(new MemoryStorage());
    store.updateMouseConfig(0, { dpi_index: 4 });
    expect(store.profiles).toEqual([]);
  });

  it("merges a partial record into one profile only", () => {
    const { store, stored } = threeProfiles();
    store.updateMouseConfig(1, { dpi_index: 4 });
    expect(stored()[1].defaultConfig).toEqual({ ...mouse_info_q5.DefaultProfile.defaultConfig, dpi_index: 4 });
    expect(stored()[0].defaultConfig.dpi_index).toBe(2);
    expect(stored()[2].defaultConfig.dpi_index).toBe(2);
  });

  it("creates an inactive copy named A from index 2 and leaves profile 2 as it was", () => {
    const { store, stored } = threeProfiles();
    store.updateMouseConfig(2, { dpi_index: 5 });
    store.createProfile("A", 2);
    const list = stored();
    expect(list.map((p) => [p.name, p.active])).toEqual([["onboardConfig", true], ["B", false], ["C", false], ["A", false]]);
    expect(list[3].defaultConfig.dpi_index).toBe(5);
    store.updateMouseConfig(3, { dpi_index: 0 });
    expect(store.profiles[2].defaultConfig.dpi_index).toBe(5);
  });

  it("applies operations called one after another, and saves after each", () => {
    const { store, stored } = threeProfiles();
    store.delProfile(2);
    store.delProfile(1);
    expect(stored().map((p) => p.name)).toEqual(["onboardConfig"]);
    store.activeProfile(0);
    store.renameProfile(0, "Mine");
    expect(stored().map((p) => [p.name, p.active])).toEqual([["Mine", true]]);
  });

  it("marks exactly one profile active", () => {
    const { store } = threeProfiles();
    store.activeProfile(2);
    expect(store.profiles.map((p) => p.active)).toEqual([false, false, true]);
  });

  it("never stores an empty list", () => {
    const { store, storage } = threeProfiles();
    store.setProfiles([]);
    expect(store.profiles).toEqual([]);
    expect(JSON.parse(storage.getItem(PROFILES_KEY)!)).toHaveLength(3);
  });

  it("writes nothing before the list was read for a device", () => {
    const storage = new MemoryStorage();
    const store = new ProfileStore(storage);
    store.setProfiles([profile("onboardConfig", true)]);
    store.createProfile("A", 0);
    expect(storage.length).toBe(0);
    store.initProfiles(ID);
    expect(store.profiles.map((p) => p.name)).toEqual(["onboardConfig"]);
  });

  it("stores compact JSON", () => {
    const { storage } = threeProfiles();
    expect(storage.getItem(PROFILES_KEY)).not.toMatch(/\s/);
  });
});

describe("copies never change the compiled-in defaults", () => {
  it("is isolated from the lists it hands out and takes in", () => {
    const pristine = JSON.stringify(mouse_info_q5);
    const store = new ProfileStore(new MemoryStorage());
    store.initProfiles(ID);
    store.profiles[0].mouseKeys[0].code1 = 99;
    store.profiles[0].defaultConfig.dpi1_value = 1;
    const keys = cloneDeep(store.profiles[0].mouseKeys);
    store.updateMouseKeys(0, keys);
    keys[1].code1 = 77;
    expect(store.profiles[0].mouseKeys[1].code1).toBe(2);
    store.createProfile("A", 0);
    store.profiles[1].mouseKeys[2].code1 = 55;
    expect(store.profiles[0].mouseKeys[2].code1).toBe(4);

    expect(JSON.stringify(mouse_info_q5)).toBe(pristine);
    expect(DEFAULT_PROFILES[0].mouseKeys[0].code1).toBe(1);
    const fresh = new ProfileStore(new MemoryStorage());
    fresh.initProfiles(ID);
    expect(fresh.profiles[0].mouseKeys[0].code1).toBe(1);
    expect(fresh.profiles[0].defaultConfig.dpi1_value).toBe(800);
  });

  it("refuses changes to the document itself", () => {
    expect(() => {
      (mouse_info_q5.dpi[0] as { dpiValue: number }).dpiValue = 1;
    }).toThrow(TypeError);
    expect(() => {
      (DEFAULT_PROFILES[0].mouseKeys[0] as { code1: number }).code1 = 9;
    }).toThrow(TypeError);
  });

  it("loads a fresh copy of the document every time", async () => {
    const model = findDeviceModel(ID)!;
    const first = await loadDeviceInfo(model);
    first.default.dpi[0].dpiValue = 1;
    first.default.keysLayout.pop();
    const second = await loadDeviceInfo(model);
    expect(second.default.dpi[0].dpiValue).toBe(800);
    expect(second.default.keysLayout).toHaveLength(5);
  });
});

describe("macro store", () => {
  const M1 = JSON.stringify([macro("M1")]);
  const BAD_ACTION = JSON.stringify([{ ...macro("M1"), actions: [{ id: 1, action: "keydown" }] }]);
  const NO_ACTIONS = JSON.stringify([{ name: "M1", type: 0 }]);
  // A button picked in the button card keeps its number; a key step's code must be a text.
  const BUTTON_NUMBER = JSON.stringify([{ ...macro("M1"), actions: [{ id: "a", type: 3, action: "mousedown", webCode: 2 }] }]);
  const KEY_NUMBER = JSON.stringify([{ ...macro("M1"), actions: [{ id: "a", type: 1, action: "keydown", webCode: 4 }] }]);
  // A key step with a button action would be written as a button record.
  const BROKEN_BETWEEN = JSON.stringify([macro("M1"), { ...macro("M2"), actions: [{ id: "a", type: 1, action: "mousedown", webCode: "KeyA" }] }, macro("M3")]);
  const cases: { stored: string | undefined; result: string; current: string; backup: boolean }[] = [
    { stored: undefined, result: "[]", current: "[]", backup: false },
    { stored: "null", result: "[]", current: "[]", backup: false },
    { stored: "[]", result: "[]", current: "[]", backup: false },
    { stored: "{}", result: "[]", current: "[]", backup: true },
    { stored: "[oops", result: "[]", current: "[]", backup: true },
    { stored: "7", result: "[]", current: "[]", backup: true },
    { stored: BAD_ACTION, result: "[]", current: "[]", backup: true },
    { stored: NO_ACTIONS, result: "[]", current: "[]", backup: true },
    { stored: M1, result: M1, current: M1, backup: false },
    { stored: BUTTON_NUMBER, result: BUTTON_NUMBER, current: BUTTON_NUMBER, backup: false },
    { stored: KEY_NUMBER, result: "[]", current: "[]", backup: true },
    // Broken entries beside whole ones: the whole ones are kept (the stored text is left for the next change).
    { stored: BROKEN_BETWEEN, result: JSON.stringify([macro("M1"), macro("M3")]), current: JSON.stringify([macro("M1"), macro("M3")]), backup: true },
  ];

  it.each(cases)("stored $stored", ({ stored, result, current, backup }) => {
    const storage = new MemoryStorage(stored === undefined ? {} : { [MACROS_KEY]: stored });
    const store = new MacroStore(storage);
    expect(JSON.stringify(store.initMacro(ID))).toBe(result);
    expect(JSON.stringify(store.macroList)).toBe(current);
    expect(backups(storage, MACROS_KEY)).toEqual(backup ? [stored] : []);
    // Reading writes nothing back; the next change stores the whole list.
    expect(storage.getItem(MACROS_KEY)).toBe(stored ?? null);
    store.setMacroList((list) => [...list, macro("New")]);
    expect(JSON.parse(storage.getItem(MACROS_KEY)!).map((m: Macro) => m.name)).toEqual([...JSON.parse(current).map((m: Macro) => m.name), "New"]);
  });

  it("names the positions of the macros it left out, for the buttons bound after them", () => {
    const storage = new MemoryStorage({ [MACROS_KEY]: BROKEN_BETWEEN });
    const store = new MacroStore(storage);
    store.initMacro(ID);
    expect(store.droppedAtRead()).toEqual([1]);
    storage.setItem(MACROS_KEY, M1);
    store.initMacro(ID);
    expect(store.droppedAtRead()).toEqual([]);
  });

  it("leaves the current list as it was when the stored one cannot be used", () => {
    const storage = new MemoryStorage({ [MACROS_KEY]: M1 });
    const store = new MacroStore(storage);
    store.initMacro(ID);
    storage.setItem(MACROS_KEY, "{broken");
    expect(store.initMacro(ID)).toEqual([]);
    expect(store.macroList.map((m) => m.name)).toEqual(["M1"]);
  });

  it("stores [] after the last macro is deleted", () => {
    const storage = new MemoryStorage({ [MACROS_KEY]: M1 });
    const store = new MacroStore(storage);
    store.initMacro(ID);
    store.deleteMacro(0);
    expect(storage.getItem(MACROS_KEY)).toBe("[]");
  });

  it("changeMacro returns a copy of the new list", () => {
    const storage = new MemoryStorage({ [MACROS_KEY]: JSON.stringify([macro("A"), macro("B")]) });
    const store = new MacroStore(storage);
    store.initMacro(ID);
    const upload = store.changeMacro(1, { ...macro("B2"), cycle: 3 });
    expect(upload.map((m) => m.name)).toEqual(["A", "B2"]);
    upload[0].name = "changed";
    expect(store.macroList[0].name).toBe("A");
    expect(JSON.parse(storage.getItem(MACROS_KEY)!)[1]).toMatchObject({ name: "B2", cycle: 3 });
  });

  it("checks names exactly, case included", () => {
    const store = new MacroStore(new MemoryStorage({ [MACROS_KEY]: M1 }));
    store.initMacro(ID);
    expect(store.checkName("M1")).toBe(true);
    expect(store.checkName("m1")).toBe(false);
  });

  it("writes nothing before the list was read for a device", () => {
    const storage = new MemoryStorage();
    const store = new MacroStore(storage);
    store.setMacroList([macro("early")]);
    expect(storage.length).toBe(0);
  });
});

describe("the stores' live views", () => {
  // Handlers and the session keep one view; the pages render from a copy of it.
  const cases = [
    {
      store: "profile",
      open: () => {
        const store = new ProfileStore(new MemoryStorage({ [PROFILES_KEY]: TWO_PROFILES }));
        store.initProfiles(ID);
        const live = liveProfileStore(store);
        const copy = { ...live };
        const names = (list: Profile[]) => list.map((p) => p.name);
        return { now: () => names(live.profiles), copied: () => names(copy.profiles), id: () => live.deviceId, add: () => live.createProfile("New", 0) };
      },
      before: ["onboardConfig", "Work"],
    },
    {
      store: "macro",
      open: () => {
        const store = new MacroStore(new MemoryStorage({ [MACROS_KEY]: JSON.stringify([macro("M1"), macro("M2")]) }));
        store.initMacro(ID);
        const live = liveMacroStore(store);
        const copy = { ...live };
        const names = (list: Macro[]) => list.map((m) => m.name);
        return { now: () => names(live.macroList), copied: () => names(copy.macroList), id: () => live.deviceId, add: () => live.setMacroList((list) => [...list, macro("New")]) };
      },
      before: ["M1", "M2"],
    },
  ];
  it.each(cases)("$store store: the view reads each change at once; a copy made before keeps its moment", ({ open, before }) => {
    const view = open();
    expect(view.add()).toBe(true);
    expect(view.now()).toEqual([...before, "New"]);
    expect(view.copied()).toEqual(before);
    expect(view.id()).toBe(ID);
  });
});

describe("backups of unreadable lists", () => {
  // Each read at a later time, so every new backup gets a later stamp.
  let clock = 0;
  const later = () => new Date((clock += 1000));
  const stores = [
    ["profiles", PROFILES_KEY, (storage: Storage, onReset: () => void) => {
      const store = new ProfileStore(storage, onReset);
      return () => void store.initProfiles(ID);
    }],
    ["macros", MACROS_KEY, (storage: Storage, onReset: () => void) => {
      const store = new MacroStore(storage, onReset);
      return () => void store.initMacro(ID);
    }],
  ] as const;

  beforeEach(() => {
    clock = Date.parse("2026-03-01T10:00:00.000Z");
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(later());
  });
  afterEach(() => vi.useRealTimers());

  describe.each(stores)("%s", (_what, key, make) => {
    function fixture(initial: Record<string, string> = {}) {
      const storage = new MemoryStorage(initial);
      const onReset = vi.fn();
      const read = make(storage, onReset);
      const damage = (text: string) => {
        vi.setSystemTime(later());
        storage.setItem(key, text);
        read();
      };
      return { storage, onReset, read, damage };
    }

    it("keeps an earlier damaged text when a second one is found, and says so each time", () => {
      const { storage, onReset, damage } = fixture();
      damage("{first");
      damage("{second");
      expect(backups(storage, key)).toEqual(["{first", "{second"]);
      expect(backupKeys(storage, key)[0]).toBe(`${key}_backup_2026-03-01T10:00:02.000Z`);
      expect(onReset).toHaveBeenCalledTimes(2);
    });

    it("keeps a text once and says nothing more when the same damaged text is read again", () => {
      const { storage, onReset, damage, read } = fixture();
      damage("{same");
      damage("{same");
      if (storage.getItem(key) === "{same") read();
      expect(backups(storage, key)).toEqual(["{same"]);
      expect(onReset).toHaveBeenCalledTimes(1);
    });

    it(`keeps only the newest ${MAX_BACKUPS}, and leaves the backup of earlier versions alone`, () => {
      const { storage, damage } = fixture({ [key + "_backup"]: "{from an earlier version" });
      for (const text of ["{a", "{b", "{c", "{d", "{e"]) damage(text);
      expect(backups(storage, key)).toEqual(["{c", "{d", "{e"]);
      expect(storage.getItem(key + "_backup")).toBe("{from an earlier version");
    });

    it("says 'partly' once for a text with broken entries beside whole ones, and keeps that text", () => {
      const { storage, onReset, damage } = fixture();
      const whole = key === PROFILES_KEY ? profile("onboardConfig", true) : macro("M1");
      const text = JSON.stringify([whole, { name: 7 }]);
      damage(text);
      damage(text);
      expect(onReset.mock.calls).toEqual([["partly"]]);
      expect(backups(storage, key)).toEqual([text]);
    });

    it("says nothing for a usable, missing or empty list", () => {
      const { onReset, damage, read } = fixture();
      read();
      damage("null");
      damage("[]");
      expect(onReset).not.toHaveBeenCalled();
    });

    it("still says so when the copy cannot be made", () => {
      const { storage, onReset, damage } = fixture();
      const error = vi.spyOn(console, "error").mockImplementation(() => {});
      const setItem = storage.setItem.bind(storage);
      storage.setItem = (name: string, value: string) => {
        if (name.includes("_backup")) throw new DOMException("full", "QuotaExceededError");
        setItem(name, value);
      };
      damage("{broken");
      expect(backups(storage, key)).toEqual([]);
      expect(onReset).toHaveBeenCalledTimes(1);
      expect(error).toHaveBeenCalled();
      error.mockRestore();
    });
  });
});

describe("fire-key macros", () => {
  it.each([
    ["Fire key", "Fire key", true],
    ["Fire key 2", "Fire key", true],
    ["My Fire key macro", "Fire key", true],
    ["火力键", "Fire key", false],
    ["", "Fire key", false],
    ["Fire key", "", false],
  ])("%j under label %j is %s", (name, label, expected) => {
    expect(isFireKeyMacro(name, label)).toBe(expected);
  });

  it("returns the same list and deletes nothing without fire-key macros", () => {
    const list = [macro("A"), macro("B")];
    const deleteMacro = vi.fn();
    const result = removeFireKeyMacros(list, "Fire key", deleteMacro);
    expect(result).toEqual({ macros: list, changed: false });
    expect(result.macros).toBe(list);
    expect(deleteMacro).not.toHaveBeenCalled();
  });

  it("deletes positions 3 then 1 and returns the rest", () => {
    const list = [macro("A"), macro("Fire key"), macro("B"), macro("Fire key 2")];
    const deleted: number[] = [];
    const result = removeFireKeyMacros(list, "Fire key", (i) => deleted.push(i));
    expect(deleted).toEqual([3, 1]);
    expect(result.changed).toBe(true);
    expect(result.macros.map((m) => m.name)).toEqual(["A", "B"]);
  });
});

describe("identity helpers", () => {
  it.each([
    ["?productName=ZK%2520VORSEL", "productName", "ZK VORSEL"],
    ["?productName=ZK%20VORSEL", "productName", "ZK VORSEL"],
    ["?productName=", "productName", null],
    ["?other=1", "productName", null],
    ["?p=%25E0%25A4%25A", "p", "%E0%A4%A"],
    ["?p=100%25", "p", "100%"],
  ])("getQueryParam(%s, %s) = %j", (search, name, expected) => {
    expect(getQueryParam(name, search)).toBe(expected);
  });

  it("has a product image only for the fixed model id", () => {
    expect(getProductImage(DEFAULT_DEVICE_ID, "black")).toBe("/products/mouse.png");
    expect(getProductImage("20251124094023")).toBeUndefined();
    expect(getProductImage("")).toBeUndefined();
  });

  it("finds the model only for the fixed model id", () => {
    expect(findDeviceModel(DEFAULT_DEVICE_ID)).toBe(DEVICE_MODELS[0]);
    expect(findDeviceModel("")).toBeUndefined();
    expect(findDeviceModel("constructor")).toBeUndefined();
  });

  it("logs and fails for a model without a document", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const model = { id: "X", displayName: "X MOUSE", configFile: "missing" };
    await expect(loadDeviceInfo(model)).rejects.toThrow();
    await expect(loadDeviceInfo(model, { "./missing.json": () => Promise.resolve({} as never) })).rejects.toThrow(
      "Invalid config file format for X MOUSE",
    );
    expect(error).toHaveBeenCalledWith("Failed to load config for X MOUSE:", expect.any(Error));
    error.mockRestore();
  });
});
