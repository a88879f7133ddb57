// The key assignment page on the simulated mouse: what each kind of action
// writes into the key table and the stored profile, the left button's refusal,
// drops, restores and the notices.
import type { Page } from "@playwright/test";
import { FACTORY_BUTTON_SLOTS, FIXED_KEY_SLOTS } from "../sim/protocol";
import { test } from "./support/fixtures";
import {
  activeProfile,
  expect,
  PAGE_TEST_TIMEOUT_MS,
  recordNotices,
  nthWrite,
  notice,
  openDeviceView,
  saveScreenshot,
  shownNotices,
  slotOf,
  WINDOWS_USER_AGENT,
  writes,
} from "./devicePages";

test.use({ locale: "en-US", userAgent: WINDOWS_USER_AGENT, actionTimeout: 20_000 });
test.describe.configure({ timeout: PAGE_TEST_TIMEOUT_MS });

/** How long a key notice stays. */
const KEY_NOTICE_MS = 3000;

const keyBox = (page: Page, index: number) => page.locator(`[data-testid="key-box"][data-index="${index}"]`);
const tab = (page: Page, label: string) => page.getByTestId("key-tabs").getByRole("tab", { name: label, exact: true });
const entry = (page: Page, list: string, group: string, name: string) =>
  page.getByTestId(list).locator(`[data-testid="key-group"][data-group="${group}"] [data-testid="key-entry"][data-name="${name}"]`);

const LISTS = { System: "system-key-list", Keyboard: "keyboard-key-list", Instruction: "command-key-list" } as const;

/** Drops a drag payload on a key box, as a drag from the macro list does. */
async function dropPayload(page: Page, index: number, text: string) {
  await keyBox(page, index).evaluate((box, data) => {
    const transfer = new DataTransfer();
    if (data !== null) transfer.setData("keyCode", data);
    box.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, text);
}

test.describe("assigning to the back button", () => {
  // tab, group, entry name, slot bytes written, keyName stored, text of the key box
  const ROWS: Array<[keyof typeof LISTS, string, string, number[], string, string]> = [
    ["System", "mouse", "forward", [0x20, 0x10, 0x00, 0x00], "Forward", "Forward"],
    ["System", "mouse", "scrollUp", [0x21, 0x38, 0x01, 0x00], "Scroll wheel up", "Scroll wheel up"],
    ["System", "mouse", "scrollDown", [0x21, 0x38, 0xff, 0x00], "Scroll wheel down", "Scroll wheel down"],
    ["System", "mouse", "DPI", [0x21, 0x55, 0x00, 0x00], "DPI", "DPI"],
    ["System", "mouse", "forbidden", [0x20, 0x00, 0x00, 0x00], "Disable", "Disable"],
    ["System", "media", "volumeUp", [0x30, 0xe9, 0x00, 0x00], "Volume +", "Volume +"],
    ["System", "system", "calculator", [0x30, 0x92, 0x01, 0x00], "Calculator", "Calculator"],
    ["System", "efficiency", "taskManager", [0x10, 0x03, 0x29, 0x00], "Task manager", "Task manager"],
    ["Keyboard", "keyboard", "A", [0x10, 0x00, 0x04, 0x00], "A", "A"],
    ["Keyboard", "keyboard", "Enter", [0x10, 0x00, 0x28, 0x00], "Enter", "Enter"],
    ["Instruction", "edit", "copy", [0x10, 0x01, 0x06, 0x00], "copy", "Copy"],
    ["Instruction", "windows", "hideShowDesktop", [0x10, 0x08, 0x07, 0x00], "hideShowDesktop", "Hide/Show desktop"],
    ["Instruction", "efficiency", "appSwitcher", [0x10, 0x04, 0x2b, 0x00], "appSwitcher", "App switching"],
    ["Instruction", "other", "forbidden", [0x20, 0x00, 0x00, 0x00], "forbidden", "Disable"],
    ["Instruction", "dpi", "DPI +", [0xf0, 0x01, 0x01, 0x00], "DPI +", "DPI +"],
    ["Instruction", "dpi", "dpiSwitch", [0xf0, 0x01, 0x03, 0x00], "dpiSwitch", "DPI switch"],
  ];

  test("each kind of action: the slot in the next 0x09, the stored profile, the box and the notice", async ({ page }) => {
    await recordNotices(page);
    const sim = await openDeviceView(page);
    await keyBox(page, 3).click();
    let count = 0;
    for (const [list, group, name, slot, keyName, shown] of ROWS) {
      await test.step(`${list} / ${group} / ${name}`, async () => {
        await shownNotices(page, true);
        await tab(page, list).click();
        await entry(page, LISTS[list], group, name).click();
        const bytes = await nthWrite(sim, 0x09, ++count);
        expect(bytes.slice(0, 8)).toEqual([0x55, 0x09, 0xa5, 0x22, 0x2c, 0, 0, 0]);
        expect(slotOf(bytes, 3)).toEqual(slot);
        expect([0, 1, 2, 4].map((i) => slotOf(bytes, i))).toEqual([0, 1, 2, 4].map((i) => FACTORY_BUTTON_SLOTS[i]));
        expect([5, 6, 7, 8, 9].map((i) => slotOf(bytes, i))).toEqual(FIXED_KEY_SLOTS);
        const stored = (await activeProfile(page))!.mouseKeys[3];
        expect(stored).toMatchObject({ index: 3, keyName, type: slot[0], code1: slot[1], code2: slot[2], code3: slot[3] });
        await expect(keyBox(page, 3)).toHaveText(shown);
        await expect(entry(page, LISTS[list], group, name)).toHaveAttribute("data-marked", "true");
        await expect.poll(() => shownNotices(page)).toContain(`Have set：${shown}`);
      });
    }
    expect(await sim.violations()).toEqual([]);
  });

  test("a macro dropped on the box: slot 70, its name unchanged in the notice", async ({ page }) => {
    await recordNotices(page);
    const sim = await openDeviceView(page);
    await dropPayload(page, 3, JSON.stringify({ type: 0x70, keyName: "save", code1: 2, code2: 1, code3: 0 }));
    expect(slotOf(await nthWrite(sim, 0x09, 1), 3)).toEqual([0x70, 0x02, 0x01, 0x00]);
    expect((await activeProfile(page))!.mouseKeys[3]).toMatchObject({ keyName: "save", type: 0x70, code1: 2 });
    // The box translates the name ("save" is also a pack key); the notice shows it as it is.
    await expect(keyBox(page, 3)).toHaveText("Save");
    await expect.poll(() => shownNotices(page)).toContain("Have set：save");
  });
});

test.describe("refusals", () => {
  test("the left button takes nothing, by click or by drop", async ({ page }) => {
    // The page's clock runs as usual, except that each notice's three seconds
    // are skipped rather than waited out.
    await page.clock.install();
    const sim = await openDeviceView(page);
    const refused = notice(page, "top", "Left button modification not allowed");
    /** Each refusal shows its own notice: the one before has gone first. */
    const expectRefusal = async () => {
      await expect(refused).toHaveCount(1);
      await page.clock.fastForward(KEY_NOTICE_MS);
      await expect(refused).toHaveCount(0);
    };
    // with the left button selected, a click in every list
    await keyBox(page, 0).click();
    for (const [list, group, name] of [
      ["System", "mouse", "rightButton"],
      ["Keyboard", "keyboard", "B"],
      ["Instruction", "edit", "paste"],
    ] as const) {
      await tab(page, list).click();
      await entry(page, LISTS[list], group, name).click();
      await expectRefusal();
    }
    // a drop on the left button, whatever is selected
    await keyBox(page, 2).click();
    await tab(page, "System").click();
    await entry(page, "system-key-list", "mouse", "forbidden").dragTo(keyBox(page, 0));
    await expectRefusal();
    await dropPayload(page, 0, JSON.stringify({ type: 0x20, keyName: "Disable", code1: 0, code2: 0, code3: 0 }));
    await expectRefusal();
    // Nothing was written; a later assignment is the first 0x09.
    await entry(page, "system-key-list", "mouse", "forbidden").click();
    const first = await nthWrite(sim, 0x09, 1);
    expect(slotOf(first, 0)).toEqual([0x20, 0x01, 0, 0]);
    expect(slotOf(first, 2)).toEqual([0x20, 0x00, 0, 0]);
    expect(await writes(sim, 0x09)).toHaveLength(1);
    expect((await activeProfile(page))!.mouseKeys[0]).toMatchObject({ type: 0x20, code1: 1 });
  });

  test("a click without a selected button shows the tip at the top right and changes nothing", async ({ page }) => {
    const sim = await openDeviceView(page);
    await entry(page, "system-key-list", "media", "mute").click();
    await expect(
      notice(
        page,
        "top-right",
        "Please click the button on the right mouse diagram to configure the key, and then select the function to allocate from the left list",
      ),
    ).toBeVisible();
    await expect(entry(page, "system-key-list", "media", "mute")).not.toHaveAttribute("data-marked", "true");
    // Dragging the same entry onto a box still assigns it.
    await entry(page, "system-key-list", "media", "mute").dragTo(keyBox(page, 4));
    expect(slotOf(await nthWrite(sim, 0x09, 1), 4)).toEqual([0x30, 0xe2, 0x00, 0x00]);
    expect(await writes(sim, 0x09)).toHaveLength(1);
  });

  test("drop data that is no key payload changes and shows nothing", async ({ page }) => {
    const sim = await openDeviceView(page);
    for (const text of ["Copy", '{"type":16,"code1":1,"code2":6,"code3":0}', '{"type":16,"keyName":"x","code1":300,"code2":6,"code3":0}']) {
      await dropPayload(page, 3, text);
    }
    // A valid drop afterwards is the first write.
    await dropPayload(page, 1, JSON.stringify({ type: 0x20, keyName: "Middle button", code1: 4, code2: 0, code3: 0 }));
    expect(slotOf(await nthWrite(sim, 0x09, 1), 1)).toEqual([0x20, 0x04, 0, 0]);
    expect(await writes(sim, 0x09)).toHaveLength(1);
    await expect(keyBox(page, 3)).toHaveText("Backward");
  });
});

test.describe("drops", () => {
  test("a drop needs no selection and moves neither the selection nor a list's mark", async ({ page }) => {
    await recordNotices(page);
    const sim = await openDeviceView(page);
    // Middle button gets "Copy" by a click, then "Cut" is dropped on the right button.
    await keyBox(page, 2).click();
    await tab(page, "Instruction").click();
    await entry(page, "command-key-list", "edit", "copy").click();
    await nthWrite(sim, 0x09, 1);
    await entry(page, "command-key-list", "edit", "cut").dragTo(keyBox(page, 1));
    const bytes = await nthWrite(sim, 0x09, 2);
    expect(slotOf(bytes, 1)).toEqual([0x10, 0x01, 0x1b, 0x00]);
    expect(slotOf(bytes, 2)).toEqual([0x10, 0x01, 0x06, 0x00]);
    await expect(keyBox(page, 2)).toHaveAttribute("data-selected", "true");
    await expect(keyBox(page, 1)).not.toHaveAttribute("data-selected", "true");
    await expect(entry(page, "command-key-list", "edit", "copy")).toHaveAttribute("data-marked", "true");
    await expect(entry(page, "command-key-list", "edit", "cut")).not.toHaveAttribute("data-marked", "true");
    await expect(keyBox(page, 1)).toHaveText("Cut");
    await expect.poll(() => shownNotices(page)).toContain("Have set：Cut");
    expect((await activeProfile(page))!.mouseKeys[1]).toMatchObject({ keyName: "cut", type: 0x10, code1: 1, code2: 0x1b });
  });
});

test.describe("restoring", () => {
  test("a changed button offers its restore; restoring writes its factory slot and clears the selection", async ({ page }) => {
    const sim = await openDeviceView(page);
    // A button at its factory action opens no popover.
    await keyBox(page, 4).hover();
    await expect(page.getByTestId("restore-popover")).toHaveCount(0);
    await keyBox(page, 4).click();
    await entry(page, "system-key-list", "media", "playPause").click();
    await nthWrite(sim, 0x09, 1);
    await keyBox(page, 4).hover();
    await page.getByTestId("restore-popover").getByRole("button", { name: "Restore defaults" }).click();
    const bytes = await nthWrite(sim, 0x09, 2);
    expect(slotOf(bytes, 4)).toEqual([0x20, 0x10, 0, 0]);
    await expect(keyBox(page, 4)).not.toHaveAttribute("data-selected", "true");
    await expect(keyBox(page, 4)).toHaveText("Forward");
    expect((await activeProfile(page))!.mouseKeys[4]).toMatchObject({ type: 0x20, code1: 0x10 });
  });

  test("after a restore the box is drawn at rest, though the pointer never left it", async ({ page }) => {
    const sim = await openDeviceView(page);
    await keyBox(page, 4).click();
    await entry(page, "system-key-list", "media", "playPause").click();
    await nthWrite(sim, 0x09, 1);
    await keyBox(page, 4).hover();
    await expect(keyBox(page, 4)).toHaveAttribute("data-hovered", "true");
    // The popover and its button go away under the pointer, which does not move.
    await page.getByTestId("restore-popover").getByRole("button", { name: "Restore defaults" }).click();
    await nthWrite(sim, 0x09, 2);
    await expect(page.getByTestId("restore-popover")).toHaveCount(0);
    await expect(keyBox(page, 4)).not.toHaveAttribute("data-hovered");
    await expect(keyBox(page, 4)).toHaveCSS("transform", "matrix(1, 0, 0, 1, 0, 0)");
    // Its leader lines are solid again: no button is selected or under the pointer.
    expect(await page.getByTestId("leader-line").evaluateAll((lines) => lines.map((l) => getComputedStyle(l.firstElementChild!).strokeDasharray))).toEqual(
      Array(10).fill("none"),
    );
  });

  test("reset to default: disabled at the factory keys, asks first, then writes the factory table", async ({ page }) => {
    const sim = await openDeviceView(page, { mouse: { keys: [[0x20, 0x01, 0, 0], [0x10, 0x01, 0x06, 0], [0x20, 0x04, 0, 0], [0x30, 0xe9, 0, 0], [0x20, 0x10, 0, 0]] } });
    const resetAll = page.getByTestId("restore-all");
    await expect(resetAll).toBeEnabled();
    // Cancel closes the dialog and writes nothing; the focus starts on Cancel.
    await resetAll.click();
    const dialog = page.getByTestId("restore-all-dialog");
    await expect(dialog).toBeVisible();
    await expect(dialog).toContainText("Are you sure you want to restore factory settings?");
    await expect(page.getByTestId("restore-all-cancel")).toBeFocused();
    await page.getByTestId("restore-all-cancel").click();
    await expect(dialog).toBeHidden();
    // Confirm.
    await keyBox(page, 3).click();
    await resetAll.click();
    await page.getByTestId("restore-all-confirm").click();
    const bytes = await nthWrite(sim, 0x09, 1);
    expect(bytes.slice(0, 8)).toEqual([0x55, 0x09, 0xa5, 0x22, 0x20, 0, 0, 0]);
    expect([0, 1, 2, 3, 4].map((i) => slotOf(bytes, i))).toEqual(FACTORY_BUTTON_SLOTS);
    expect([5, 6, 7, 8, 9].map((i) => slotOf(bytes, i))).toEqual(FIXED_KEY_SLOTS);
    expect(await writes(sim, 0x09)).toHaveLength(1);
    await expect(resetAll).toBeDisabled();
    await expect(keyBox(page, 3)).not.toHaveAttribute("data-selected", "true");
    const stored = (await activeProfile(page))!.mouseKeys.map((k) => [k.type, k.code1, k.code2, k.code3]);
    expect(stored).toEqual(FACTORY_BUTTON_SLOTS);
    expect((await sim.keys()).slice(0, 5).map((s) => [s.type, s.code1, s.code2, s.code3])).toEqual(FACTORY_BUTTON_SLOTS);
  });
});

test.describe("one label for one action, whichever way it reached the button", () => {
  // The System list's entries for the right, back and forward buttons' factory actions, and Previous song.
  const ACTIONS: Array<[number, string, string]> = [
    [1, "mouse", "rightButton"],
    [3, "mouse", "backward"],
    [4, "mouse", "forward"],
  ];
  const listed = (page: Page, group: string, name: string) => entry(page, "system-key-list", group, name).innerText();
  const labels = (page: Page) => Promise.all(ACTIONS.map(([box]) => keyBox(page, box).innerText()));

  for (const language of ["en_US", "zh_CN"]) {
    test(language, async ({ page }) => {
      await page.addInitScript((lang) => localStorage.setItem("lang", lang), language);
      // The mouse holds its factory buttons, and Previous song on the middle one.
      const sim = await openDeviceView(page, { mouse: { keys: [[0x20, 0x01, 0, 0], [0x20, 0x02, 0, 0], [0x30, 0xb6, 0, 0], [0x20, 0x08, 0, 0], [0x20, 0x10, 0, 0]] } });
      const expected = await Promise.all(ACTIONS.map(([, group, name]) => listed(page, group, name)));

      // Read back at connect.
      expect(await labels(page)).toEqual(expected);
      await expect(keyBox(page, 2)).toHaveText(await listed(page, "media", "previousTrack"));

      // Given from the list.
      await keyBox(page, 1).click();
      await entry(page, "system-key-list", "mouse", "rightButton").click();
      await nthWrite(sim, 0x09, 1);
      expect(await labels(page)).toEqual(expected);

      // Restored alone: the back button, changed first.
      await keyBox(page, 3).click();
      await entry(page, "system-key-list", "mouse", "scrollUp").click();
      await nthWrite(sim, 0x09, 2);
      await keyBox(page, 3).hover();
      await page.getByTestId("restore-popover").getByRole("button").click();
      await nthWrite(sim, 0x09, 3);
      expect(await labels(page)).toEqual(expected);

      // All reset: the right and forward buttons, changed first.
      for (const box of [1, 4]) {
        await keyBox(page, box).click();
        await entry(page, "system-key-list", "mouse", "scrollDown").click();
      }
      await nthWrite(sim, 0x09, 5);
      await page.getByTestId("restore-all").click();
      await page.getByTestId("restore-all-confirm").click();
      await nthWrite(sim, 0x09, 6);
      await expect.poll(() => labels(page)).toEqual(expected);
    });
  }
});

test.describe("search", () => {
  test("filters the lists 200 ms after typing and keeps open and closed groups", async ({ page }) => {
    await openDeviceView(page);
    await tab(page, "Instruction").click();
    const list = page.getByTestId("command-key-list");
    // Close the Windows group first.
    await list.locator('[data-group="windows"] [data-testid="key-group-header"]').click();
    const search = page.getByTestId("key-search");
    await search.fill("cut");
    await expect(list.locator('[data-testid="key-entry"]')).toHaveCount(1);
    await expect(list.locator('[data-testid="key-entry"]')).toHaveAttribute("data-name", "cut");
    await search.fill("zzzz");
    await expect(list.locator('[data-testid="key-group"]')).toHaveCount(0);
    await expect(list).toContainText("Drag or click the command to the target device button for allocation");
    await search.fill("");
    await expect(list.locator('[data-testid="key-group"]')).toHaveCount(5);
    await expect(list.locator('[data-group="windows"] [data-testid="key-group-header"]')).toHaveAttribute("aria-expanded", "false");
    await expect(list.locator('[data-group="edit"] [data-testid="key-group-header"]')).toHaveAttribute("aria-expanded", "true");
  });
});

test("screenshot of the key page", async ({ page }) => {
  await openDeviceView(page);
  await keyBox(page, 3).click();
  await expect(keyBox(page, 3)).toHaveAttribute("data-selected", "true");
  await saveScreenshot(page, "key-page.png");
});
