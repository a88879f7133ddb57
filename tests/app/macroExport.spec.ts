// A macro's export in the real program: the web view's download reaches the
// host's native save dialog with the macro's file name; Return saves the exact
// text in the download folder, Escape writes nothing; a folder the host cannot
// write into is told on the page, and a name no file system takes is fitted.

import { mkdir, readdir, readFile } from "node:fs/promises";
import { join } from "node:path";

import { expect, findWindows, runApp, test as base, waitFor, windowGeometry, type Desktop, type RunningApp } from "./support/fixtures";
import { connectFlowRead, grantAndOpenStartPage, MACROS_KEY } from "./support/devicePage";
import { unwritableFolder, type UnwritableKind } from "./support/folders";
import { click } from "./support/pointer";
import { launchWithSimulator, simulatedMouseFixtures, type SimulatedMouseFixtures } from "./support/simulatedMouse";

const MACRO = {
  name: "Copy: all",
  type: 0,
  actions: [
    { id: "a", type: 1, action: "keydown", webCode: "ControlLeft", delay: 20 },
    { id: "b", type: 1, action: "keyup", webCode: "ControlLeft" },
  ],
  cycle: 2,
  active: true,
};
const FILE_NAME = "macro_Copy_ all.json";

const test = base.extend<SimulatedMouseFixtures & { storedMacro: typeof MACRO; macroTab: RunningApp }>({
  ...simulatedMouseFixtures({ plugged: ["cable"] }),
  /** The one macro stored. */
  storedMacro: [MACRO, { option: true }],
  /** The program on the device page's macro tab, one macro stored. */
  macroTab: async ({ desktop, simSocket, storedMacro }, use, testInfo) => {
    const prepare = async (app: RunningApp) => {
      const page = app.mainPage;
      await grantAndOpenStartPage(app, simSocket, {
        beforeStart: () =>
          page.evaluate(([key, text]) => localStorage.setItem(key, text), [MACROS_KEY, JSON.stringify([storedMacro])] as [string, string]),
      });
      await waitFor(() => connectFlowRead(app), { message: "the connect flow's settings record in the profile" });
      await click(app.mainPage, '[data-testid="key-tabs"] [role="tab"]:nth-child(4)');
      await waitFor(() => page.evaluate(() => !!document.querySelector('[data-testid="macro-row"]')), { message: "the macro row" });
    };
    await runApp({ launch: () => launchWithSimulator(desktop, simSocket), prepare }, use, testInfo);
  },
});

const downloads = (desktop: Desktop) => join(desktop.home.home, "Downloads");

/** Answers the dialog with a key ("Return", "Escape") or with key presses and typed text. */
async function answerDialog(desktop: Desktop, title: string, keys: "Return" | "Escape" | string[][]) {
  const id = await waitFor(async () => (await findWindows(desktop, title))[0], { message: `the dialog ${title}` });
  await waitFor(async () => (await windowGeometry(desktop, id)).mapState === "IsViewable", { message: "the dialog mapped" });
  await desktop.run("xdotool", ["windowactivate", "--sync", id]);
  for (const k of typeof keys === "string" ? [["key", keys]] : keys) await desktop.run("xdotool", k);
  await waitFor(async () => ((await findWindows(desktop, title)).length === 0 ? true : undefined), { message: "the dialog closed" });
}

test.describe("macro export", () => {
  test("Export opens the save dialog with the macro's file name; Return saves the exact text there", async ({ macroTab: app, desktop }) => {
    await mkdir(downloads(desktop), { recursive: true });
    await click(app.mainPage, '[data-testid="macro-export"]');
    await answerDialog(desktop, FILE_NAME, "Return");
    const saved = join(downloads(desktop), FILE_NAME);
    const { active: _active, ...rest } = MACRO;
    expect(await waitFor(() => readFile(saved, "utf8").catch(() => undefined), { message: "the saved file" })).toBe(JSON.stringify(rest, null, 2));
  });

  test("Escape in the dialog writes nothing", async ({ macroTab: app, desktop }) => {
    await mkdir(downloads(desktop), { recursive: true });
    await click(app.mainPage, '[data-testid="macro-export"]');
    await answerDialog(desktop, FILE_NAME, "Escape");
    // A second export that is saved shows the first one left nothing behind.
    await click(app.mainPage, '[data-testid="macro-export"]');
    await answerDialog(desktop, FILE_NAME, "Return");
    await waitFor(() => readFile(join(downloads(desktop), FILE_NAME), "utf8").catch(() => undefined), { message: "the saved file" });
    expect(await readdir(downloads(desktop))).toEqual([FILE_NAME]);
  });
});

test.describe("a macro export that cannot be written", () => {
  const cases: [UnwritableKind, Record<string, string>][] = [
    ["readOnly", { readOnly: "The folder is read-only", notAllowed: "No permission to write in this folder" }],
    ["diskFull", { diskFull: "The disk is full" }],
  ];
  for (const [kind, reasons] of cases) {
    test(`into a ${kind === "readOnly" ? "read-only folder" : "full disk"}: a failure notice says why`, async ({ macroTab: app, desktop }) => {
      const why: string[] = [];
      const folder = await unwritableFolder(join(desktop.home.home, "unwritable"), kind, why);
      test.skip(!folder, why.join("; "));
      try {
        const before = await readdir(folder!.path);
        await click(app.mainPage, '[data-testid="macro-export"]');
        await answerDialog(desktop, FILE_NAME, [["key", "ctrl+a"], ["type", "--delay", "5", join(folder!.path, FILE_NAME)], ["key", "Return"]]);
        const text = () => app.mainPage.evaluate(() => document.body.innerText);
        await waitFor(async () => ((await text()).includes("The file could not be saved") ? true : undefined), { message: "the failure notice" });
        expect(await text()).toContain(reasons[folder!.reason]);
        // Nothing half-written is left, and the host said it once.
        expect(await readdir(folder!.path)).toEqual(before);
        expect(app.stderr.split("saving the download failed").length - 1).toBe(1);
      } finally {
        await folder?.remove();
      }
    });
  }
});

// Names the file systems do not take: a NUL in the name, a name of 1000 characters.
const UNFIT_NAMES: [string, string, string][] = [
  ["a control character", "a\u0000b\u0007c", "macro_a_b_c.json"],
  ["1000 characters", "m".repeat(1000), `macro_${"m".repeat(244)}.json`],
];
for (const [label, name, fileName] of UNFIT_NAMES) {
  test.describe(`a macro name with ${label}`, () => {
    test.use({ storedMacro: { ...MACRO, name } });
    test("the dialog offers the name fitted, Return saves the file there, and the host prints no errors for it", async ({ macroTab: app, desktop }) => {
      await mkdir(downloads(desktop), { recursive: true });
      await click(app.mainPage, '[data-testid="macro-export"]');
      await answerDialog(desktop, fileName, [["key", "Return"]]);
      const saved = await waitFor(() => readFile(join(downloads(desktop), fileName), "utf8").catch(() => undefined), { message: "the saved file" });
      expect(JSON.parse(saved).name).toBe(name);
      expect(await readdir(downloads(desktop))).toEqual([fileName]);
      expect(app.stderr).not.toContain("Broken filename");
    });
  });
}
