// The two macro overlays of the device view, the creation of a macro and the
// edit of a stored one, side by side: Exit asks only when leaving would lose
// something, in both alike, and a Save shows that it works while its upload runs.
import type { Page } from "@playwright/test";
import { test } from "./support/fixtures";
import { expect, MACROS_KEY, openDeviceView, PAGE_TEST_TIMEOUT_MS, seedStored, storedMacros, type StoredMacro } from "./devicePages";

test.use({ locale: "en-US", actionTimeout: 20_000 });
test.describe.configure({ timeout: PAGE_TEST_TIMEOUT_MS });

type Overlay = "edit" | "creation";

const STORED: StoredMacro = {
  name: "Tap",
  type: 0,
  actions: [
    { id: "down", type: 1, action: "keydown", webCode: "KeyA" },
    { id: "up", type: 1, action: "keyup", webCode: "KeyA" },
  ],
};

const overlay = (page: Page, which: Overlay) => page.getByTestId(which === "edit" ? "macro-editor" : "macro-create-editor");

/** Opens the device view on the macro tab with one stored macro, then the overlay. */
async function open(page: Page, which: Overlay) {
  await seedStored(page, MACROS_KEY, [STORED]);
  const sim = await openDeviceView(page);
  await page.getByTestId("key-tabs").getByRole("tab", { name: "Macro", exact: true }).click();
  await page.getByTestId(which === "edit" ? "macro-row-edit" : "macro-new").click();
  await expect(overlay(page, which)).toBeVisible();
  return sim;
}

/** The creation's two steps: a name, then a play mode; the settings panel follows. */
async function nameAndType(page: Page) {
  await page.getByTestId("macro-name-step-input").fill("New");
  await page.getByTestId("macro-name-step-input").press("Enter");
  await page.getByTestId("macro-type-choice-0").click();
  await expect(page.getByTestId("macro-settings")).toBeVisible();
}

async function save(page: Page, which: Overlay) {
  const button = overlay(page, which).getByTestId("macro-save");
  await button.click();
  await expect(page.locator('[id="chakra-toast-manager-top"]').getByText("Save successful", { exact: true }).first()).toBeVisible();
  await expect(button).not.toHaveAttribute("data-loading");
}

const playMode = (page: Page, which: Overlay, type: number) => overlay(page, which).getByTestId(`macro-type-${type}`).click();

test.describe("Exit asks only when leaving would lose something, in both overlays alike", () => {
  // overlay, what happens before Exit, whether Exit asks
  const ROWS: Array<[Overlay, string, (page: Page) => Promise<void>, boolean]> = [
    ["edit", "nothing", async () => {}, false],
    ["edit", "a change", (page) => playMode(page, "edit", 2), true],
    ["edit", "a change put back", async (page) => {
      await playMode(page, "edit", 2);
      await playMode(page, "edit", 0);
    }, false],
    ["edit", "a change, saved", async (page) => {
      await playMode(page, "edit", 2);
      await save(page, "edit");
    }, false],
    ["edit", "saved, then changed", async (page) => {
      await save(page, "edit");
      await playMode(page, "edit", 3);
    }, true],
    ["creation", "nothing", async () => {}, false],
    ["creation", "a name only", async (page) => {
      await page.getByTestId("macro-name-step-input").fill("New");
      await page.getByTestId("macro-name-step-input").press("Enter");
    }, true],
    ["creation", "a name and a play mode, saved", async (page) => {
      await nameAndType(page);
      await save(page, "creation");
    }, false],
    ["creation", "saved, then changed", async (page) => {
      await nameAndType(page);
      await save(page, "creation");
      await playMode(page, "creation", 2);
    }, true],
  ];

  for (const [which, before, act, asks] of ROWS) {
    test(`${which} overlay, ${before}: ${asks ? "asks" : "closes at once"}`, async ({ page }) => {
      await open(page, which);
      await act(page);
      await overlay(page, which).getByTestId("macro-exit").click();
      const dialog = page.getByTestId("macro-exit-dialog");
      if (asks) {
        await expect(dialog.getByText("Do you want to save the recording of the macro?")).toBeVisible();
        // Cancel keeps the overlay and what was typed in it.
        await dialog.getByTestId("macro-exit-cancel").click();
        await expect(dialog).toBeHidden();
        await expect(overlay(page, which)).toBeVisible();
      } else {
        await expect(overlay(page, which)).toBeHidden();
        await expect(dialog).toHaveCount(0);
      }
    });
  }

  test("the edit overlay's Exit directly after a saved and a later change keeps what was saved", async ({ page }) => {
    await open(page, "edit");
    await playMode(page, "edit", 2);
    await save(page, "edit");
    await playMode(page, "edit", 3);
    await overlay(page, "edit").getByTestId("macro-exit").click();
    await page.getByTestId("macro-exit-direct").click();
    await expect(overlay(page, "edit")).toBeHidden();
    expect((await storedMacros(page))[0].type).toBe(2);
  });
});

test.describe("a Save shows that it works while its upload runs", () => {
  for (const which of ["edit", "creation"] as const) {
    test(`${which} overlay`, async ({ page }) => {
      const sim = await open(page, which);
      if (which === "creation") await nameAndType(page);
      // Each chunk of the upload answers late: the upload lasts long enough to be seen.
      await sim.fault({ kind: "lateReply", delayMs: 400, command: 0x0d, times: "always" });
      const header = overlay(page, which);
      // While it runs, all at once: Save busy, Reset and Exit disabled.
      const looks = () =>
        header.evaluate((element) => {
          const button = (id: string) => element.querySelector(`[data-testid="${id}"]`) as HTMLButtonElement;
          return [button("macro-save").hasAttribute("data-loading"), button("macro-reset").disabled, button("macro-exit").disabled];
        });
      await header.getByTestId("macro-save").click();
      await expect.poll(looks, { intervals: [20] }).toEqual([true, true, true]);
      await expect(page.locator('[id="chakra-toast-manager-top"]').getByText("Save successful", { exact: true }).first()).toBeVisible();
      await expect(header.getByTestId("macro-save")).not.toHaveAttribute("data-loading");
      await expect(header.getByTestId("macro-save")).toBeEnabled();
      await expect(header.getByTestId("macro-exit")).toBeEnabled();
    });
  }
});
