// Playwright fixtures for whole-app tests:
//   desktop  a private X server with openbox and a private home
//   app      the program started on it, connected over its debugging port
// Tests that need another desktop (a tray host, no window manager) set
// `desktopOptions` with test.use().

import { test as base } from "@playwright/test";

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
  app: async ({ desktop }, use, testInfo) => {
    const app = await launchApp(desktop);
    try {
      await use(app);
    } finally {
      await app.stop();
      if (testInfo.status !== testInfo.expectedStatus) await testInfo.attach("app-stderr", { body: app.stderr });
    }
  },
});

export { expect } from "@playwright/test";
export * from "./app";
export * from "./desktop";
