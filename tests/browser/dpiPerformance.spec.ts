// The DPI and performance pages on the simulated mouse: the settings record
// each control writes (command 0x0F), what goes before it, and what writes nothing.
import type { Page } from "@playwright/test";
import { test } from "./support/fixtures";
import {
  activeProfile,
  expect,
  nthWrite,
  openDeviceView,
  PAGE_TEST_TIMEOUT_MS,
  saveScreenshot,
  showTab,
  stageValueOf,
  writes,
} from "./devicePages";
import { installSimulatedMouse } from "../sim/playwright";
import { commandByte, commandBytes, CONNECT_COMMANDS } from "../sim/protocol";

test.use({ locale: "en-US", actionTimeout: 20_000 });
test.describe.configure({ timeout: PAGE_TEST_TIMEOUT_MS });

const CONFIG_WRITE_HEAD = [0x55, 0x0f, 0xae, 0x0a, 0x2f, 0x01, 0x01, 0x01, 0x00];
const FACTORY_STAGES = [800, 1600, 2400, 3200, 4800, 12800];

const stageInput = (page: Page, index: number) => page.getByTestId("dpi-stage-input").nth(index);
const stageRadio = (page: Page, index: number) => page.getByTestId("dpi-stages").getByRole("radio").nth(index);
const thumb = (page: Page) => page.getByTestId("dpi-page").getByRole("slider");
const stages = (bytes: readonly number[]) => [0, 1, 2, 3, 4, 5].map((i) => stageValueOf(bytes, i));

async function openDpiPage(page: Page, options: Parameters<typeof openDeviceView>[1] = {}) {
  const sim = await openDeviceView(page, options);
  await showTab(page, "mousedpi");
  return sim;
}

test.describe("DPI page", () => {
  test("typed values are rounded to 50 and clamped to 200 … 12800 before they are written", async ({ page }) => {
    const sim = await openDpiPage(page);
    await expect(stageInput(page, 2)).toHaveValue("2400");
    // typed text, value written into stage 3 (index 2); "abc" is no number: the box keeps the last one
    const ROWS: Array<[string, number]> = [
      ["224", 200],
      ["225", 250],
      ["12790", 12800],
      ["20000", 12800],
      ["100", 200],
      ["1234", 1250],
    ];
    let count = 0;
    for (const [text, value] of ROWS) {
      await test.step(`${text} → ${value}`, async () => {
        await stageInput(page, 2).fill(text);
        await stageInput(page, 2).press("Enter");
        const bytes = await nthWrite(sim, 0x0f, ++count);
        expect(bytes.slice(0, 9)).toEqual(CONFIG_WRITE_HEAD);
        expect(bytes[12]).toBe(3); // dpi_index 2 on the wire
        expect(stages(bytes)).toEqual([800, 1600, value, 3200, 4800, 12800]);
        await expect(stageInput(page, 2)).toHaveValue(String(value));
        expect((await activeProfile(page))!.defaultConfig.dpi3_value).toBe(value);
      });
    }
    await test.step('"abc", then leaving the box', async () => {
      await stageInput(page, 2).fill("abc");
      await page.getByText("Slow", { exact: true }).click();
      const bytes = await nthWrite(sim, 0x0f, ++count);
      expect(stages(bytes)).toEqual([800, 1600, 1250, 3200, 4800, 12800]);
      await expect(stageInput(page, 2)).toHaveValue("1250");
    });
    expect((await sim.settings()).dpi).toEqual([800, 1600, 1250, 3200, 4800, 12800]);
    expect(await sim.violations()).toEqual([]);
  });

  test("dragging the slider writes nothing; letting go writes the value once", async ({ page }) => {
    const sim = await openDpiPage(page);
    await expect(thumb(page)).toHaveAttribute("aria-valuenow", "2400");
    const box = (await thumb(page).boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    for (let dx = 20; dx <= 120; dx += 20) await page.mouse.move(box.x + box.width / 2 + dx, box.y + box.height / 2);
    // The page follows the drag …
    await expect(thumb(page)).not.toHaveAttribute("aria-valuenow", "2400");
    const dragged = Number(await thumb(page).getAttribute("aria-valuenow"));
    await expect(stageInput(page, 2)).toHaveValue(String(dragged));
    // … and has written nothing.
    expect(await writes(sim, 0x0f)).toEqual([]);
    await page.mouse.up();
    const bytes = await nthWrite(sim, 0x0f, 1);
    expect(stageValueOf(bytes, 2)).toBe(dragged);
    await sim.whenIdle();
    expect(await writes(sim, 0x0f)).toHaveLength(1);
    expect(dragged % 50).toBe(0);
  });

  test("a key press on the slider commits its value", async ({ page }) => {
    const sim = await openDpiPage(page);
    await expect(thumb(page)).toHaveAttribute("aria-valuenow", "2400");
    await thumb(page).focus();
    await page.keyboard.press("ArrowRight");
    expect(stageValueOf(await nthWrite(sim, 0x0f, 1), 2)).toBe(2450);
    await sim.whenIdle();
    expect(await writes(sim, 0x0f)).toHaveLength(1);
  });

  test("choosing a stage writes its index with the record's stage values", async ({ page }) => {
    const sim = await openDpiPage(page, { mouse: { settings: { dpi: [400, 1600, 2400, 3200, 5000, 12800] } } });
    await expect(stageInput(page, 4)).toHaveValue("5000");
    await stageRadio(page, 4).check({ force: true });
    const bytes = await nthWrite(sim, 0x0f, 1);
    expect(bytes[12]).toBe(5);
    expect(stages(bytes)).toEqual([400, 1600, 2400, 3200, 5000, 12800]);
    await expect(stageInput(page, 4)).toBeEditable();
    await expect(thumb(page)).toHaveAttribute("aria-valuenow", "5000");
  });

  test("restore writes stage 2, six stages and the factory values, whatever the mouse held", async ({ page }) => {
    const sim = await openDpiPage(page, {
      mouse: { settings: { dpi_index: 3, dpi_count: 4, dpi: [400, 900, 1300, 7000, 8000, 9000] } },
    });
    await expect(stageInput(page, 0)).toHaveValue("400");
    await page.getByTestId("dpi-restore").click();
    const bytes = await nthWrite(sim, 0x0f, 1);
    expect(bytes[11]).toBe(6);
    expect(bytes[12]).toBe(3);
    expect(stages(bytes)).toEqual(FACTORY_STAGES);
    await expect(stageInput(page, 2)).toHaveValue("2400");
    expect((await activeProfile(page))!.defaultConfig).toMatchObject({ dpi_index: 2, dpi_count: 6, dpi_flag: 6 });
  });

  test("a record the mouse holds with values it does not take is put right at connect, and the page stays usable", async ({ page }) => {
    // Lighting 200, no stages in use, stage 201 active, a stage of 0, scroll direction 9.
    const sim = await installSimulatedMouse(page, {
      plugged: ["cable"],
      granted: ["cable"],
      mouse: { settings: { lighting_effect: 200, dpi_count: 0, dpi_index: 200, scroll_flag: 9, dpi: [800, 1600, 0, 3200, 4800, 12800] } },
    });
    await page.goto("/?productName=ZK%20VORSEL");
    await expect(page.getByTestId("mouse-keys-page")).toBeVisible();
    // After the reads, the record goes back with the profile's values in place of those the mouse does not take.
    await expect.poll(() => sim.commands()).toEqual([...CONNECT_COMMANDS, commandByte("setConfig")]);
    await sim.whenIdle();
    expect(await sim.settings()).toMatchObject({ lighting_effect: 0, dpi_count: 6, dpi_index: 2, scroll_flag: 0, dpi: FACTORY_STAGES });
    expect((await activeProfile(page))!.defaultConfig).toMatchObject({ lighting_effect: 0, dpi_count: 6, dpi_index: 2, scroll_flag: 0, dpi3_value: 2400 });
    await sim.clearLog();

    await showTab(page, "mousedpi");
    await expect(stageInput(page, 2)).toHaveValue("2400");
    await expect(stageInput(page, 2)).toBeEditable();
    await stageRadio(page, 4).check({ force: true });
    const bytes = await nthWrite(sim, 0x0f, 1);
    expect(bytes[12]).toBe(5);
    expect(stages(bytes)).toEqual(FACTORY_STAGES);
    await page.getByTestId("dpi-restore").click();
    await nthWrite(sim, 0x0f, 2);
    await sim.whenIdle();
    expect(await page.evaluate(() => document.body.innerText)).not.toContain("Set failed");
    expect(await sim.violations()).toEqual([]);
  });

  test("a stage the mouse reports beyond the six selects none, and a commit then writes nothing", async ({ page }) => {
    const sim = await openDpiPage(page);
    await expect(stageInput(page, 2)).toHaveValue("2400");
    // The mouse says it is on stage 8 (index 7): a status report, AA FA, stage + 1 at byte 9.
    const report = new Array(64).fill(0);
    report.splice(0, 2, 0xaa, 0xfa);
    report[9] = 8;
    report[10] = 4;
    expect(await sim.sendRaw("cable", report)).toBe(true);
    await expect(thumb(page)).toHaveAttribute("aria-valuenow", "800");
    for (let i = 0; i < 6; i++) await expect(stageRadio(page, i)).not.toBeChecked();
    // A commit from the slider puts its value nowhere and writes nothing …
    await thumb(page).focus();
    await page.keyboard.press("ArrowRight");
    await expect(thumb(page)).toHaveAttribute("aria-valuenow", "850");
    // … so the next write is that of a stage choice, with a real stage.
    await stageRadio(page, 1).check({ force: true });
    const bytes = await nthWrite(sim, 0x0f, 1);
    expect(bytes[12]).toBe(2);
    expect(stages(bytes)).toEqual(FACTORY_STAGES);
    await sim.whenIdle();
    expect(await writes(sim, 0x0f)).toHaveLength(1);
  });

  test("screenshot of the DPI page", async ({ page }) => {
    await openDpiPage(page);
    await expect(stageInput(page, 2)).toHaveValue("2400");
    await saveScreenshot(page, "dpi-page.png");
  });
});

test.describe("performance page", () => {
  async function openPerformancePage(page: Page, physical: "cable" | "receiver") {
    const sim = await openDeviceView(page, { plugged: [physical], granted: [physical] });
    await showTab(page, "mouseconfig");
    return sim;
  }

  test.describe("lighting: the lighting command, the read, then the record", () => {
    for (const [value, label] of [
      [9, "Circular Breathing"],
      [1, "Red"],
    ] as const) {
      test(`${label} (${value})`, async ({ page }) => {
        const sim = await openPerformancePage(page, "receiver");
        await page.getByTestId("lighting-menu").click();
        await page.getByTestId("lighting-options").getByRole("menuitem", { name: label }).click();
        const config = await nthWrite(sim, 0x0f, 1);
        expect(await sim.commands()).toEqual(commandBytes("setLight", "getConfig", "setConfig"));
        const [light] = await writes(sim, 0x21);
        expect(light.slice(0, 5)).toEqual([0x55, 0x21, 0x01, 0x00, 0x03]);
        expect(light[10]).toBe(value);
        expect(config[9]).toBe(value);
        await expect(page.getByTestId("lighting-menu")).toHaveText(label);
        expect((await activeProfile(page))!.defaultConfig.lighting_effect).toBe(value);
        expect((await sim.settings()).lighting_effect).toBe(value);
      });
    }
  });

  test("receiver: polling rate and scroll direction, each a read then a write of the whole record", async ({ page }) => {
    const sim = await openPerformancePage(page, "receiver");
    const polling = page.getByTestId("polling-options").getByRole("radio");
    await expect(polling).toHaveCount(4);
    await expect(page.getByTestId("polling-options")).toHaveText("1252505001000");
    // control, option label, byte of the record, value on the wire
    const ROWS: Array<[string, string, number, number]> = [
      ["polling-options", "250", 10, 2],
      ["polling-options", "125", 10, 1],
      ["scroll-options", "Reverse", 48, 1],
      ["scroll-options", "Forward", 48, 0],
    ];
    let count = 0;
    for (const [control, label, byte, wire] of ROWS) {
      await test.step(`${label}`, async () => {
        await page.getByTestId(control).getByText(label, { exact: true }).click();
        const bytes = await nthWrite(sim, 0x0f, ++count);
        expect(bytes[byte]).toBe(wire);
        // everything else as the mouse holds it
        expect(bytes[12]).toBe(3);
        expect(stages(bytes)).toEqual(FACTORY_STAGES);
      });
    }
    expect(await sim.commands()).toEqual(Array.from({ length: 4 }, () => commandBytes("getConfig", "setConfig")).flat());
    expect((await activeProfile(page))!.defaultConfig).toMatchObject({ report_rate: 0, scroll_flag: 0 });
  });

  test("two quick choices both reach the mouse", async ({ page }) => {
    const sim = await openPerformancePage(page, "receiver");
    await page.getByTestId("scroll-options").getByText("Reverse", { exact: true }).click();
    await page.getByTestId("polling-options").getByText("500", { exact: true }).click();
    await nthWrite(sim, 0x0f, 2);
    await sim.whenIdle();
    expect(await sim.settings()).toMatchObject({ scroll_flag: 1, report_rate: 2 });
    expect((await activeProfile(page))!.defaultConfig).toMatchObject({ scroll_flag: 1, report_rate: 2 });
    await expect(page.getByTestId("scroll-options").getByRole("radio", { name: "Reverse" })).toBeChecked();
    await expect(page.getByTestId("polling-options").getByRole("radio", { name: "500" })).toBeChecked();
  });

  test("over the cable the polling rate shows only 1000, and choosing it writes nothing", async ({ page }) => {
    const sim = await openPerformancePage(page, "cable");
    const polling = page.getByTestId("polling-options").getByRole("radio");
    await expect(polling).toHaveCount(1);
    await expect(page.getByTestId("polling-options")).toHaveText("1000");
    await expect(polling).toBeChecked();
    await page.getByTestId("polling-options").getByText("1000", { exact: true }).click();
    // The next choice's read is the first thing on the wire.
    await page.getByTestId("scroll-options").getByText("Reverse", { exact: true }).click();
    await nthWrite(sim, 0x0f, 1);
    expect(await sim.commands()).toEqual(commandBytes("getConfig", "setConfig"));
    await expect(polling).toBeChecked();
  });

  test("screenshot of the performance page", async ({ page }) => {
    await openPerformancePage(page, "receiver");
    await expect(page.getByTestId("polling-options").getByRole("radio")).toHaveCount(4);
    await saveScreenshot(page, "performance-page.png");
  });
});
