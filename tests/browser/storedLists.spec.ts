// Stored profile and macro lists that cannot be read: the user hears of it
// once, and the damaged texts are kept.
import type { Page } from "@playwright/test";
import { expect, openDeviceView, PAGE_TEST_TIMEOUT_MS, PROFILES_KEY, recordNotices, shownNotices, storedProfiles } from "./devicePages";
import { test } from "./support/fixtures";

test.use({ locale: "en-US" });
test.describe.configure({ timeout: PAGE_TEST_TIMEOUT_MS });

const MACROS_KEY = "macro_20251124094022";
const PROFILES_RESET = "The saved profiles could not be read and were reset to the defaults";
const MACROS_RESET = "The saved macros could not be read; the macro list starts empty";

function storedBackups(page: Page, key: string) {
  return page.evaluate((prefix) => {
    const found: string[] = [];
    for (let i = 0; i < localStorage.length; i++) {
      const name = localStorage.key(i)!;
      if (name.startsWith(prefix)) found.push(localStorage.getItem(name)!);
    }
    return found;
  }, key + "_backup_");
}

test("damaged stored lists: one notice each, the texts kept, nothing said again on the next start", async ({ page }) => {
  // The damaged texts are there before the first start only.
  await page.addInitScript(
    ([profilesKey, macrosKey]) => {
      if (sessionStorage.getItem("seeded")) return;
      sessionStorage.setItem("seeded", "1");
      localStorage.setItem(profilesKey, '[{"name":"Work","mouseKeys":');
      localStorage.setItem(macrosKey, '{"name":"M1"}');
    },
    [PROFILES_KEY, MACROS_KEY],
  );
  // The notices last five seconds; on a busy machine the device view can take longer to come up.
  await recordNotices(page);
  const sim = await openDeviceView(page);
  await expect.poll(() => shownNotices(page)).toEqual(expect.arrayContaining([PROFILES_RESET, MACROS_RESET]));
  expect((await storedProfiles(page)).map((profile) => profile.name)).toEqual(["onboardConfig"]);
  expect(await storedBackups(page, PROFILES_KEY)).toEqual(['[{"name":"Work","mouseKeys":']);
  expect(await storedBackups(page, MACROS_KEY)).toEqual(['{"name":"M1"}']);

  // The macro text is still the damaged one (nothing has changed the list); it is not news any more.
  await page.reload();
  await expect(page.getByTestId("mouse-keys-page")).toBeVisible();
  await expect.poll(() => storedProfiles(page).then((list) => list.length)).toBeGreaterThan(0);
  await expect(page.getByTestId("battery-text")).not.toHaveText("");
  expect(await shownNotices(page)).not.toContain(PROFILES_RESET);
  expect(await shownNotices(page)).not.toContain(MACROS_RESET);
  expect(await storedBackups(page, MACROS_KEY)).toEqual(['{"name":"M1"}']);
  expect(await sim.violations()).toEqual([]);
});

const PROFILES_PARTLY = "Some saved profiles could not be read and were set aside; the others are kept";
const MACROS_PARTLY = "Some saved macros could not be read and were set aside; the others are kept";

test("stored lists with some broken entries: the whole ones stay, the broken ones are set aside and said once", async ({ page }) => {
  await recordNotices(page);
  await openDeviceView(page);
  const [onboard] = await storedProfiles(page);
  const key = (step: object) => ({ id: "k", type: 1, webCode: "KeyA", ...step });
  // A profile without its keys, and a macro whose key step carries a button's action, between whole ones.
  const profiles = [onboard, { name: "Broken", active: false }, { ...onboard, name: "Work", active: false }];
  const macros = [
    { name: "M1", type: 0, actions: [key({ action: "keydown" })] },
    { name: "Bad", type: 0, actions: [key({ action: "mousedown" })] },
    { name: "M2", type: 3, actions: [] },
  ];
  const texts = [JSON.stringify(profiles), JSON.stringify(macros)];
  await page.evaluate(
    ([profilesKey, macrosKey, profilesText, macrosText]) => {
      localStorage.setItem(profilesKey, profilesText);
      localStorage.setItem(macrosKey, macrosText);
    },
    [PROFILES_KEY, MACROS_KEY, ...texts],
  );
  await shownNotices(page, true);
  await page.reload();
  await expect(page.getByTestId("mouse-keys-page")).toBeVisible();
  await expect.poll(() => shownNotices(page)).toEqual(expect.arrayContaining([PROFILES_PARTLY, MACROS_PARTLY]));
  expect(await shownNotices(page)).not.toContain(PROFILES_RESET);
  expect(await shownNotices(page)).not.toContain(MACROS_RESET);
  await expect(page.getByTestId("profile-name-1")).toHaveText("Work");
  await expect(page.getByTestId("profile-row-2")).toHaveCount(0);
  expect((await storedProfiles(page)).map((profile) => profile.name)).toEqual(["onboardConfig", "Work"]);
  await page.getByTestId("key-tabs").getByRole("tab").nth(3).click();
  await expect(page.getByTestId("macro-row")).toHaveCount(2);
  await expect(page.getByTestId("macro-row").nth(0)).toContainText("M1");
  await expect(page.getByTestId("macro-row").nth(1)).toContainText("M2");
  // The whole texts as they were are kept aside.
  expect(await storedBackups(page, PROFILES_KEY)).toEqual([texts[0]]);
  expect(await storedBackups(page, MACROS_KEY)).toEqual([texts[1]]);

  // Nothing is news on the next start.
  await shownNotices(page, true);
  await page.reload();
  await expect(page.getByTestId("mouse-keys-page")).toBeVisible();
  await expect(page.getByTestId("profile-name-1")).toHaveText("Work");
  expect(await shownNotices(page)).not.toEqual(expect.arrayContaining([PROFILES_PARTLY]));
  expect(await shownNotices(page)).not.toEqual(expect.arrayContaining([MACROS_PARTLY]));
});
