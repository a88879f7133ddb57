import { defineConfig } from "@playwright/test";

// Whole-app tests: the real executable under its own Xvfb, driven over the
// web view's loopback debugging port and the X server's own tools.
export default defineConfig({
  testDir: ".",
  testMatch: /.*\.spec\.ts$/,
  outputDir: "../../test-results/app",
  fullyParallel: true,
  workers: 2,
  timeout: 120_000,
  reporter: [["list"]],
});
