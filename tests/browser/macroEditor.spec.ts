// The macro editor overlay on the simulated mouse, reached through the tests'
// own page (the macro list opens it in the program).
import type { Locator, Page } from "@playwright/test";
import { installSimulatedMouse, type SimulatedMousePage } from "../sim/playwright";
import { expect, PAGE_TEST_TIMEOUT_MS, saveScreenshot } from "./devicePages";
import { test } from "./support/fixtures";

const MACROS_KEY = "macro_20251124094022";

// The editor on the tests' own page, which opens it as the macro list does.
test.use({ served: "fixturePages" });

test.describe.configure({ timeout: PAGE_TEST_TIMEOUT_MS });

interface StoredStep {
  id: string | number;
  type: number;
  action: string;
  webCode?: string | number;
  delay?: number;
}
interface StoredMacro {
  name: string;
  type: number;
  actions: StoredStep[];
  cycle?: number;
}

const key = (id: string, action: string, webCode: string): StoredStep => ({ id, type: 1, action, webCode });
const wait = (id: string, delay: number): StoredStep => ({ id, type: 2, action: "", delay });

/** Opens the test page with `macros` stored and the mouse connected; the log then starts empty. */
async function openPage(page: Page, macros: StoredMacro[]): Promise<SimulatedMousePage> {
  const sim = await installSimulatedMouse(page, { plugged: ["cable"], granted: ["cable"] });
  await page.goto("/macro-editor.html");
  await page.evaluate(([k, v]) => localStorage.setItem(k, v), [MACROS_KEY, JSON.stringify(macros)] as const);
  await page.reload();
  await expect(page.getByTestId("macro-fixture")).toHaveAttribute("data-connected", "true");
  await expect(page.getByTestId("fixture-macro-name")).toHaveCount(macros.length);
  await sim.whenIdle();
  await sim.clearLog();
  return sim;
}

async function storedMacros(page: Page): Promise<StoredMacro[]> {
  const text = await page.evaluate((k) => localStorage.getItem(k), MACROS_KEY);
  return text ? (JSON.parse(text) as StoredMacro[]) : [];
}

const editor = (page: Page) => page.getByTestId("macro-editor");
const steps = (page: Page) => editor(page).getByTestId("macro-step");
const step = (page: Page, index: number) => steps(page).nth(index);

async function openEditor(page: Page, index = 0) {
  await page.getByTestId(`fixture-edit-${index}`).click();
  await expect(editor(page)).toBeVisible();
}

/** What the rows show, one text per step: the keycap, the delay, the button or the move. */
async function shownSteps(page: Page): Promise<string[]> {
  return steps(page).evaluateAll((rows) =>
    rows.map((row) => {
      const type = row.getAttribute("data-step-type");
      if (type === "2") return row.querySelector('[data-testid="delay-card"]')?.textContent ?? "";
      if (type === "3") return "button " + (row.querySelector('[data-testid="mouse-drawing"]')?.getAttribute("data-button") ?? "-");
      const down = row.querySelector('[data-testid="arrow-down"]')?.hasAttribute("data-filled");
      return `${down ? "down" : "up"} ${row.textContent}`;
    }),
  );
}

async function hoverStep(page: Page, index: number): Promise<Locator> {
  const row = step(page, index);
  await row.hover();
  return row;
}

async function insertFromMenu(page: Page, menu: Locator, item: "Insert mouse button" | "Insert keyboard key" | "Insert delay") {
  await menu.click();
  await page.getByTestId("insert-menu-list").getByText(item, { exact: true }).click();
}

const notice = (page: Page, text: string) => page.locator('[id="chakra-toast-manager-top"]').getByText(text, { exact: true });

test("recording A then B with the standard delay at 50 gives seven steps, and Pause records nothing", async ({ page }) => {
  const sim = await openPage(page, [{ name: "Rec", type: 0, actions: [] }]);
  await openEditor(page);
  const record = editor(page).getByTestId("record-button");
  await expect(record).toHaveText("Record");
  await record.click();
  await expect(record).toHaveText("Pause");
  // While recording the overlay's buttons and the standard-delay switch are disabled.
  await expect(editor(page).getByTestId("macro-save")).toBeDisabled();
  await expect(editor(page).getByTestId("macro-exit")).toBeDisabled();

  await page.keyboard.press("KeyA");
  await page.keyboard.press("KeyB");
  await record.click();
  await expect(record).toHaveText("Resume");

  expect(await shownSteps(page)).toEqual(["down A", "50ms", "up A", "50ms", "down B", "50ms", "up B"]);

  await editor(page).getByTestId("macro-save").click();
  await expect(notice(page, "Save successful")).toBeVisible();
  await expect(page.getByTestId("macro-fixture")).toHaveAttribute("data-uploads", "1");
  const [stored] = await storedMacros(page);
  expect(stored.actions.map((s) => [s.type, s.action, s.webCode ?? s.delay])).toEqual([
    [1, "keydown", "KeyA"],
    [2, "", 50],
    [1, "keyup", "KeyA"],
    [2, "", 50],
    [1, "keydown", "KeyB"],
    [2, "", 50],
    [1, "keyup", "KeyB"],
  ]);
  expect(new Set(stored.actions.map((s) => s.id)).size).toBe(7);
  await sim.whenIdle();
  expect((await sim.macros())[0].text).toEqual(["keydown KeyA 50ms", "keyup KeyA 50ms", "keydown KeyB 50ms", "keyup KeyB 2ms"]);
  expect(await sim.violations()).toEqual([]);
  await saveScreenshot(page, "macro-editor-recorded.png");
});

test("resuming adds a delay first; a press on a step card records button 0 and sets nothing capturing", async ({ page }) => {
  await openPage(page, [{ name: "Res", type: 0, actions: [key("k1", "keydown", "KeyZ")] }]);
  await openEditor(page);
  const record = editor(page).getByTestId("record-button");
  await expect(record).toHaveText("Resume");
  await record.click();
  await editor(page).getByTestId("key-card-body").first().click();
  // The click did not set the card capturing: the key is recorded once, and the card keeps Z.
  await page.keyboard.press("KeyQ");
  await record.click();
  expect(await shownSteps(page)).toEqual(["down Z", "50ms", "button 0", "50ms", "button 0", "50ms", "down Q", "50ms", "up Q"]);
});

test("while recording, presses on a step card are recorded, presses on buttons and drawings are not", async ({ page }) => {
  const move: StoredStep = { id: "m1", type: 6, action: "move", webCode: "{x:3,y:-4}", delay: 10 };
  await openPage(page, [{ name: "Targets", type: 0, actions: [key("k1", "keydown", "KeyZ"), move] }]);
  await openEditor(page);
  const record = editor(page).getByTestId("record-button");
  // where the press lands, and the steps it adds: a recorded click is a pause and the press of
  // button 0, then a pause and its release
  const ROWS: Array<[string, () => Promise<void>, number]> = [
    ["the move card's face", () => editor(page).getByTestId("move-card").click({ position: { x: 3, y: 3 } }), 4],
    ["the move card's figures", () => editor(page).getByTestId("move-card-x").click(), 4],
    ["a key card", () => editor(page).getByTestId("key-card-body").first().click(), 4],
    ["a press arrow (a drawing)", () => editor(page).getByTestId("arrow-up").first().click(), 0],
    ["the Pause button's text", () => record.click({ position: { x: 100, y: 28 } }), 0],
  ];
  for (const [where, press, added] of ROWS) {
    await expect(record).toHaveText("Resume");
    const before = (await shownSteps(page)).length;
    await record.click();
    await expect(record).toHaveText("Pause");
    await press();
    // Pausing is itself a press on the recorder's button, left out (the last row has paused already).
    if ((await record.textContent()) === "Pause") await record.click();
    expect((await shownSteps(page)).length - before, where).toBe(added);
  }
});

test("insert, remove and edit keep every other row, with its state, in place", async ({ page }) => {
  await openPage(page, [
    { name: "Rows", type: 0, actions: [key("k1", "keydown", "KeyA"), wait("d1", 30), key("k2", "keyup", "KeyA")] },
  ]);
  await openEditor(page);
  const last = await step(page, 2).elementHandle();
  const first = await step(page, 0).elementHandle();

  // A delay inserted after the first step opens for editing; its field text survives an insert elsewhere.
  await insertFromMenu(page, (await hoverStep(page, 0)).getByTestId("insert-after"), "Insert delay");
  expect(await steps(page).evaluateAll((rows) => rows.map((r) => r.getAttribute("data-step-type")))).toEqual(["1", "2", "2", "1"]);
  const input = step(page, 1).getByTestId("delay-card-input");
  await expect(input).toBeFocused();
  await input.fill("99999");
  await expect(input).toHaveValue("16000");
  await input.press("Enter");
  await expect(step(page, 1).getByTestId("delay-card")).toHaveText("16000ms");

  // Remove the first step: the rows after it are the same elements, moved up.
  await (await hoverStep(page, 0)).getByTestId("remove-step").click();
  await expect(steps(page)).toHaveCount(3);
  expect(await first!.evaluate((el) => el.isConnected)).toBe(false);
  expect(await last!.evaluate((el) => [el.isConnected, el.getAttribute("data-index")])).toEqual([true, "2"]);

  // A key inserted before the last one captures at once; edits change only their own row.
  await insertFromMenu(page, (await hoverStep(page, 2)).getByTestId("insert-before"), "Insert keyboard key");
  await expect(step(page, 2).getByTestId("key-card")).toHaveAttribute("data-capturing", "true");
  await page.keyboard.press("Escape");
  await expect(step(page, 2).getByTestId("key-card-body")).toHaveText("ESC");
  expect(await last!.evaluate((el) => [el.isConnected, el.getAttribute("data-index")])).toEqual([true, "3"]);

  // The arrows turn a release into a press.
  await step(page, 3).getByTestId("arrow-down").click();
  expect(await shownSteps(page)).toEqual(["16000ms", "30ms", "down ESC", "down A"]);

  // A delay committed empty is 50 ms.
  await step(page, 1).getByTestId("delay-card-text").click();
  await step(page, 1).getByTestId("delay-card-input").fill("");
  await step(page, 1).getByTestId("delay-card-input").press("Enter");
  await expect(step(page, 1).getByTestId("delay-card")).toHaveText("50ms");
});

test("a mouse move is entered in the dialog, clamped, and edited from its card", async ({ page }) => {
  await openPage(page, [{ name: "Move", type: 0, actions: [] }]);
  await openEditor(page);
  await editor(page).getByTestId("insert-first").click();
  await page.getByTestId("insert-menu-list").getByText("Insert mouse movement", { exact: true }).click();
  const dialog = page.getByTestId("move-dialog");
  await expect(dialog.getByText("Insert mouse movement")).toBeVisible();
  await dialog.getByTestId("move-x").fill("99");
  await expect(dialog.getByTestId("move-x")).toHaveValue("15");
  await dialog.getByTestId("move-x-direction").getByText("left", { exact: true }).click();
  await dialog.getByTestId("move-y").fill("7");
  await dialog.getByTestId("move-y-direction").getByText("Top", { exact: true }).click();
  await dialog.getByTestId("move-delay").fill("");
  await dialog.getByTestId("move-x").focus();
  await expect(dialog.getByTestId("move-delay")).toHaveValue("10");
  await dialog.getByTestId("move-confirm").click();
  await expect(dialog).toBeHidden();
  await expect(editor(page).getByTestId("move-card-x")).toHaveText("-15");
  await expect(editor(page).getByTestId("move-card-y")).toHaveText("-7");

  // Reopened from the card it starts from the step; Cancel changes nothing.
  await editor(page).getByTestId("move-card").click();
  await expect(dialog.getByTestId("move-x")).toHaveValue("15");
  await expect(dialog.getByTestId("move-y-direction").locator('[aria-checked="true"]')).toHaveText("Top");
  await dialog.getByTestId("move-y").fill("3");
  await dialog.getByTestId("move-cancel").click();
  await expect(editor(page).getByTestId("move-card-y")).toHaveText("-7");

  await editor(page).getByTestId("macro-save").click();
  await expect(notice(page, "Save successful")).toBeVisible();
  expect((await storedMacros(page))[0].actions).toMatchObject([{ type: 6, action: "move", webCode: "{x:-15,y:-7}", delay: 10 }]);
});

test("a button picked on the card is kept as a number, survives a reload and uploads as its mouse record", async ({ page }) => {
  const sim = await openPage(page, [{ name: "Btn", type: 0, actions: [] }]);
  await openEditor(page);
  await insertFromMenu(page, editor(page).getByTestId("insert-first"), "Insert mouse button");
  const body = editor(page).getByTestId("button-card-body");
  await expect(editor(page).getByTestId("button-card")).toHaveAttribute("data-capturing", "true");
  await body.click({ button: "right" });
  await expect(body.getByTestId("mouse-drawing")).toHaveAttribute("data-button", "2");
  await expect(editor(page).getByTestId("button-card")).not.toHaveAttribute("data-capturing", "true");
  await editor(page).getByTestId("macro-save").click();
  await expect(page.getByTestId("macro-fixture")).toHaveAttribute("data-uploads", "1");
  expect((await storedMacros(page))[0].actions).toMatchObject([{ type: 3, action: "mousedown", webCode: 2 }]);
  await sim.whenIdle();
  expect((await sim.macros())[0].records).toEqual([[0x02, 0x00, 0xc3, 0x02]]);

  await page.reload();
  await expect(page.getByTestId("macro-fixture")).toHaveAttribute("data-connected", "true");
  await expect(page.getByTestId("fixture-macro-name")).toHaveText(["Btn"]);
  expect(await page.evaluate((k) => localStorage.getItem(k + "_backup"), MACROS_KEY)).toBeNull();
  await openEditor(page);
  await expect(editor(page).getByTestId("mouse-drawing")).toHaveAttribute("data-button", "2");
});

test("Exit asks while something is unsaved, also after a save", async ({ page }) => {
  await openPage(page, [{ name: "Ask", type: 0, actions: [key("k1", "keydown", "KeyA")] }]);
  await openEditor(page);
  const dialog = page.getByTestId("macro-exit-dialog");

  // Unchanged: nothing to lose, Exit closes at once.
  await editor(page).getByTestId("macro-exit").click();
  await expect(editor(page)).toBeHidden();
  await expect(dialog).toHaveCount(0);

  // Changed, nothing saved in this opening: Exit asks; Cancel stays.
  await openEditor(page);
  await editor(page).getByTestId("macro-type-2").click();
  await editor(page).getByTestId("macro-exit").click();
  await expect(dialog.getByText("Do you want to save the recording of the macro?")).toBeVisible();
  await dialog.getByTestId("macro-exit-cancel").click();
  await expect(dialog).toBeHidden();

  // Saved and unchanged: Exit closes at once.
  await editor(page).getByTestId("macro-save").click();
  await expect(notice(page, "Save successful")).toBeVisible();
  await editor(page).getByTestId("macro-exit").click();
  await expect(editor(page)).toBeHidden();
  expect((await storedMacros(page))[0].type).toBe(2);

  // Saved, then changed: Exit asks again, and Exit directly keeps what was saved.
  await openEditor(page);
  await editor(page).getByTestId("macro-save").click();
  await editor(page).getByTestId("macro-type-0").click();
  await editor(page).getByTestId("macro-exit").click();
  await expect(dialog).toBeVisible();
  await dialog.getByTestId("macro-exit-direct").click();
  await expect(editor(page)).toBeHidden();
  expect((await storedMacros(page))[0].type).toBe(2);

  // Save and exit stores the change.
  await openEditor(page);
  await editor(page).getByTestId("macro-type-0").click();
  await editor(page).getByTestId("macro-cycle").fill("300");
  await expect(editor(page).getByTestId("macro-cycle")).toHaveValue("255");
  await editor(page).getByTestId("macro-exit").click();
  await dialog.getByTestId("macro-exit-save").click();
  await expect(editor(page)).toBeHidden();
  expect((await storedMacros(page))[0]).toMatchObject({ type: 0, cycle: 255 });
});

test("Reset asks with its texts and empties the steps only; nothing is stored", async ({ page }) => {
  const sim = await openPage(page, [{ name: "Clear", type: 3, actions: [key("k1", "keydown", "KeyA"), wait("d1", 20)] }]);
  await openEditor(page);
  await editor(page).getByTestId("macro-reset").click();
  const popover = page.getByTestId("macro-reset-popover");
  await expect(popover.getByText("Are you sure you want to reset? This action will clear the recorded macros")).toBeVisible();
  await popover.getByTestId("macro-reset-cancel").click();
  await expect(steps(page)).toHaveCount(2);

  await editor(page).getByTestId("macro-reset").click();
  await popover.getByTestId("macro-reset-confirm").click();
  await expect(notice(page, "Has been reset")).toBeVisible();
  await expect(steps(page)).toHaveCount(0);
  await expect(editor(page).getByTestId("macro-type-3")).toHaveAttribute("data-selected", "true");
  await expect(editor(page).getByTestId("macro-name")).toHaveText("Clear");
  expect((await storedMacros(page))[0].actions).toHaveLength(2);

  await editor(page).getByTestId("macro-exit").click();
  await page.getByTestId("macro-exit-direct").click();
  expect((await storedMacros(page))[0].actions).toHaveLength(2);
  expect(await sim.commands()).toEqual([]);
});

test("names: an empty commit is 未命名, twenty characters at most, the type tiles carry their titles", async ({ page }) => {
  await openPage(page, [{ name: "Name", type: 0, actions: [] }]);
  await openEditor(page);
  await editor(page).getByTestId("macro-name-edit").click();
  const input = editor(page).getByTestId("macro-name-input");
  await expect(input).toBeFocused();
  await input.fill("");
  await input.press("Enter");
  await expect(editor(page).getByTestId("macro-name")).toHaveText("未命名");
  await editor(page).getByTestId("macro-name-edit").click();
  await input.fill("abcdefghijklmnopqrstuvwxyz");
  await expect(input).toHaveValue("abcdefghijklmnopqrst");
  await editor(page).getByTestId("macro-name-commit").click();
  await expect(editor(page).getByTestId("macro-name-count")).toHaveText("20/20");

  const titles = await editor(page)
    .locator('[data-testid^="macro-type-"][role="radio"]')
    .evaluateAll((tiles) => tiles.map((t) => [t.getAttribute("data-testid"), t.getAttribute("title")]));
  expect(titles).toEqual([
    ["macro-type-2", "Hold down to the loop"],
    ["macro-type-4", "Loop until the same key is pressed"],
    ["macro-type-3", "Loop until another key is pressed"],
    ["macro-type-0", "Repeatedly loop"],
  ]);
});

test("steps without an id or with a shared one get their own when the editor opens", async ({ page }) => {
  await openPage(page, [
    { name: "Ids", type: 0, actions: [key("same", "keydown", "KeyA"), key("same", "keyup", "KeyA"), { type: 2, action: "", delay: 5 } as StoredStep] },
  ]);
  await openEditor(page);
  const ids = await steps(page).evaluateAll((rows) => rows.map((r) => r.getAttribute("data-step-id")));
  expect(ids[0]).toBe("same");
  expect(new Set(ids).size).toBe(3);
  // Removing the second row leaves the first one alone.
  await (await hoverStep(page, 1)).getByTestId("remove-step").click();
  expect(await shownSteps(page)).toEqual(["down A", "5ms"]);
});

test("a Save whose upload did not go out shows no success", async ({ page }) => {
  const sim = await openPage(page, [{ name: "Fail", type: 0, actions: [key("k1", "keydown", "KeyA")] }]);
  await sim.fault({ kind: "rejectWrite", command: 0x0d, times: "always" });
  await openEditor(page);
  await editor(page).getByTestId("macro-type-2").click();
  await editor(page).getByTestId("macro-save").click();
  await expect(page.getByTestId("macro-fixture")).toHaveAttribute("data-uploads", "1");
  await expect(notice(page, "Set failed")).toBeVisible();
  await expect(notice(page, "Save successful")).toHaveCount(0);
  // Nothing counts as saved: Exit asks.
  await editor(page).getByTestId("macro-exit").click();
  await expect(page.getByTestId("macro-exit-dialog")).toBeVisible();
});
