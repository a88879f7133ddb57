// Playwright fixtures for whole-app tests:
//   desktop  a private X server with openbox and a private home
//   app      the program started on it, connected over its debugging port
// Tests that need another desktop (a tray host, no window manager) set
// `desktopOptions` with test.use().

import { test as base, type TestInfo } from "@playwright/test";

import { launchApp, type RunningApp } from "./app";
import { Desktop, type DesktopOptions } from "./desktop";

export interface AppFixtures {
  desktopOptions: DesktopOptions;
  desktop: Desktop;
  app: RunningApp;
}

export const test = base.extend<AppFixtures>({
  desktopOptions: [{ windowManager: true }, { option: true }],
  desktop: async ({ desktopOptions }, use) => {
    const desktop = await Desktop.start(desktopOptions);
    try {
      await use(desktop);
    } finally {
      await desktop.stop();
    }
  },
  app: async ({ desktop }, use, testInfo) => runApp({ launch: () => launchApp(desktop) }, use, testInfo),
});

/** How a fixture's program comes up: launched, then taken to where its tests begin. */
export interface AppStart {
  launch: () => Promise<RunningApp>;
  prepare?: (app: RunningApp) => Promise<void>;
}

/**
 * The life of the program in a fixture: launched and prepared, used, then
 * stopped (also when the preparation failed), its error output attached to a
 * test that failed.
 */
export async function runApp(start: AppStart, use: (app: RunningApp) => Promise<void>, testInfo: TestInfo): Promise<void> {
  const app = await start.launch();
  try {
    await start.prepare?.(app);
    await use(app);
  } finally {
    await app.stop();
    if (testInfo.status !== testInfo.expectedStatus) await testInfo.attach("app-stderr", { body: app.stderr });
  }
}

export { expect } from "@playwright/test";
export * from "./app";
export * from "./desktop";
