// The macro tab on the simulated mouse: what each list operation stores and
// writes, in which order (the whole list, its commit, then the key table), the
// bindings that follow a change in every profile, the fire key, the key
// combination and the refusals that change nothing.
import type { Page } from "@playwright/test";
import { readFile } from "node:fs/promises";
import { test } from "./support/fixtures";
import type { SimulatedMousePage } from "../sim/playwright";
import {
  activeProfile,
  backAtTheList,
  expect,
  FACTORY_CONFIG,
  FACTORY_KEYS,
  MACROS_KEY,
  openDeviceView,
  PAGE_TEST_TIMEOUT_MS,
  PROFILES_KEY,
  recordNotices,
  saveScreenshot,
  seedStored,
  shownNotices,
  slotOf,
  storedMacros,
  storedProfiles,
  type StoredMacro,
} from "./devicePages";

test.use({ locale: "en-US", actionTimeout: 20_000 });
test.describe.configure({ timeout: PAGE_TEST_TIMEOUT_MS });

/** A macro that presses and releases one key: on the mouse "keydown <code> 20ms", "keyup <code> 2ms". */
const tap = (name: string, code: string, extra: Partial<StoredMacro> = {}): StoredMacro => ({
  name,
  type: 0,
  actions: [
    { id: `${name}-down`, type: 1, action: "keydown", webCode: code, delay: 20 },
    { id: `${name}-up`, type: 1, action: "keyup", webCode: code },
  ],
  ...extra,
});
const tapText = (code: string) => [`keydown ${code} 20ms`, `keyup ${code} 2ms`];

const FIVE = [tap("M0", "KeyA"), tap("M1", "KeyB"), tap("M2", "KeyC"), tap("M3", "KeyD"), tap("M4", "KeyE")];

const keyBox = (page: Page, index: number) => page.locator(`[data-testid="key-box"][data-index="${index}"]`);
const tab = (page: Page, label: string) => page.getByTestId("key-tabs").getByRole("tab", { name: label, exact: true });
const row = (page: Page, name: string) => page.getByTestId("macro-row").filter({ has: page.getByText(name, { exact: true }) });
/** A slot of the mouse's key table as the simulator holds it. */
const mouseSlot = async (sim: SimulatedMousePage, slot: number) => {
  const s = (await sim.keys())[slot];
  return [s.type, s.code1, s.code2, s.code3];
};

/** Opens the device view with `macros` stored (and the mouse's key slots given), on the macro tab. */
async function openMacroTab(page: Page, macros: StoredMacro[], keys?: number[][], profiles?: unknown[]) {
  await recordNotices(page);
  await seedStored(page, MACROS_KEY, macros);
  if (profiles) await seedStored(page, PROFILES_KEY, profiles);
  const sim = await openDeviceView(page, keys ? { mouse: { keys } } : {});
  await tab(page, "Macro").click();
  await expect(page.getByTestId("macro-tab")).toBeVisible();
  return sim;
}

/**
 * Waits until the mouse got the whole list (chunks from address 0, then the
 * commit) and then the key table, and nothing else; the chunk count matches the area.
 */
async function expectUploadThenKeyTable(sim: SimulatedMousePage, macros: StoredMacro[] | number) {
  await expect.poll(async () => (await sim.commands()).at(-1)).toBe(0x09);
  const commands = await sim.commands();
  const commit = commands.indexOf(0x10);
  expect(commit).toBeGreaterThanOrEqual(2);
  expect(commands.slice(0, commit).every((c) => c === 0x0d)).toBe(true);
  expect(commands.slice(commit)).toEqual([0x10, 0x09]);
  if (typeof macros === "number") expect(commit).toBe(macros);
  expect(await sim.violations()).toEqual([]);
}

test.describe("what each operation writes", () => {
  test("a row click binds the selected button and writes only the key table; the active mark moves", async ({ page }) => {
    const sim = await openMacroTab(page, [tap("A", "KeyA"), tap("B", "KeyB", { cycle: 3 })]);

    // No button selected: the mark moves and the unchanged table is written again.
    await row(page, "A").click();
    const unchanged = (await sim.waitForOutputs(1, 0x09))[0].bytes;
    expect([1, 2, 3, 4].map((i) => slotOf(unchanged, i))).toEqual([[0x20, 2, 0, 0], [0x20, 4, 0, 0], [0x20, 8, 0, 0], [0x20, 16, 0, 0]]);
    await expect(row(page, "A")).toHaveAttribute("data-active", "true");

    await keyBox(page, 3).click();
    await row(page, "B").click();
    const bytes = (await sim.waitForOutputs(2, 0x09))[1].bytes;
    expect(slotOf(bytes, 3)).toEqual([0x70, 0x01, 0x03, 0x00]);
    await expect(keyBox(page, 3)).toHaveText("B");
    await expect(row(page, "B")).toHaveAttribute("data-active", "true");
    await expect(row(page, "A")).not.toHaveAttribute("data-active", "true");
    expect((await storedMacros(page)).map((m) => m.active)).toEqual([false, true]);
    expect((await activeProfile(page))!.mouseKeys[3]).toMatchObject({ keyName: "B", type: 0x70, code1: 1, code2: 3, code3: 0 });
    expect(await sim.commands()).toEqual([0x09, 0x09]);
    expect(await sim.violations()).toEqual([]);
  });

  test("the left button takes no macro by a click", async ({ page }) => {
    const sim = await openMacroTab(page, [tap("A", "KeyA")]);
    await keyBox(page, 0).click();
    await row(page, "A").click();
    await expect.poll(() => shownNotices(page)).toContain("Left button modification not allowed");
    expect(await sim.commands()).toEqual([]);
    expect((await storedMacros(page))[0].active ?? false).toBe(false);
  });

  test("a row dragged onto a box binds that box, writes only the key table and moves no mark", async ({ page }) => {
    const sim = await openMacroTab(page, [tap("A", "KeyA"), tap("B", "KeyB")]);
    await row(page, "B").dragTo(keyBox(page, 2));
    const bytes = (await sim.waitForOutputs(1, 0x09))[0].bytes;
    expect(slotOf(bytes, 2)).toEqual([0x70, 0x01, 0x01, 0x00]);
    await expect.poll(() => shownNotices(page)).toContain("Have set：B");
    expect((await storedMacros(page)).map((m) => m.active ?? false)).toEqual([false, false]);
    expect(await sim.commands()).toEqual([0x09]);
  });

  test("Save in the edit overlay: the whole list, the commit, then the key table with the new play mode", async ({ page }) => {
    const other = {
      name: "Other",
      active: false,
      mouseKeys: FACTORY_KEYS.map((key) => (key.index === 4 ? { ...key, keyName: "B", type: 0x70, code1: 1, code2: 1, code3: 0 } : key)),
      defaultConfig: FACTORY_CONFIG,
    };
    const onboard = { name: "onboardConfig", active: true, mouseKeys: FACTORY_KEYS, defaultConfig: FACTORY_CONFIG };
    const sim = await openMacroTab(page, [tap("A", "KeyA"), tap("B", "KeyB")], [[0x20, 0x01, 0, 0], [0x70, 0x01, 0x01, 0x00]], [onboard, other]);
    await saveScreenshot(page, "macro-tab.png");
    await row(page, "B").getByTestId("macro-row-edit").click();
    const editor = page.getByTestId("macro-editor");
    await expect(editor).toBeVisible();
    await editor.getByTestId("macro-type-2").click();
    await editor.getByTestId("macro-save").click();
    await expectUploadThenKeyTable(sim, 2);
    const decoded = await sim.macros();
    expect(decoded.map((m) => m.text)).toEqual([tapText("KeyA"), tapText("KeyB")]);
    expect(decoded[1].bindings).toEqual([{ button: 1, repeat: 1, macroType: 2 }]);
    expect((await storedMacros(page))[1].type).toBe(2);
    expect((await activeProfile(page))!.mouseKeys[1]).toMatchObject({ type: 0x70, code1: 1, code3: 2 });
    // The other profile's binding follows the macro's new play mode.
    expect((await storedProfiles(page))[1].mouseKeys[4]).toMatchObject({ keyName: "B", type: 0x70, code1: 1, code3: 2 });
    await expect.poll(() => shownNotices(page)).toContain("Save successful");
  });

  test("deleting position 2 of five: the shortened list, then the key table; bindings follow in every profile", async ({ page }) => {
    const other = {
      name: "Other",
      active: false,
      mouseKeys: FACTORY_KEYS.map((key) =>
        key.index === 1
          ? { ...key, keyName: "M2", type: 0x70, code1: 2, code2: 1, code3: 0 }
          : key.index === 4
            ? { ...key, keyName: "M4", type: 0x70, code1: 4, code2: 1, code3: 0 }
            : key,
      ),
      defaultConfig: FACTORY_CONFIG,
    };
    const onboard = { name: "onboardConfig", active: true, mouseKeys: FACTORY_KEYS, defaultConfig: FACTORY_CONFIG };
    const sim = await openMacroTab(
      page,
      FIVE,
      [[0x20, 0x01, 0, 0], [0x70, 0x01, 0x01, 0x00], [0x70, 0x02, 0x01, 0x00], [0x70, 0x04, 0x01, 0x00]],
      [onboard, other],
    );
    await row(page, "M2").getByTestId("macro-row-delete").click();
    await expectUploadThenKeyTable(sim, 2);
    const decoded = await sim.macros();
    expect(decoded.map((m) => m.text)).toEqual([tapText("KeyA"), tapText("KeyB"), tapText("KeyD"), tapText("KeyE")]);
    expect(await mouseSlot(sim, 1)).toEqual([0x70, 0x01, 0x01, 0x00]);
    expect(await mouseSlot(sim, 2)).toEqual([0x20, 0x04, 0x00, 0x00]);
    expect(await mouseSlot(sim, 3)).toEqual([0x70, 0x03, 0x01, 0x00]);
    await expect(keyBox(page, 2)).toHaveText("Middle button");
    expect((await storedMacros(page)).map((m) => m.name)).toEqual(["M0", "M1", "M3", "M4"]);
    const [current, stored] = await storedProfiles(page);
    expect(current.mouseKeys.map((k) => [k.type, k.code1])).toEqual([[0x20, 1], [0x70, 1], [0x20, 4], [0x70, 3], [0x20, 16]]);
    expect(stored.mouseKeys[1]).toMatchObject({ type: 0x20, code1: 2, code2: 0, code3: 0 });
    expect(stored.mouseKeys[4]).toMatchObject({ type: 0x70, code1: 3, keyName: "M4" });
  });

  test("creating a macro in two steps: each Save uploads the list, commits, then writes the key table", async ({ page }) => {
    const sim = await openMacroTab(page, [tap("A", "KeyA")]);
    await page.getByTestId("macro-new").click();
    const creator = page.getByTestId("macro-create-editor");
    const name = creator.getByTestId("macro-name-step-input");
    await expect(name).toBeFocused();
    await name.press("Enter"); // empty: the step stays
    await expect(name).toBeVisible();
    await name.fill("Greeting");
    await name.press("Enter");
    await expect(creator.getByTestId("macro-type-step")).toBeVisible();
    await saveScreenshot(page, "macro-create-type-step.png");
    await creator.getByTestId("macro-type-choice-0").click();
    await expect(creator.getByTestId("macro-settings")).toBeVisible();
    await creator.getByTestId("macro-save").click();
    await expectUploadThenKeyTable(sim, 2);
    expect((await sim.macros()).map((m) => m.text)).toEqual([tapText("KeyA"), []]);
    expect((await storedMacros(page)).map((m) => [m.name, m.active])).toEqual([["A", false], ["Greeting", true]]);

    // A second save replaces the entry the first one added.
    await sim.clearLog();
    await creator.getByTestId("macro-type-2").click();
    await creator.getByTestId("macro-save").click();
    await expectUploadThenKeyTable(sim, 2);
    expect((await storedMacros(page)).map((m) => [m.name, m.type])).toEqual([["A", 0], ["Greeting", 2]]);
    await creator.getByTestId("macro-exit").click();
    await expect(creator).toHaveCount(0);
    await expect(row(page, "Greeting")).toHaveAttribute("data-active", "true");
  });

  test("importing a file: the list with the new macro, the commit, then the key table", async ({ page }) => {
    const sim = await openMacroTab(page, [tap("Demo", "KeyA")]);
    const file = { name: "Demo", type: 0, actions: [{ id: "m1", type: 6, action: "move", webCode: "{x:40,y:-7}", delay: 50 }] };
    await page.getByTestId("macro-import-file").setInputFiles({ name: "macro_Demo.JSON", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(file)) });
    await expectUploadThenKeyTable(sim, 2);
    expect((await sim.macros()).map((m) => m.text)).toEqual([
      tapText("KeyA"),
      ["move {x:15,y:-7} 10ms", "pause 10ms", "move {x:15,y:0} 10ms", "pause 10ms", "move {x:10,y:0} 30ms"],
    ]);
    const stored = await storedMacros(page);
    expect(stored.map((m) => [m.name, m.active])).toEqual([["Demo", false], ["Demo (1)", true]]);
    await expect(row(page, "Demo (1)")).toHaveAttribute("data-active", "true");
  });

  test("imported files: any number as the play mode, played by a button as the plain mode; wrong steps and too deep members", async ({ page }) => {
    const sim = await openMacroTab(page, [tap("A", "KeyA")]);
    const importText = (name: string, text: string) =>
      page.getByTestId("macro-import-file").setInputFiles({ name, mimeType: "application/json", buffer: Buffer.from(text) });
    const down = (code: string) => ({ id: `${code}-down`, type: 1, action: "keydown", webCode: code });

    // Mode 7 is no mode of the mouse: the macro keeps it, the button plays it as mode 0.
    await importText("seven.json", JSON.stringify({ name: "Seven", type: 7, actions: [down("KeyS")] }));
    await expectUploadThenKeyTable(sim, 2);
    expect((await storedMacros(page)).map((m) => [m.name, m.type])).toEqual([["A", 0], ["Seven", 7]]);
    await sim.clearLog();
    await keyBox(page, 3).click();
    await row(page, "Seven").click();
    expect(slotOf((await sim.waitForOutputs(1, 0x09))[0].bytes, 3)).toEqual([0x70, 1, 1, 0]);
    expect(await mouseSlot(sim, 3)).toEqual([0x70, 1, 1, 0]);
    await sim.whenIdle();
    await sim.clearLog();

    // Files left out: a key step with a button's action, a button step with a key's, a key code nested too deep.
    const deep = `${"[".repeat(20000)}"x"${"]".repeat(20000)}`;
    await importText("b1.json", JSON.stringify({ name: "KeyAsButton", type: 0, actions: [{ ...down("KeyA"), action: "mousedown" }] }));
    await importText("b2.json", JSON.stringify({ name: "ButtonAsKey", type: 0, actions: [{ id: "b", type: 3, action: "keydown", webCode: "0" }] }));
    await importText("b3.json", JSON.stringify({ name: "DeepCode", type: 0, actions: [{ ...down("KeyA"), webCode: "__deep__" }] }).replace('"__deep__"', deep));
    // A member the format does not have is not taken, however deep.
    await importText("good.json", JSON.stringify({ name: "Good", type: 0, actions: [{ ...down("KeyG"), note: "__deep__" }] }).replace('"__deep__"', deep));
    await expectUploadThenKeyTable(sim, 2);
    await sim.whenIdle();
    const stored = await storedMacros(page);
    expect(stored.map((m) => m.name)).toEqual(["A", "Seven", "Good"]);
    expect(stored[2].actions).toEqual([{ id: "KeyG-down", type: 1, action: "keydown", webCode: "KeyG" }]);
    expect((await sim.macros()).map((m) => m.text)).toEqual([tapText("KeyA"), ["keydown KeyS 2ms"], ["keydown KeyG 2ms"]]);
  });

  test("the fire key: the list with its macro, the commit, then the key table; the example bytes", async ({ page }) => {
    const sim = await openMacroTab(page, []);
    await keyBox(page, 1).click();
    await tab(page, "Fire key").click();
    await page.getByTestId("fire-key-interval").fill("30");
    await page.getByTestId("fire-key-clicks").fill("2");
    await page.getByTestId("fire-key-save").click();
    await expectUploadThenKeyTable(sim, 2);
    const [fire] = await sim.macros();
    expect(fire.offset).toBe(68);
    expect(fire.records).toEqual([
      [0x02, 0x00, 0x43, 0x01],
      [0x1e, 0x00, 0x03, 0x01],
      [0x02, 0x00, 0x43, 0x01],
      [0x02, 0x00, 0x83, 0x01],
    ]);
    expect(await mouseSlot(sim, 1)).toEqual([0x70, 0x00, 0x00, 0x00]);
    await expect.poll(() => shownNotices(page)).toContain("Fire key configured successfully");
    expect(await page.evaluate(() => [localStorage.getItem("fireKey_delayTime"), localStorage.getItem("fireKey_times")])).toEqual(["30", "2"]);
    // The fire-key macro is not listed.
    await tab(page, "Macro").click();
    await expect(page.getByTestId("macro-row")).toHaveCount(0);
  });
});

/** A macro of `records` key records (alternating presses and releases of Z, no delays). */
const bulk = (name: string, records: number): StoredMacro => ({
  name,
  type: 0,
  actions: Array.from({ length: records }, (_, i) => ({ id: `${name}-${i}`, type: 1, action: i % 2 === 0 ? "keydown" : "keyup", webCode: "KeyZ" })),
});
/** 491 + 2 records: two of the area's 495 records are left. */
const NEARLY_FULL = [bulk("Big", 491), tap("Small", "KeyS")];
const MEMORY_FULL = "The macros exceed the mouse's memory";

test.describe("refusals that change nothing", () => {
  /** Nothing stored changed and nothing was written. */
  async function expectUnchanged(page: Page, sim: SimulatedMousePage, macros: StoredMacro[]) {
    expect((await storedMacros(page)).map((m) => [m.name, m.type, m.actions.length])).toEqual(macros.map((m) => [m.name, m.type, m.actions.length]));
    expect(await sim.commands()).toEqual([]);
    expect(await sim.violations()).toEqual([]);
  }

  async function recordKeys(page: Page, scope: ReturnType<Page["getByTestId"]>, keys: string[]) {
    const record = scope.getByTestId("record-button");
    await record.click();
    for (const key of keys) await page.keyboard.press(key);
    await record.click();
    await expect(record).toHaveText("Resume");
  }

  test("edit, creation, import and fire key that would pass the mouse's area: its notice, the overlay stays", async ({ page }) => {
    const sim = await openMacroTab(page, NEARLY_FULL);
    const before = await storedProfiles(page);

    await test.step("edit", async () => {
      await shownNotices(page, true);
      await row(page, "Small").getByTestId("macro-row-edit").click();
      const editor = page.getByTestId("macro-editor");
      await recordKeys(page, editor, ["KeyA", "KeyB"]);
      await editor.getByTestId("macro-save").click();
      await expect.poll(() => shownNotices(page)).toContain(MEMORY_FULL);
      await expect(editor).toBeVisible();
      expect(await shownNotices(page)).not.toContain("Save successful");
      await expectUnchanged(page, sim, NEARLY_FULL);
      await editor.getByTestId("macro-exit").click();
      await page.getByTestId("macro-exit-direct").click();
    });

    await test.step("creation", async () => {
      await shownNotices(page, true);
      await page.getByTestId("macro-new").click();
      const creator = page.getByTestId("macro-create-editor");
      await creator.getByTestId("macro-name-step-input").fill("New");
      await creator.getByTestId("macro-name-step-input").press("Enter");
      await creator.getByTestId("macro-type-choice-0").click();
      await recordKeys(page, creator, ["KeyA", "KeyB"]);
      await creator.getByTestId("macro-save").click();
      await expect.poll(() => shownNotices(page)).toContain(MEMORY_FULL);
      await expect(creator).toBeVisible();
      await expectUnchanged(page, sim, NEARLY_FULL);
      await creator.getByTestId("macro-exit").click();
      await page.getByTestId("macro-exit-direct").click();
      await expect(creator).toHaveCount(0);
    });

    await test.step("import", async () => {
      await shownNotices(page, true);
      const file = { name: "Three", type: 0, actions: [1, 2, 3].map((i) => ({ id: `k${i}`, type: 1, action: "keydown", webCode: "KeyQ" })) };
      await page.getByTestId("macro-import-file").setInputFiles({ name: "three.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(file)) });
      await expect.poll(() => shownNotices(page)).toContain(MEMORY_FULL);
      await expectUnchanged(page, sim, NEARLY_FULL);
    });

    await test.step("fire key", async () => {
      await shownNotices(page, true);
      await keyBox(page, 1).click();
      await tab(page, "Fire key").click();
      await page.getByTestId("fire-key-clicks").fill("2");
      await page.getByTestId("fire-key-save").click();
      await expect.poll(() => shownNotices(page)).toContain(MEMORY_FULL);
      await expectUnchanged(page, sim, NEARLY_FULL);
      expect(await page.evaluate(() => localStorage.getItem("fireKey_times"))).toBeNull();
    });
    expect(await storedProfiles(page)).toEqual(before);
  });

  test("32 macros: New and Import are disabled and a fire key for another button is refused with Max limit", async ({ page }) => {
    const full = [...Array.from({ length: 31 }, (_, i) => tap(`U${i}`, "KeyU")), { ...tap("Fire key", "KeyF") }];
    const sim = await openMacroTab(page, full);
    await expect(page.getByTestId("macro-row")).toHaveCount(31);
    await expect(page.getByTestId("macro-new")).toBeDisabled();
    await expect(page.getByTestId("macro-import")).toBeDisabled();
    await keyBox(page, 2).click();
    await tab(page, "Fire key").click();
    await page.getByTestId("fire-key-save").click();
    await expect.poll(() => shownNotices(page)).toContain("Max limit");
    expect((await storedMacros(page)).length).toBe(32);
    expect(await sim.commands()).toEqual([]);
  });

  test("a name with the fire-key label is refused at creation, rename and import", async ({ page }) => {
    const sim = await openMacroTab(page, [tap("A", "KeyA")]);
    const refused = "A macro name may not contain “Fire key”";

    await page.getByTestId("macro-new").click();
    const creator = page.getByTestId("macro-create-editor");
    await creator.getByTestId("macro-name-step-input").fill("My Fire key");
    await creator.getByTestId("macro-name-step-input").press("Enter");
    await expect.poll(() => shownNotices(page)).toContain(refused);
    await expect(creator.getByTestId("macro-name-step")).toBeVisible();
    // Nothing was taken, so nothing would be lost: Exit closes at once.
    await creator.getByTestId("macro-exit").click();
    await expect(creator).toBeHidden();

    await row(page, "A").getByTestId("macro-row-edit").click();
    const editor = page.getByTestId("macro-editor");
    await editor.getByTestId("macro-name-edit").click();
    await editor.getByTestId("macro-name-input").fill("Fire key 2");
    await editor.getByTestId("macro-name-input").press("Enter");
    await expect(editor.getByTestId("macro-name")).toHaveText("A");
    await editor.getByTestId("macro-exit").click();
    await expect(editor).toBeHidden();

    const file = { name: "Fire key", type: 0, actions: [] };
    await page.getByTestId("macro-import-file").setInputFiles({ name: "f.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(file)) });
    await expect.poll(() => shownNotices(page)).toContain(refused);
    expect((await storedMacros(page)).map((m) => m.name)).toEqual(["A"]);
    expect(await sim.commands()).toEqual([]);
  });
});

test.describe("writes that did not go out", () => {
  test("a refused upload: Set failed instead of success; a delete changes nothing, an edit stays unsaved", async ({ page }) => {
    const sim = await openMacroTab(page, FIVE, [[0x20, 0x01, 0, 0], [0x70, 0x02, 0x01, 0x00]]);
    await sim.fault({ kind: "rejectWrite", command: 0x0d, times: "always" });

    await row(page, "M2").getByTestId("macro-row-delete").click();
    await expect.poll(() => shownNotices(page)).toContain("Set failed");
    expect((await storedMacros(page)).map((m) => m.name)).toEqual(["M0", "M1", "M2", "M3", "M4"]);
    await expect(keyBox(page, 1)).toHaveText("M2");
    expect(await mouseSlot(sim, 1)).toEqual([0x70, 0x02, 0x01, 0x00]);
    expect(await sim.outputs(0x09)).toEqual([]);

    await shownNotices(page, true);
    await row(page, "M1").getByTestId("macro-row-edit").click();
    const editor = page.getByTestId("macro-editor");
    await editor.getByTestId("macro-type-2").click();
    await editor.getByTestId("macro-save").click();
    await expect.poll(() => shownNotices(page)).toContain("Set failed");
    expect(await shownNotices(page)).not.toContain("Save successful");
    await expect(editor).toBeVisible();
    expect(await sim.outputs(0x09)).toEqual([]);
  });

  test("a fire key whose upload did not go out: Set failed, no success", async ({ page }) => {
    const sim = await openMacroTab(page, []);
    await sim.fault({ kind: "rejectWrite", command: 0x0d, times: "always" });
    await keyBox(page, 3).click();
    await tab(page, "Fire key").click();
    await page.getByTestId("fire-key-save").click();
    await expect.poll(() => shownNotices(page)).toContain("Set failed");
    expect(await shownNotices(page)).not.toContain("Fire key configured successfully");
    expect(await mouseSlot(sim, 3)).toEqual([0x20, 0x08, 0x00, 0x00]);
    await expect(keyBox(page, 3)).toHaveText("Backward");
  });
});

/** Opens the overlay of `name`, changes its play mode to "until pressed again" and saves. */
async function saveEditedPlayMode(page: Page, name: string) {
  await row(page, name).getByTestId("macro-row-edit").click();
  const editor = page.getByTestId("macro-editor");
  await editor.getByTestId("macro-type-2").click();
  await editor.getByTestId("macro-save").click();
  return editor;
}

/** The stored list as names and play modes. */
const storedModes = async (page: Page) => (await storedMacros(page)).map((m) => [m.name, m.type]);
const FIVE_MODES = FIVE.map((m) => [m.name, m.type]);
const FIVE_TEXTS = ["KeyA", "KeyB", "KeyC", "KeyD", "KeyE"].map(tapText);

test.describe("an upload that did not go through is never committed", () => {
  const CHUNK_FAULTS = [
    { what: "its write refused", fault: { kind: "rejectWrite" } },
    { what: "no reply", fault: { kind: "noReply" } },
    { what: "a reply that is not its echo (the mouse refusing it)", fault: { kind: "wrongEcho" } },
    { what: "damaged on its way (the echo shows it)", fault: { kind: "corrupt", at: 8 } },
  ] as const;
  for (const { what, fault } of CHUNK_FAULTS) {
    test(`the second chunk ${what}: the upload stops there, the mouse keeps its area, nothing stored; the next Save sends it all`, async ({ page }) => {
      const sim = await openMacroTab(page, FIVE, [[0x20, 0x01, 0, 0], [0x70, 0x01, 0x01, 0x00]]);
      const area = await sim.macros();
      await sim.fault({ ...fault, command: 0x0d, nth: 2 });

      const editor = await saveEditedPlayMode(page, "M1");
      await expect.poll(() => shownNotices(page)).toContain("Set failed");
      await sim.whenIdle();
      // Not retried, not gone on with, not committed.
      expect(await sim.commands()).toEqual([0x0d, 0x0d]);
      expect(await sim.macros()).toEqual(area);
      expect(await storedModes(page)).toEqual(FIVE_MODES);
      expect(await mouseSlot(sim, 1)).toEqual([0x70, 0x01, 0x01, 0x00]);
      await expect(editor).toBeVisible();
      expect(await shownNotices(page)).not.toContain("Save successful");

      await sim.clearLog();
      await editor.getByTestId("macro-save").click();
      await expectUploadThenKeyTable(sim, FIVE);
      expect((await sim.macros())[1].bindings).toEqual([{ button: 1, repeat: 1, macroType: 2 }]);
      expect((await storedMacros(page))[1].type).toBe(2);
    });
  }

  const CUT_AT = [
    { what: "the second chunk", command: 0x0d, nth: 2 },
    { what: "the commit, which the mouse took", command: 0x10, nth: 1 },
  ];
  for (const { what, command, nth } of CUT_AT) {
    test(`unplugged at ${what}: nothing stored, the next page says so, the next connect gives the mouse the stored list`, async ({ page }) => {
      const sim = await openMacroTab(page, FIVE, [[0x20, 0x01, 0, 0], [0x70, 0x01, 0x01, 0x00]]);
      await sim.fault({ kind: "unplug", command, nth });
      await saveEditedPlayMode(page, "M1");
      await backAtTheList(page);
      // The list reloads after the unplug; the page that comes up tells of the cut.
      await expect
        .poll(() => shownNotices(page).catch(() => []))
        .toContain(
          "The mouse went away while its macros were being written; the change was not saved. The saved macros are written to it again when it is next connected",
        );
      expect(await storedModes(page)).toEqual(FIVE_MODES);

      // Plugging reloads the list; the device is then opened as at the start.
      const reloaded = page.waitForEvent("load");
      await sim.plug("cable");
      await reloaded;
      await page.goto("/?productName=ZK%20VORSEL");
      await expect(page.getByTestId("mouse-keys-page")).toBeVisible();
      await expect.poll(async () => (await sim.macros()).map((m) => m.text)).toEqual(FIVE_TEXTS);
      await sim.whenIdle();
      expect(await storedModes(page)).toEqual(FIVE_MODES);
      expect(await sim.violations()).toEqual([]);
    });
  }
});

test.describe("one change at a time", () => {
  const PAIRS = [
    {
      what: "a key from the keyboard list while a delete is written",
      first: (page: Page) => row(page, "M2").getByTestId("macro-row-delete").click(),
      second: async (page: Page) => {
        await tab(page, "Keyboard").click();
        await page.getByTestId("keyboard-key-list").locator('[data-testid="key-entry"][data-name="A"]').click();
      },
      listed: ["M0", "M1", "M3", "M4", "Big"],
    },
    {
      what: "a fire key while an import is written",
      first: (page: Page) =>
        page.getByTestId("macro-import-file").setInputFiles({ name: "macro_New.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(tap("New", "KeyN"))) }),
      second: async (page: Page) => {
        await tab(page, "Fire key").click();
        await page.getByTestId("fire-key-save").click();
      },
      listed: ["M0", "M1", "M2", "M3", "M4", "Big", "New"],
    },
  ];
  for (const { what, first, second, listed } of PAIRS) {
    test(`${what}: the second is refused with a notice; the first stands whole, on the mouse and in storage`, async ({ page }) => {
      const sim = await openMacroTab(page, [...FIVE, bulk("Big", 400)]);
      await keyBox(page, 3).click();
      // A long list (some 30 chunks) and slow replies: the first change is
      // written for some 12 s, and the second is asked for once it is under way.
      // Once the second has been refused, the mouse answers at its usual pace again.
      await sim.setLatency(400);
      await first(page);
      await sim.waitForOutputs(1, 0x0d);
      await second(page);
      await expect.poll(() => shownNotices(page)).toContain("Please wait: the previous change is still being written to the mouse");
      expect(await sim.commands()).not.toContain(0x09);
      await sim.setLatency(1);
      await expect.poll(async () => (await sim.commands()).at(-1)).toBe(0x09);
      await sim.whenIdle();
      await tab(page, "Macro").click();
      await expect(page.getByTestId("macro-row")).toHaveCount(listed.length);
      expect((await storedMacros(page)).map((m) => m.name)).toEqual(listed);
      expect(await sim.macros()).toHaveLength(listed.length);
      expect(await sim.outputs(0x10)).toHaveLength(1);
      expect(await shownNotices(page)).not.toContain("Fire key configured successfully");
      expect(await shownNotices(page)).not.toContain("Have set：A");
      expect((await activeProfile(page))!.mouseKeys[3].keyName).not.toBe("A");
      expect(await sim.violations()).toEqual([]);
    });
  }
});

test.describe("storage that does not take the list", () => {
  test("edit, delete, import and fire key: Set failed, nothing sent to the mouse, the list as it was", async ({ page }) => {
    // Once `macroStorageFull` is set, local storage refuses the macro list as a full quota does.
    await page.addInitScript((key) => {
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (this: Storage, name: string, value: string) {
        if (name === key && (window as unknown as { macroStorageFull?: boolean }).macroStorageFull) {
          throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
        }
        return setItem.call(this, name, value);
      };
    }, MACROS_KEY);
    const sim = await openMacroTab(page, FIVE, [[0x20, 0x01, 0, 0], [0x70, 0x01, 0x01, 0x00]]);
    await page.evaluate(() => ((window as unknown as { macroStorageFull: boolean }).macroStorageFull = true));
    const STEPS: [string, () => Promise<unknown>][] = [
      ["edit", () => saveEditedPlayMode(page, "M1")],
      ["delete", () => row(page, "M2").getByTestId("macro-row-delete").click()],
      ["import", () => page.getByTestId("macro-import-file").setInputFiles({ name: "macro_New.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(tap("New", "KeyN"))) })],
      ["fire key", async () => {
        await keyBox(page, 3).click();
        await tab(page, "Fire key").click();
        await page.getByTestId("fire-key-save").click();
      }],
    ];
    for (const [what, act] of STEPS) {
      await test.step(what, async () => {
        await shownNotices(page, true);
        await act();
        await expect.poll(() => shownNotices(page)).toContain("Set failed");
        await sim.whenIdle();
        expect(await sim.commands()).toEqual([]);
        expect(await storedModes(page)).toEqual(FIVE_MODES);
        expect(await shownNotices(page)).not.toContain("Save successful");
        expect(await shownNotices(page)).not.toContain("Fire key configured successfully");
        if (what === "edit") {
          await page.getByTestId("macro-editor").getByTestId("macro-exit").click();
          await page.getByTestId("macro-exit-direct").click();
        }
      });
    }
    await tab(page, "Macro").click();
    await expect(page.getByTestId("macro-row")).toHaveCount(5);
    await expect(keyBox(page, 1)).toHaveText("M1");
  });
});

test.describe("a stored list over the mouse's 32", () => {
  test("deleting is always possible: stored alone while over, the whole list sent once it fits", async ({ page }) => {
    const many = Array.from({ length: 34 }, (_, i) => tap(`U${i}`, "KeyU"));
    const sim = await openMacroTab(page, many);
    await expect(page.getByTestId("macro-row")).toHaveCount(34);

    await row(page, "U5").getByTestId("macro-row-delete").click();
    await expect.poll(() => shownNotices(page)).toContain(
      "Deleted. The list still holds more than the mouse can take, so the mouse keeps its macros until the list fits",
    );
    await expect(page.getByTestId("macro-row")).toHaveCount(33);
    expect((await storedMacros(page)).map((m) => m.name)).not.toContain("U5");
    expect(await sim.commands()).toEqual([]);

    await row(page, "U6").getByTestId("macro-row-delete").click();
    await expectUploadThenKeyTable(sim, many.slice(2));
    expect(await sim.macros()).toHaveLength(32);
    expect(await storedMacros(page)).toHaveLength(32);
  });
});

test.describe("export", () => {
  test("hands the active macro to the browser as macro_<name>.json with the exact text", async ({ page }) => {
    const sim = await openMacroTab(page, [tap("A", "KeyA"), tap("a/b", "KeyB", { cycle: 4 })]);
    await row(page, "a/b").click();
    await sim.waitForOutputs(1, 0x09);
    await sim.clearLog();
    const [download] = await Promise.all([page.waitForEvent("download"), page.getByTestId("macro-export").click()]);
    expect(download.suggestedFilename()).toBe("macro_a_b.json");
    const text = await readFile((await download.path())!, "utf8");
    const { active: _active, ...rest } = (await storedMacros(page))[1];
    expect(text).toBe(JSON.stringify(rest, null, 2));
    expect(text).not.toContain("active");
    expect(await sim.commands()).toEqual([]);
  });

  test("with no macro active, the first user macro is exported and becomes the active one", async ({ page }) => {
    await openMacroTab(page, [tap("Fire key", "KeyF"), tap("First", "KeyA"), tap("Second", "KeyB")]);
    const [download] = await Promise.all([page.waitForEvent("download"), page.getByTestId("macro-export").click()]);
    expect(download.suggestedFilename()).toBe("macro_First.json");
    await expect(row(page, "First")).toHaveAttribute("data-active", "true");
    expect((await storedMacros(page)).map((m) => m.active)).toEqual([false, true, false]);
  });
});

test.describe("key combination", () => {
  test("Ctrl+Shift+S on the back button: slot 10 03 16 00, the name shown, the editor follows the button", async ({ page }) => {
    await recordNotices(page);
    const sim = await openDeviceView(page);
    await keyBox(page, 3).click();
    await tab(page, "Key combination").click();
    const panel = page.getByTestId("combo-key-panel");
    await expect(panel.getByTestId("combo-text")).toHaveValue("Z");
    await panel.getByTestId("combo-ctrl").click();
    await panel.getByTestId("combo-shift").click();
    await panel.getByTestId("combo-primary").press("s");
    await expect(panel.getByTestId("combo-text")).toHaveValue("Ctrl+Shift+S");
    await panel.getByTestId("combo-save").click();
    const bytes = (await sim.waitForOutputs(1, 0x09))[0].bytes;
    expect(slotOf(bytes, 3)).toEqual([0x10, 0x03, 0x16, 0x00]);
    await expect.poll(() => shownNotices(page)).toContain("Combined key saved successfully");
    await expect(keyBox(page, 3)).toHaveText("Ctrl+Shift+S");
    expect((await activeProfile(page))!.mouseKeys[3]).toMatchObject({ keyName: "Ctrl+Shift+S", type: 0x10, code1: 3, code2: 0x16 });

    // Another button shows its own action: none, so "Z"; back again shows the combination.
    await keyBox(page, 2).click();
    await expect(panel.getByTestId("combo-text")).toHaveValue("Z");
    await keyBox(page, 3).click();
    await expect(panel.getByTestId("combo-text")).toHaveValue("Ctrl+Shift+S");
    await keyBox(page, 0).click();
    await expect(panel.getByTestId("combo-save")).toBeDisabled();
    await saveScreenshot(page, "key-combination.png");
    expect(await sim.violations()).toEqual([]);
  });
});
