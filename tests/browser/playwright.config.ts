import { defineConfig } from "@playwright/test";
import { fileURLToPath } from "node:url";

// Browser tests: the built frontend in Debian's chromium, with the simulated
// mouse as navigator.hid where a test needs one. The browser is chromium's
// headless shell (the same engine without the desktop browser around it): the
// full browser in its headless mode costs the suite half as much processor
// time again. CHROMIUM_PATH names another build of chromium to run them in;
// support/browser.sh starts it at a low priority.
export default defineConfig({
  testDir: ".",
  testMatch: /.*\.spec\.ts$/,
  outputDir: "../../test-results/browser",
  globalSetup: "./support/globalSetup.ts",
  fullyParallel: true,
  workers: 4,
  // Limits for hung tests only: the suites run side by side on a shared
  // machine, and a page can take long to come up there.
  timeout: 90_000,
  expect: { timeout: 20_000 },
  reporter: [["list"]],
  use: {
    launchOptions: {
      executablePath: fileURLToPath(new URL("./support/browser.sh", import.meta.url)),
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        // A test's page lives for seconds: the script engine's optimising
        // compilers, which run beside the page on other processors, cost the
        // suite a sixth of its processor time and save it nothing.
        "--js-flags=--no-opt --no-maglev",
        // Each test's page would otherwise get a renderer process of its own,
        // started and torn down again for every test; one renderer per
        // worker's browser (which runs one test at a time) takes a third off
        // the suite's processor time.
        "--renderer-process-limit=1",
      ],
    },
    viewport: { width: 1530, height: 865 },
  },
});
