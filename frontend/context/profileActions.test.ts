import { cloneDeep } from "lodash-es";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryStorage } from "../testing/memoryStorage";
import { createProfileActions, type ProfileNotice } from "./profileActions";
import { profileFileText } from "./profileFile";
import { DEFAULT_PROFILES } from "../model/defaults";
import { ProfileStore } from "./profileStore";
import type { Profile } from "../model/types";

const ID = "20251124094022";
const KEY = "qv_mouse_profiles_" + ID;
const DEVICE = "ZK VORSEL";
const profile = (name: string, active = false): Profile => ({ ...(cloneDeep(DEFAULT_PROFILES[0]) as Profile), name, active });

/** A storage that refuses every write once `full` is set, as a full quota does. */
class QuotaStorage extends MemoryStorage {
  full = false;
  override setItem(key: string, value: string) {
    if (this.full) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    super.setItem(key, value);
  }
}

function fixture(names: string[] = ["onboardConfig", "Work"], activeIndex = 0) {
  const storage = new QuotaStorage({ [KEY]: JSON.stringify(names.map((name, i) => profile(name, i === activeIndex))) });
  const store = new ProfileStore(storage);
  store.initProfiles(ID);
  const notices: ProfileNotice[] = [];
  const actions = createProfileActions({
    store: () => store,
    profileIndex: () => store.profiles.findIndex((p) => p.active),
    deviceName: () => DEVICE,
    notify: (notice) => notices.push(notice),
  });
  const titles = () => notices.map((n) => (n.description ? `${n.title}/${n.description}` : n.title));
  return { storage, store, actions, titles, stored: () => storage.getItem(KEY) };
}

const file = (text: string, name: string) => new File([text], name, { type: "application/json" });
const exported = (name = "Saved") => profileFileText(DEVICE, profile(name, true), name);

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => errors.mockRestore());

describe("profile changes", () => {
  it("creates a copy of the current profile, inactive and last", () => {
    const f = fixture(["onboardConfig", "Work", "Home"], 2);
    f.store.updateMouseConfig(2, { dpi1_value: 1234 });
    expect(f.actions.create(" New ")).toBe(true);
    expect(f.store.profiles.map((p) => [p.name, p.active])).toEqual([
      ["onboardConfig", false],
      ["Work", false],
      ["Home", true],
      [" New ", false],
    ]);
    expect(f.store.profiles[3].defaultConfig.dpi1_value).toBe(1234);
    expect(JSON.parse(f.stored()!)).toEqual(f.store.profiles);
    expect(f.titles()).toEqual(["createSuccess"]);
  });

  it.each([
    ["the same name twice (a double click on the dialog's button)", ["onboardConfig", "Work"], ["New", "New"], 3],
    ["a name into the last free place, then another", ["onboardConfig", "a", "b", "c", "d"], ["New", "Other"], 6],
  ])("a second submission finds the list of this moment: %s", (_case, names, submitted, length) => {
    const f = fixture(names);
    expect(submitted.map((name) => f.actions.create(name))).toEqual([true, false]);
    expect(f.store.profiles).toHaveLength(length);
    expect(JSON.parse(f.stored()!)).toHaveLength(length);
    expect(f.titles()).toEqual(["createSuccess"]);
  });

  it("renames and deletes with their notices", () => {
    const f = fixture(["onboardConfig", "Work", "Home"]);
    expect(f.actions.rename(1, "a/b")).toBe(true);
    expect(f.actions.remove(2)).toBe(true);
    expect(JSON.parse(f.stored()!).map((p: Profile) => p.name)).toEqual(["onboardConfig", "a/b"]);
    expect(f.titles()).toEqual(["succeededRename", "deleteSuccess"]);
  });

  it("refuses to delete the active profile and the first one", () => {
    const f = fixture(["onboardConfig", "Work"], 1);
    const before = f.stored();
    expect(f.actions.remove(1)).toBe(false);
    expect(f.actions.remove(0)).toBe(false);
    expect(f.stored()).toBe(before);
    expect(f.titles()).toEqual(["noAllowDel"]);
    expect(f.store.profiles).toHaveLength(2);
  });

  it("puts translated onboard names back to the onboard name and stores them", () => {
    const f = fixture(["onboardConfig", "Onboard configuration", "Work"]);
    f.actions.restoreOnboardNames();
    expect(JSON.parse(f.stored()!).map((p: Profile) => p.name)).toEqual(["onboardConfig", "onboardConfig", "Work"]);
    expect(f.titles()).toEqual([]);
  });
});

describe("a store write that fails", () => {
  // Each change with storage full: the list in memory and in storage stays as it was, and the page says so.
  const cases: [string, (f: ReturnType<typeof fixture>) => unknown, string][] = [
    ["create", (f) => f.actions.create("New"), "setFail"],
    ["rename", (f) => f.actions.rename(1, "Other"), "setFail"],
    ["delete", (f) => f.actions.remove(1), "setFail"],
    ["import", (f) => f.actions.importText(exported(), "Saved.json"), "importFail"],
  ];
  it.each(cases)("%s: nothing changes and the failure is shown", (_label, change, notice) => {
    const f = fixture();
    const before = { memory: cloneDeep(f.store.profiles), stored: f.stored() };
    f.storage.full = true;
    expect(change(f)).toBe(false);
    expect(f.store.profiles).toEqual(before.memory);
    expect(f.stored()).toBe(before.stored);
    expect(f.titles()).toEqual([notice]);
  });

  it("a failing store keeps the list for later changes that do get stored", () => {
    const f = fixture();
    f.storage.full = true;
    f.actions.create("Lost");
    f.storage.full = false;
    f.actions.create("Kept");
    expect(JSON.parse(f.stored()!).map((p: Profile) => p.name)).toEqual(["onboardConfig", "Work", "Kept"]);
  });

  it("still shows the stored list when writing it back at start fails", () => {
    const storage = new QuotaStorage({ [KEY]: JSON.stringify([profile("onboardConfig", true), profile("Work")]) });
    storage.full = true;
    const store = new ProfileStore(storage);
    store.initProfiles(ID);
    expect(store.profiles.map((p) => p.name)).toEqual(["onboardConfig", "Work"]);
  });
});

describe("importing a chosen file", () => {
  it("adds the profile named after the file, inactive, and sends nothing", async () => {
    const f = fixture(["onboardConfig", "Work", "Work(1)"]);
    expect(await f.actions.importFile(file(exported(), "Work.JSON"))).toBe(true);
    const added = f.store.profiles[3];
    expect([added.name, added.active]).toEqual(["Work(2)", false]);
    expect(JSON.parse(f.stored()!)[3]).toEqual(added);
    expect(f.titles()).toEqual(["importSuccess"]);
  });

  // Every refused file leaves storage byte for byte as it was.
  const refused: [string, () => File, string[]][] = [
    ["another model's file", () => file(JSON.stringify({ deviceModel: "OTHER", profileData: profile("x") }), "x.json"), ["notApplicable"]],
    ["text that is not JSON", () => file("{not json", "x.json"), ["importFail/failTypeError"]],
    ["an empty object", () => file("{}", "x.json"), ["errorType"]],
    ["an empty file", () => file("", "x.json"), []],
    ["a profile without a settings record", () => file(JSON.stringify({ deviceModel: DEVICE, profileData: { ...profile("x"), defaultConfig: undefined } }), "x.json"), ["errorType"]],
    ["a file over 1 MiB", () => file(exported() + " ".repeat(1024 * 1024), "big.json"), ["importFail"]],
  ];
  it.each(refused)("refuses %s", async (_label, make, notices) => {
    const f = fixture();
    const before = f.stored();
    expect(await f.actions.importFile(make())).toBe(false);
    expect(f.stored()).toBe(before);
    expect(f.store.profiles).toHaveLength(2);
    expect(f.titles()).toEqual(notices);
  });

  it("does not read a file over 1 MiB at all", async () => {
    const f = fixture();
    const read = vi.fn(async () => exported());
    const big = { name: "big.json", size: 1024 * 1024 + 1 } as File;
    expect(await f.actions.importFile(big, read)).toBe(false);
    expect(read).not.toHaveBeenCalled();
    const limit = { name: "limit.json", size: 1024 * 1024 } as File;
    expect(await f.actions.importFile(limit, read)).toBe(true);
  });

  it("checks the limit against the list when the text arrives", async () => {
    const f = fixture(["onboardConfig", "a", "b", "c", "d"]);
    let arrive!: (text: string) => void;
    const pending = f.actions.importFile(file("", "late.json"), () => new Promise<string>((done) => (arrive = done)));
    f.actions.create("sixth");
    arrive(exported());
    expect(await pending).toBe(false);
    expect(f.store.profiles).toHaveLength(6);
    expect(f.titles()).toEqual(["createSuccess", "importFail/maxLimit"]);
  });

  it("re-imports a file the program exported", async () => {
    const f = fixture();
    const text = profileFileText(DEVICE, f.store.profiles[0], "Onboard configuration");
    expect(await f.actions.importFile(file(text, "Onboard configuration.json"))).toBe(true);
    expect(f.store.profiles[2].name).toBe("Onboard configuration");
    f.actions.restoreOnboardNames();
    expect(f.store.profiles[2].name).toBe("onboardConfig");
  });
});
