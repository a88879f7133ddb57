import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import { packagedFirmware } from "./frontend/vite-plugins/packagedFirmware";

// The frontend's packages as test files import them. Each is bundled once per
// run into one module (the dependency optimizer, cached in node_modules/.vite)
// that every worker then loads, instead of every worker reading the hundreds of
// files a package is made of (lodash-es alone is some 600) for every test file.
// React and the packages built on it are bundled together, so there is one
// React for all of them.
const BUNDLED = [
  "lodash-es",
  "react",
  "react/jsx-runtime",
  "react/jsx-dev-runtime",
  "react-dom",
  "react-dom/client",
  "react-dom/server",
  "@chakra-ui/react",
  "@emotion/react",
  "i18next",
  "react-i18next",
  "file-saver",
];

export default defineConfig({
  plugins: [packagedFirmware({ publicDir: fileURLToPath(new URL("frontend/public", import.meta.url)) })],
  test: {
    include: ["frontend/**/*.test.{ts,tsx}", "tests/sim/**/*.test.ts", "tests/unit/**/*.test.ts"],
    // Files that draw (React, the DOM) say `@vitest-environment jsdom` themselves;
    // the others, most of them, run on Node's own globals.
    environment: "node",
    // Each test file runs in a worker thread of its own rather than a child
    // process: the files need nothing of a process of their own (none changes
    // its directory or ends its process), and a thread costs the run a fifth
    // less processor time than a process started for every file.
    pool: "threads",
    passWithNoTests: true,
    // The tables made from config/ at build time, made before any test file loads.
    globalSetup: ["tools/gen-usb-ids.mjs"],
    // The node environment's files and the jsdom environment's files each load
    // the packages from their own bundle.
    deps: {
      optimizer: {
        ssr: { enabled: true, include: BUNDLED },
        client: { enabled: true, include: BUNDLED },
      },
    },
    // The machine reports more processors than it runs at once and is shared,
    // and the unit tests run beside the other suites: more workers only fight
    // over the processors, and a worker that misses the runner's start limit
    // loses its whole test file. The test run (scripts/test.sh) sets its own
    // number from its budget of processors.
    maxWorkers: 2,
    // A limit for hung tests only: the machine is shared, and a test that
    // starts a generator process can take seconds under load.
    testTimeout: 60_000,
  },
});
