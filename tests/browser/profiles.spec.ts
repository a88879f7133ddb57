// The profile sidebar on the simulated mouse: switching writes the profile to
// the mouse (and only then stands), the list's changes and their refusals,
// and the profile file on its way out (picker, host dialog) and in.
import type { Page } from "@playwright/test";
import { test } from "./support/fixtures";
import {
  backAtTheList,
  expect,
  notice,
  openDeviceView,
  PAGE_TEST_TIMEOUT_MS,
  PROFILES_KEY,
  saveScreenshot,
  slotOf,
  stageValueOf,
  storedProfiles,
  writes,
  type StoredProfile,
} from "./devicePages";

test.use({ locale: "en-US", actionTimeout: 20_000 });
test.describe.configure({ timeout: PAGE_TEST_TIMEOUT_MS });

const FACTORY_KEYS = [
  { index: 0, keyValue: 0, keyName: "leftButton", lang: "102_left", type: 32, code1: 1, code2: 0, code3: 0 },
  { index: 1, keyValue: 1, keyName: "rightButton", lang: "104_right", type: 32, code1: 2, code2: 0, code3: 0 },
  { index: 2, keyValue: 2, keyName: "middleButton", lang: "105_middle", type: 32, code1: 4, code2: 0, code3: 0 },
  { index: 3, keyValue: 3, keyName: "backward", lang: "107_back", type: 32, code1: 8, code2: 0, code3: 0 },
  { index: 4, keyValue: 4, keyName: "forward", lang: "106_forward", type: 32, code1: 16, code2: 0, code3: 0 },
];
const FACTORY_CONFIG = {
  report_rate: 3, dpi_index: 2, dpi_flag: 6, dpi_count: 6, dpi1_value: 800, dpi2_value: 1600, dpi3_value: 2400,
  dpi4_value: 3200, dpi5_value: 4800, dpi6_value: 12800, scroll_flag: 0, lod_value: 1, sensor_flag: 0,
  key_respond: 8, sleep_light: 20, wakeup_flag: 1, highspeed_mode: 0, lighting_effect: 0,
};

/** "Work": the right button plays the middle one, the back button types A, other stages and lighting. */
const WORK = {
  name: "Work",
  active: false,
  mouseKeys: FACTORY_KEYS.map((key) =>
    key.index === 1
      ? { ...key, keyName: "middleButton", code1: 4 }
      : key.index === 3
        ? { ...key, keyName: "A", type: 0x10, code1: 0, code2: 0x04, code3: 0 }
        : key,
  ),
  defaultConfig: { ...FACTORY_CONFIG, dpi_index: 1, dpi1_value: 1000, dpi2_value: 2000, lighting_effect: 2 },
};
const ONBOARD = { name: "onboardConfig", active: true, mouseKeys: FACTORY_KEYS, defaultConfig: FACTORY_CONFIG };

/** Seeds the stored profiles once per test (page reloads keep what the page stored since). */
async function seedProfiles(page: Page, profiles: unknown[]) {
  await page.addInitScript(
    ({ key, text }) => {
      if (sessionStorage.getItem("profiles-seeded")) return;
      localStorage.setItem(key, text);
      sessionStorage.setItem("profiles-seeded", "1");
    },
    { key: PROFILES_KEY, text: JSON.stringify(profiles) },
  );
}

const row = (page: Page, index: number) => page.getByTestId(`profile-row-${index}`);
const rowName = (page: Page, index: number) => page.getByTestId(`profile-name-${index}`);

async function openMenuItem(page: Page, index: number, item: "rename" | "export" | "delete") {
  await page.getByTestId(`profile-menu-button-${index}`).hover();
  await page.getByTestId(`profile-${item}-${index}`).click();
}

const slotsOf = (profile: StoredProfile | typeof WORK) => profile.mouseKeys.map((k) => [k.type, k.code1, k.code2, k.code3]);

test.describe("switching profiles", () => {
  test("writes the key table, the settings and the lighting in that order, then shows the profile", async ({ page }) => {
    await seedProfiles(page, [ONBOARD, WORK]);
    const sim = await openDeviceView(page);
    await expect(rowName(page, 0)).toHaveText("Onboard configuration");
    await expect(rowName(page, 1)).toHaveText("Work");

    await rowName(page, 1).click();
    await expect(row(page, 1)).toHaveAttribute("data-active", "true");
    await sim.waitForOutputs(3);
    expect(await sim.commands()).toEqual([0x09, 0x0f, 0x21]);
    const [keys] = await writes(sim, 0x09);
    expect([0, 1, 2, 3, 4].map((slot) => slotOf(keys, slot))).toEqual(slotsOf(WORK));
    const [settings] = await writes(sim, 0x0f);
    expect([stageValueOf(settings, 0), stageValueOf(settings, 1), settings[12], settings[9]]).toEqual([1000, 2000, 2, 2]);
    const [lighting] = await writes(sim, 0x21);
    expect(lighting[10]).toBe(2);

    const stored = await storedProfiles(page);
    expect(stored.map((p) => [p.name, p.active])).toEqual([
      ["onboardConfig", false],
      ["Work", true],
    ]);
    expect(await sim.violations()).toEqual([]);

    // The active row again: nothing happens.
    await sim.clearLog();
    await rowName(page, 1).click();
    await expect(page.getByTestId("profile-loading-1")).toHaveCount(0);
    expect(await sim.commands()).toEqual([]);
  });

  test("a refused write keeps the previous profile, puts the mouse back and says so", async ({ page }) => {
    await seedProfiles(page, [ONBOARD, WORK]);
    const sim = await openDeviceView(page);
    const before = await storedProfiles(page);
    await sim.fault({ kind: "rejectWrite", command: 0x0f });

    await rowName(page, 1).click();
    await expect(notice(page, "top", "Set failed")).toBeVisible();
    await expect(page.getByTestId("profile-loading-0")).toHaveCount(0);
    await expect(row(page, 0)).toHaveAttribute("data-active", "true");
    await expect(row(page, 1)).toHaveAttribute("data-active", "false");
    expect(await storedProfiles(page)).toEqual(before);

    // The new key table and lighting went out; the previous ones follow them.
    await sim.waitForOutputs(5);
    const log = await sim.outputs();
    expect(log.map((entry) => entry.bytes[1])).toEqual([0x09, 0x0f, 0x21, 0x09, 0x21]);
    const keyTables = await writes(sim, 0x09);
    expect([0, 1, 2, 3, 4].map((slot) => slotOf(keyTables[1], slot))).toEqual(slotsOf(before[0]));
    // The mouse holds the previous table again.
    const held = (await sim.keys()).slice(0, 5).map((k) => [k.type, k.code1, k.code2, k.code3]);
    expect(held).toEqual(slotsOf(before[0]));
    await saveScreenshot(page, "profiles-switch-refused.png");
  });

  const CUTS = [
    { what: "the key table", command: 0x09 },
    { what: "the settings", command: 0x0f },
  ];
  for (const { what, command } of CUTS) {
    test(`unplugged at ${what}: the previous profile stays active, and the next connect changes nothing of the other`, async ({ page }) => {
      await seedProfiles(page, [ONBOARD, WORK]);
      const sim = await openDeviceView(page);
      await sim.fault({ kind: "unplug", command });
      await rowName(page, 1).click();
      await backAtTheList(page);
      expect((await storedProfiles(page)).map((p) => [p.name, p.active])).toEqual([
        ["onboardConfig", true],
        ["Work", false],
      ]);

      // Plugging reloads the list; the device is then opened as at the start.
      const reloaded = page.waitForEvent("load");
      await sim.plug("cable");
      await reloaded;
      await page.goto("/?productName=ZK%20VORSEL");
      await expect(page.getByTestId("mouse-keys-page")).toBeVisible();
      await sim.whenIdle();
      await expect(row(page, 0)).toHaveAttribute("data-active", "true");
      const stored = await storedProfiles(page);
      expect(stored.map((p) => p.active)).toEqual([true, false]);
      expect(stored[1]).toEqual(WORK);
    });
  }
});

test.describe("the list's changes", () => {
  test("a double click on the create dialog's button makes one profile", async ({ page }) => {
    await seedProfiles(page, [ONBOARD, WORK]);
    await openDeviceView(page);
    await page.getByTestId("profile-create").click();
    await page.getByTestId("profile-create-name").fill("Twice");
    await page.getByTestId("profile-create-ok").dblclick();
    await expect(page.getByTestId("profile-create-dialog")).toHaveCount(0);
    await expect(notice(page, "top", "Configuration created successfully")).toBeVisible();
    expect((await storedProfiles(page)).map((p) => p.name)).toEqual(["onboardConfig", "Work", "Twice"]);
    await expect(page.getByTestId("profile-name-3")).toHaveCount(0);
  });

  test("create, rename, delete, and the refusals", async ({ page }) => {
    await seedProfiles(page, [ONBOARD, WORK]);
    const sim = await openDeviceView(page);

    await page.getByTestId("profile-create").click();
    const field = page.getByTestId("profile-create-name");
    await field.fill("a/b");
    await expect(page.getByTestId("profile-create-error")).toHaveText("配置名称不能包含特殊字符");
    await field.fill("Work");
    await expect(page.getByTestId("profile-create-error")).toHaveText("The name already exists, please re-enter");
    await field.fill("   ");
    await page.getByTestId("profile-create-ok").click();
    await expect(page.getByTestId("profile-create-error")).toHaveText("The name cannot be left blank");
    await field.fill(" Home ");
    await expect(page.getByTestId("profile-create-count")).toHaveText("6/20");
    await page.getByTestId("profile-create-ok").click();
    await expect(notice(page, "top", "Configuration created successfully")).toBeVisible();
    await expect(page.getByTestId("profile-create-dialog")).toHaveCount(0);
    expect((await storedProfiles(page)).map((p) => [p.name, p.active])).toEqual([
      ["onboardConfig", true],
      ["Work", false],
      [" Home ", false],
    ]);

    // The first row cannot be renamed or deleted; the active one cannot be deleted.
    await page.getByTestId("profile-menu-button-0").hover();
    await expect(page.getByTestId("profile-rename-0")).toHaveAttribute("aria-disabled", "true");
    await expect(page.getByTestId("profile-delete-0")).toHaveAttribute("aria-disabled", "true");

    await openMenuItem(page, 2, "rename");
    const rename = page.getByTestId("profile-rename-name");
    await expect(rename).toHaveValue(" Home ");
    await rename.fill("Work");
    await expect(page.getByTestId("profile-rename-error")).toHaveText("IsHave");
    await expect(page.getByTestId("profile-rename-ok")).toBeDisabled();
    await rename.fill("a/b");
    await page.getByTestId("profile-rename-ok").click();
    await expect(notice(page, "top", "Name modification successful")).toBeVisible();
    await expect(rowName(page, 2)).toHaveText("a/b");

    await rowName(page, 1).click();
    await expect(row(page, 1)).toHaveAttribute("data-active", "true");
    await openMenuItem(page, 1, "delete");
    await expect(notice(page, "top", "Can't delete in-use configuration schemes")).toBeVisible();
    await expect(page.getByTestId("profile-delete-dialog")).toHaveCount(0);

    await openMenuItem(page, 2, "delete");
    await expect(page.getByTestId("profile-delete-name")).toHaveText("a/b");
    await page.getByTestId("profile-delete-ok").click();
    await expect(notice(page, "top", "Deleted")).toBeVisible();
    expect((await storedProfiles(page)).map((p) => [p.name, p.active])).toEqual([
      ["onboardConfig", false],
      ["Work", true],
    ]);
    expect(await sim.violations()).toEqual([]);
  });

  test("a row's name takes the free width on one line, cut with an ellipsis only when it does not fit", async ({ page }) => {
    // The active row's name is bold; twenty wide letters fit in no row.
    await seedProfiles(page, [ONBOARD, WORK, { ...WORK, name: "WWWWWWWWWWWWWWWWWWWW" }]);
    await openDeviceView(page);
    await expect(row(page, 0)).toHaveAttribute("data-active", "true");
    for (const [index, shown] of [[0, "Onboard configuration"], [1, "Work"], [2, "WWWWWWWWWWWWWWWWWWWW"]] as const) {
      await expect(rowName(page, index)).toHaveText(shown);
      const look = await rowName(page, index).evaluate((name) => {
        const style = getComputedStyle(name);
        const context = document.createElement("canvas").getContext("2d")!;
        context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        const row = name.closest('[data-testid^="profile-row-"]')!;
        const menu = row.querySelector('[data-testid^="profile-menu-button-"]')!.getBoundingClientRect();
        const rowBox = row.getBoundingClientRect();
        return {
          needs: context.measureText(name.textContent ?? "").width,
          width: name.getBoundingClientRect().width,
          free: menu.left - rowBox.left - parseFloat(getComputedStyle(row).paddingLeft),
          cut: name.scrollWidth > name.clientWidth,
          oneLine: name.scrollHeight <= name.clientHeight + 1,
          ellipsis: style.textOverflow,
        };
      });
      expect(look.oneLine, `${shown} on one line`).toBe(true);
      expect(Math.abs(look.width - look.free), `${shown} takes the free width`).toBeLessThanOrEqual(1);
      expect(look.cut, `${shown} cut`).toBe(look.needs > look.width + 0.5);
      expect(look.ellipsis).toBe("ellipsis");
    }
    expect(await rowName(page, 1).evaluate((name) => name.scrollWidth > name.clientWidth)).toBe(false);
    expect(await rowName(page, 2).evaluate((name) => name.scrollWidth > name.clientWidth)).toBe(true);
  });

  test("with six profiles Create and Import are off", async ({ page }) => {
    const names = ["a", "b", "c", "d", "e"];
    await seedProfiles(page, [ONBOARD, ...names.map((name) => ({ ...WORK, name }))]);
    await openDeviceView(page);
    await expect(page.getByTestId("profile-create")).toBeDisabled();
    await expect(page.getByTestId("profile-import")).toBeDisabled();
    await saveScreenshot(page, "profiles-six.png");
  });
});

/** A profile file's text as the format gives it: two-space JSON of the two members, no final line break. */
const fileText = (profileData: unknown) => JSON.stringify({ deviceModel: "ZK VORSEL", profileData }, null, 2);

test.describe("profile files", () => {
  test("export through the page's save picker writes exactly the file's text", async ({ page }) => {
    await page.addInitScript(() => {
      const w = window as unknown as Record<string, unknown>;
      w.__saved = [];
      w.showSaveFilePicker = async (options: unknown) => ({
        createWritable: async () => {
          const chunks: string[] = [];
          return {
            write: async (data: string) => void chunks.push(data),
            close: async () => void (w.__saved as unknown[]).push({ options, text: chunks.join("") }),
          };
        },
      });
    });
    await seedProfiles(page, [ONBOARD, WORK]);
    await openDeviceView(page);
    // What the connect read from the mouse is in the onboard profile now; the file holds it under the shown name.
    const [onboard] = await storedProfiles(page);
    await openMenuItem(page, 0, "export");
    await expect.poll(() => page.evaluate(() => (window as unknown as { __saved: unknown[] }).__saved.length)).toBe(1);
    const [saved] = await page.evaluate(() => (window as unknown as { __saved: { options: unknown; text: string }[] }).__saved);
    expect(saved.options).toEqual({
      suggestedName: "Onboard configuration.json",
      types: [{ description: "JSON", accept: { "application/json": [".json"] } }],
    });
    expect(saved.text).toBe(fileText({ ...onboard, name: "Onboard configuration" }));
  });

  test("export through the host's dialog and writer when there is no picker", async ({ page, fakeHost }) => {
    await page.addInitScript(() => {
      delete (window as unknown as Record<string, unknown>).showSaveFilePicker;
    });
    const host = await fakeHost({ responses: { "plugin:dialog|save": "/home/u/Documents/Work.json" } });
    await seedProfiles(page, [ONBOARD, WORK]);
    await openDeviceView(page);
    await openMenuItem(page, 1, "export");
    await expect.poll(async () => (await host.calls()).filter((c) => c.cmd === "plugin:fs|write_text_file").length).toBe(1);
    const calls = (await host.calls()).filter((c) => c.cmd.startsWith("plugin:dialog") || c.cmd.startsWith("plugin:fs"));
    expect(calls).toEqual([
      { cmd: "plugin:dialog|save", args: { options: { defaultPath: "Work.json", filters: [{ name: "JSON", extensions: ["json"] }] } } },
      {
        cmd: "plugin:fs|write_text_file",
        args: { path: "/home/u/Documents/Work.json", contents: fileText(WORK) },
      },
    ]);
  });

  test("import adds the file's profile under the file's name, inactive, and sends nothing", async ({ page }) => {
    await seedProfiles(page, [ONBOARD, WORK, { ...WORK, name: "Work(1)" }]);
    const sim = await openDeviceView(page);
    const text = fileText({ ...WORK, name: "Other" });
    await page.getByTestId("profile-import-input").setInputFiles({ name: "Work.JSON", mimeType: "application/json", buffer: Buffer.from(text) });
    await expect(notice(page, "top", "Import successful")).toBeVisible();
    await expect(rowName(page, 3)).toHaveText("Work(2)");
    const stored = await storedProfiles(page);
    expect(stored[3]).toEqual({ ...WORK, name: "Work(2)", active: false });
    expect(await sim.commands()).toEqual([]);

    // A malformed profile is refused and nothing is stored.
    const before = await page.evaluate((key) => localStorage.getItem(key), PROFILES_KEY);
    const bad = JSON.stringify({ deviceModel: "ZK VORSEL", profileData: { ...WORK, mouseKeys: WORK.mouseKeys.slice(0, 4) } });
    await page.getByTestId("profile-import-input").setInputFiles({ name: "bad.json", mimeType: "application/json", buffer: Buffer.from(bad) });
    await expect(notice(page, "top", "Error type")).toBeVisible();
    expect(await page.evaluate((key) => localStorage.getItem(key), PROFILES_KEY)).toBe(before);
  });

  test("a profile holding what the mouse does not take, or a member nested too deep, is refused; one without a name is named profile", async ({ page }) => {
    await seedProfiles(page, [ONBOARD]);
    const sim = await openDeviceView(page);
    const keyed = (index: number, slot: object) => WORK.mouseKeys.map((key) => (key.index === index ? { ...key, ...slot } : key));
    // Nested too deep for a recursive reader: put into the file's text as it is.
    const DEEP = "__deep__";
    const deep = `${"[".repeat(20000)}"x"${"]".repeat(20000)}`;
    const refused: [string, object][] = [
      ["a DPI stage of 0", { ...WORK, defaultConfig: { ...WORK.defaultConfig, dpi3_value: 0 } }],
      ["lighting 200", { ...WORK, defaultConfig: { ...WORK.defaultConfig, lighting_effect: 200 } }],
      ["no stage in use", { ...WORK, defaultConfig: { ...WORK.defaultConfig, dpi_count: 0 } }],
      ["active stage 200", { ...WORK, defaultConfig: { ...WORK.defaultConfig, dpi_index: 200 } }],
      ["scroll direction 9", { ...WORK, defaultConfig: { ...WORK.defaultConfig, scroll_flag: 9 } }],
      ["a key of type 0x99", { ...WORK, mouseKeys: keyed(2, { type: 0x99 }) }],
      ["a macro of play mode 9", { ...WORK, mouseKeys: keyed(2, { type: 0x70, code1: 0, code2: 1, code3: 9 }) }],
      ["a key name nested 20000 deep", { ...WORK, mouseKeys: keyed(2, { keyName: DEEP }) }],
    ];
    const before = await page.evaluate((key) => localStorage.getItem(key), PROFILES_KEY);
    for (const [label, data] of refused) {
      const text = JSON.stringify({ deviceModel: "ZK VORSEL", profileData: data }).replace(JSON.stringify(DEEP), deep);
      await page.getByTestId("profile-import-input").setInputFiles({ name: "bad.json", mimeType: "application/json", buffer: Buffer.from(text) });
      await expect(notice(page, "top", "Error type"), label).toBeVisible();
      // Closed by its button rather than waited out: the next file's notice is then its own.
      await page.locator('[id="chakra-toast-manager-top"]').getByRole("button", { name: "Close" }).click();
      await expect(notice(page, "top", "Error type"), label).toHaveCount(0);
      expect(await page.evaluate((key) => localStorage.getItem(key), PROFILES_KEY), label).toBe(before);
      await expect(rowName(page, 1), label).toHaveCount(0);
    }

    // Without a name member: the file's name, or "profile" when the file's name is only its extension.
    const { name: _name, ...nameless } = WORK;
    for (const [index, fileName, shown] of [[1, "Nameless.json", "Nameless"], [2, ".json", "profile"], [3, ".json", "profile(1)"]] as const) {
      await page.getByTestId("profile-import-input").setInputFiles({
        name: fileName,
        mimeType: "application/json",
        buffer: Buffer.from(JSON.stringify({ deviceModel: "ZK VORSEL", profileData: nameless })),
      });
      await expect(rowName(page, index)).toHaveText(shown);
    }
    expect(await sim.commands()).toEqual([]);
  });
});
