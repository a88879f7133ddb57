// The profile sidebar in the real program: export through the web view's own
// save picker and through the host's dialog (real X key presses in the real
// dialogs), import through the real file chooser, and a switch the mouse
// refuses, with the simulated mouse behind the host's HID bridge.

import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";

import { expect, findWindows, runApp, test as base, waitFor, windowGeometry, type Desktop, type RunningApp } from "./support/fixtures";
import { launchWithSimulator, simulatedMouseFixtures, type SimulatedMouseFixtures } from "./support/simulatedMouse";
import { connectFlowRead, grantAndOpenStartPage, PROFILES_KEY } from "./support/devicePage";
import { unwritableFolder, type UnwritableKind } from "./support/folders";
import { centreOf, click as clickAt, testId } from "./support/pointer";
import type { SimSocketServer } from "../sim/socket";


const test = base.extend<SimulatedMouseFixtures & { devicePage: RunningApp }>({
  ...simulatedMouseFixtures({ plugged: ["cable"] }),
  /** The program on the device page, the simulated mouse connected. */
  devicePage: async ({ desktop, simSocket }, use, testInfo) => {
    await mkdir(documents(desktop), { recursive: true });
    await runApp({ launch: () => launchWithSimulator(desktop, simSocket), prepare: (app) => openDevicePage(app, simSocket) }, use, testInfo);
  },
});

const documents = (desktop: Desktop) => join(desktop.home.home, "Documents");

async function openDevicePage(app: RunningApp, socket: SimSocketServer): Promise<void> {
  await grantAndOpenStartPage(app, socket);
  await waitFor(() => app.mainPage.evaluate(() => !!document.querySelector('[data-testid="profile-row-0"]')), { message: "the profile list" });
  // The connect flow has read the mouse into the onboard profile.
  await waitFor(() => connectFlowRead(app), { message: "the connect flow's settings record in the profile" });
}

/** The centre of the element with this test id, in page coordinates. */
const centre = (app: RunningApp, id: string) => centreOf(app.mainPage, testId(id));
const click = (app: RunningApp, id: string) => clickAt(app.mainPage, testId(id));

/** Opens a row's menu by pointing at its button, then picks an item, as the user does. */
async function pickMenuItem(app: RunningApp, index: number, item: "export" | "rename" | "delete"): Promise<void> {
  const button = await centre(app, `profile-menu-button-${index}`);
  await app.mainPage.mouse.move(button.x, button.y);
  await click(app, `profile-${item}-${index}`);
}

/** The visible window with this title (a dialog of the program). */
async function dialogWindow(desktop: Desktop, title: RegExp): Promise<string> {
  return waitFor(
    async () => {
      const out = await desktop.run("xdotool", ["search", "--onlyvisible", "--name", title.source]).catch(() => "");
      for (const id of out.split("\n").map((s) => s.trim()).filter(Boolean)) {
        if ((await windowGeometry(desktop, id).catch(() => undefined))?.mapState === "IsViewable") return id;
      }
      return undefined;
    },
    { message: `the dialog ${title.source}` },
  );
}

/** Answers a dialog with keys, typed into it through the X server as from a keyboard. */
async function answerDialog(desktop: Desktop, title: RegExp, keys: string[][]): Promise<void> {
  const id = await dialogWindow(desktop, title);
  await waitFor(async () => {
    await desktop.run("xdotool", ["windowactivate", "--sync", id]).catch(() => "");
    return (await desktop.run("xdotool", ["getwindowfocus"])).trim() === id;
  }, { message: "the dialog's focus" });
  for (const k of keys) await desktop.run("xdotool", k);
}

const storedProfiles = (app: RunningApp) =>
  app.mainPage.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "[]"), PROFILES_KEY) as Promise<
    Array<Record<string, unknown>>
  >;

const expectedFile = (profile: Record<string, unknown>, shown: string) =>
  JSON.stringify({ deviceModel: "ZK VORSEL", profileData: { ...profile, name: shown } }, null, 2);

async function filesIn(folder: string): Promise<string[]> {
  return (await readdir(folder)).sort();
}

test.describe("profile files in the program", () => {
  test("export goes through the host's save dialog, in Documents, and leaves nothing else", async ({ devicePage, desktop }) => {
    // The engine's own picker would leave an empty file (it cannot be granted writing here): the page has none.
    expect(await devicePage.mainPage.evaluate(() => typeof (window as any).showSaveFilePicker)).toBe("undefined");
    const homeBefore = await filesIn(desktop.home.home);

    // Cancelled: nothing is written, no empty file, no second dialog.
    await pickMenuItem(devicePage, 0, "export");
    await answerDialog(desktop, /^Save/, [["key", "Escape"]]);
    await waitFor(async () => (await findWindows(desktop, "Save As")).length === 0, { message: "the dialog gone" });
    expect(await filesIn(documents(desktop))).toEqual([]);

    // The suggested name in the user's documents, accepted as it stands.
    const [onboard] = await storedProfiles(devicePage);
    await pickMenuItem(devicePage, 0, "export");
    await answerDialog(desktop, /^Save/, [["key", "Return"]]);
    const target = join(documents(desktop), "Onboard configuration.json");
    const expected = expectedFile(onboard, "Onboard configuration");
    await waitFor(async () => (await readFile(target, "utf8").catch(() => "")) === expected, { message: "the exported file" });
    // Exactly the text: UTF-8 without a byte-order mark, no final line break.
    expect(await readFile(target)).toEqual(Buffer.from(expected, "utf8"));
    expect(await filesIn(documents(desktop))).toEqual(["Onboard configuration.json"]);
    expect(await filesIn(desktop.home.home)).toEqual(homeBefore);
  });

  test("import through the file chooser adds the profile", async ({ devicePage, desktop }) => {
    const [onboard] = await storedProfiles(devicePage);
    const source = join(documents(desktop), "Work.json");
    await writeFile(source, expectedFile(onboard, "Saved at work"));
    await click(devicePage, "profile-import");
    await answerDialog(desktop, /^Open/, [["key", "ctrl+a"], ["type", "--delay", "5", source], ["key", "Return"]]);
    await waitFor(() => devicePage.mainPage.evaluate(() => document.querySelector('[data-testid="profile-name-1"]')?.textContent), {
      message: "the imported row",
    });
    expect(await devicePage.mainPage.evaluate(() => document.querySelector('[data-testid="profile-name-1"]')?.textContent)).toBe("Work");
    const stored = await storedProfiles(devicePage);
    expect(stored[1]).toEqual({ ...onboard, name: "Work", active: false });

    // The row's menu, in the web view's own engine.
    const button = await centre(devicePage, "profile-menu-button-1");
    await devicePage.mainPage.mouse.move(button.x, button.y);
    await centre(devicePage, "profile-menu-1");
    await devicePage.mainPage.screenshot(join("tests", "artifacts", "app-profiles-menu.png"));
  });
});

/** Counts the page's downloads from here on: each goes through a temporary object address. */
async function countDownloads(app: RunningApp): Promise<() => Promise<number>> {
  await app.mainPage.evaluate(() => {
    const w = window as unknown as { downloads: number };
    w.downloads = 0;
    const make = URL.createObjectURL.bind(URL);
    URL.createObjectURL = (object: Blob | MediaSource) => {
      w.downloads += 1;
      return make(object);
    };
  });
  return () => app.mainPage.evaluate(() => (window as unknown as { downloads: number }).downloads);
}

const pageText = (app: RunningApp) => app.mainPage.evaluate(() => document.body.innerText);

test.describe("an export that cannot be written", () => {
  const cases: [UnwritableKind, Record<string, string>][] = [
    ["readOnly", { readOnly: "The folder is read-only", notAllowed: "No permission to write in this folder" }],
    ["diskFull", { diskFull: "The disk is full" }],
  ];
  for (const [kind, reasons] of cases) {
    test(`into a ${kind === "readOnly" ? "read-only folder" : "full disk"}: a failure notice says why, and no second way of saving follows`, async ({ devicePage, desktop }) => {
      const why: string[] = [];
      const folder = await unwritableFolder(join(desktop.home.home, "unwritable"), kind, why);
      test.skip(!folder, why.join("; "));
      try {
        const before = await filesIn(folder!.path);
        const downloads = await countDownloads(devicePage);
        await pickMenuItem(devicePage, 0, "export");
        const target = join(folder!.path, "Onboard configuration.json");
        await answerDialog(desktop, /^Save/, [["key", "ctrl+a"], ["type", "--delay", "5", target], ["key", "Return"]]);
        await waitFor(async () => ((await pageText(devicePage)).includes("The file could not be saved") ? true : undefined), {
          message: "the failure notice",
        });
        expect(await pageText(devicePage)).toContain(reasons[folder!.reason]);
        // No download after the failed write: it would open a second dialog, under the file's name.
        expect(await downloads()).toBe(0);
        expect(await findWindows(desktop, "Onboard configuration.json")).toEqual([]);
        // Nothing half-written is left.
        expect(await filesIn(folder!.path)).toEqual(before);
      } finally {
        await folder?.remove();
      }
    });
  }
});

test.describe("a profile name no file system takes", () => {
  test("the dialog offers it fitted (no control character, at most 255 bytes) and Save writes it", async ({ devicePage, desktop }) => {
    const page = devicePage.mainPage;
    const [onboard] = await storedProfiles(devicePage);
    const name = `Q\u0000${"q".repeat(300)}`;
    await page.evaluate(
      ([key, list]) => localStorage.setItem(key, list),
      [PROFILES_KEY, JSON.stringify([onboard, { ...onboard, name, active: false }])] as [string, string],
    );
    await page.reload();
    await waitFor(() => page.evaluate(() => !!document.querySelector('[data-testid="profile-row-1"]')), { message: "the second row" });

    await pickMenuItem(devicePage, 1, "export");
    await answerDialog(desktop, /^Save/, [["key", "Return"]]);
    const fitted = `Q_${"q".repeat(248)}.json`;
    const saved = await waitFor(() => readFile(join(documents(desktop), fitted), "utf8").catch(() => undefined), { message: "the saved file" });
    expect(JSON.parse(saved).profileData.name).toBe(name);
    expect(await filesIn(documents(desktop))).toEqual([fitted]);
    expect(devicePage.stderr).not.toContain("Broken filename");
  });
});

test.describe("a switch the mouse does not take", () => {
  test("shows the failure and keeps the previous profile", async ({ devicePage, sim }) => {
    const page = devicePage.mainPage;
    await click(devicePage, "profile-create");
    await waitFor(() => page.evaluate(() => !!document.querySelector('[data-testid="profile-create-name"]')));
    await page.keyboard.type("Work");
    await page.screenshot(join("tests", "artifacts", "app-profiles-create.png"));
    await click(devicePage, "profile-create-ok");
    await waitFor(() => page.evaluate(() => !!document.querySelector('[data-testid="profile-row-1"]')), { message: "the new row" });
    // Let the creation notice go, then make the mouse refuse writes and stay silent.
    await waitFor(() => page.evaluate(() => !document.body.innerText.includes("Configuration created successfully")), { timeout: 10_000 });
    sim.faults.rejectWrite({ command: 0x09, times: "always" });
    sim.faults.noReply({ times: "always" });

    await click(devicePage, "profile-name-1");
    await waitFor(() => page.evaluate(() => document.body.innerText.includes("Set failed")), { message: "the failure notice" });
    const rows = await page.evaluate(() =>
      [0, 1].map((i) => document.querySelector(`[data-testid="profile-row-${i}"]`)?.getAttribute("data-active")),
    );
    expect(rows).toEqual(["true", "false"]);
    expect((await storedProfiles(devicePage)).map((p) => [p.name, p.active])).toEqual([
      ["onboardConfig", true],
      ["Work", false],
    ]);
    expect(await page.evaluate(() => document.body.innerText.includes("successful"))).toBe(false);
    await page.screenshot(join("tests", "artifacts", "app-profiles-switch-refused.png"));
  });
});
