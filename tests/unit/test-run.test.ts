// The test run's own pieces (scripts/test-lib.sh): the lines of a failed
// suite's log that the summary shows, and the end of processes a run left.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";

const root = path.resolve(__dirname, "../..");
const lib = path.join(root, "scripts/test-lib.sh");
const temps: string[] = [];
afterEach(() => {
  for (const t of temps.splice(0)) fs.rmSync(t, { recursive: true, force: true });
});

function bash(script: string, args: string[] = [], env: NodeJS.ProcessEnv = process.env) {
  const r = spawnSync("bash", ["-c", `. "${lib}" && ${script}`, "-", ...args], { encoding: "utf8", env });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

function failuresIn(log: string): string[] {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zkv-run-"));
  temps.push(dir);
  const file = path.join(dir, "suite.log");
  fs.writeFileSync(file, log);
  const r = bash(`failures_in "$1"`, [file]);
  expect(r.status, r.stderr).toBe(0);
  return r.stdout.split("\n").filter(Boolean);
}

// Logs of suites that failed, as the runners wrote them (colours included),
// cut to a few stack frames.
const recorded = (name: string) => fs.readFileSync(path.join(__dirname, "suite-logs", name), "utf8");

describe("what failed in a suite", () => {
  it.each([
    {
      name: "Vitest, a file that does not compile and a failed test, each with its error",
      log: recorded("vitest-failed-tests.txt"),
      lines: [
        " FAIL  frontend/device/protocol.test.ts [ frontend/device/protocol.test.ts ]",
        "      Error: Transform failed with 1 error:",
        '      /repo/frontend/device/protocol.test.ts:2:26: ERROR: Unexpected ";"',
        " FAIL  frontend/device/channel.test.ts > channel > answers",
        "      AssertionError: expected 1 to be 2 // Object.is equality",
      ],
    },
    {
      name: "Vitest at start-up, a configuration that does not load",
      log: recorded("vitest-config-not-loaded.txt"),
      lines: [
        "failed to load config from /repo/vitest.config.ts",
        "  Startup Error: Error: Build failed with 1 error:",
        '      vitest.config.ts:2:24: ERROR: Could not resolve "./nowhere"',
      ],
    },
    {
      name: "Vitest at start-up, a global set-up that throws (not the no-test-files line it causes)",
      log: recorded("vitest-global-setup-throws.txt"),
      lines: ["  Unhandled Error: Error: the tables could not be made"],
    },
    {
      name: "Vitest at start-up, a test environment that is not installed",
      log: recorded("vitest-environment-missing.txt"),
      lines: [
        "MISSING DEPENDENCY  Cannot find dependency 'vitest-environment-nosuchenv'",
        "  Unhandled Error: Error: [vitest-pool]: Failed to start forks worker for test files /repo/tests/unit/usb-ids.test.ts.",
        "      Caused by: Error: Failed to load url /repo/nosuchenv (resolved id: /repo/nosuchenv). Does the file exist?",
      ],
    },
    {
      name: "Vitest stopped before its list of failures: the tree's failed tests with their file",
      log: [" RUN  v4.1.12 /repo", "", " ❯ frontend/device/channel.test.ts (28 tests | 1 failed) 742ms",
        "     ✓ opens 3ms", "     × answers 20ms", "Terminated"].join("\n"),
      lines: [" × frontend/device/channel.test.ts > answers 20ms"],
    },
    {
      name: "Vitest with no test file found",
      log: [" RUN  v4.1.12 /repo", "", "No test files found, exiting with code 1", "", "include: frontend/**/*.test.{ts,tsx}"].join("\n"),
      lines: ["No test files found, exiting with code 1"],
    },
    {
      name: "Playwright, numbered failures with their first error",
      log: recorded("playwright-failed-test.txt"),
      lines: ["  1) tests/browser/shell.spec.ts:2:38 › device list › lists the mouse", "      Error: the card count"],
    },
    {
      name: "Playwright at start-up, a global set-up that throws",
      log: recorded("playwright-global-setup-throws.txt"),
      lines: ["Error: the simulated mouse bundle could not be built"],
    },
    {
      name: "Playwright at start-up, a test file that does not load",
      log: recorded("playwright-spec-does-not-load.txt"),
      lines: ["Error: Cannot find module '/repo/tests/browser/nowhere' imported from /repo/tests/browser/sim-mouse.spec.ts"],
    },
    {
      name: "CTest, its list of failed tests",
      log: ["99% tests passed, 1 tests failed out of 120", "", "The following tests FAILED:", "\t 17 - HidPipe.SendsInOrder (Failed)", "Errors while running CTest"].join("\n"),
      lines: ["\t 17 - HidPipe.SendsInOrder (Failed)"],
    },
    {
      name: "the compiler, by the error's place and not by any line that says error",
      log: ["[3/80] Building CXX object src/x.o", "-- error: handling is tested below", "/repo/src/shell/hid_pipe.cpp:41:7: error: 'x' was not declared in this scope",
        "ninja: build stopped: subcommand failed."].join("\n"),
      lines: ["/repo/src/shell/hid_pipe.cpp:41:7: error: 'x' was not declared in this scope"],
    },
    {
      name: "the frontend's build, its error and the error's place (not the stack below)",
      log: ["vite v7.2.2 building client environment for production...", "✓ 0 modules transformed.", "✗ Build failed in 145ms",
        "error during build:", "[vite:build-html] Transform failed with 1 error:", '/repo/frontend/main.tsx:5:22: ERROR: Unexpected ";"',
        "file: /repo/frontend/main.tsx:5:22 (/repo/frontend/index.html)", "", "    at failureErrorWithLog (/repo/node_modules/esbuild/lib/main.js:1467:15)",
        "make: *** [Makefile:44: build/web/index.html] Error 1"].join("\n"),
      lines: ["error during build:", "      [vite:build-html] Transform failed with 1 error:", '      /repo/frontend/main.tsx:5:22: ERROR: Unexpected ";"'],
    },
    {
      name: "a log in none of these forms: its last lines",
      log: ["one", "", "two", "three", "four", "five", "Segmentation fault (core dumped)", ""].join("\n"),
      lines: ["  (end of its log) two", "  (end of its log) three", "  (end of its log) four", "  (end of its log) five",
        "  (end of its log) Segmentation fault (core dumped)"],
    },
  ])("$name", ({ log, lines }) => {
    expect(failuresIn(log)).toEqual(lines);
  });
});

describe("processes a run left", { timeout: 60_000 }, () => {
  const mark = `ZKV_TEST_RUN_CHECK_${process.pid}`;

  it("are listed and ended, daemons that left the process group included; none left is a pass", async () => {
    // A process that forked away into a session of its own, as a daemon does.
    const value = `left-${Date.now()}`;
    const daemon = spawn("setsid", ["sleep", "300"], { env: { ...process.env, [mark]: value }, stdio: "ignore" });
    daemon.unref();
    const gone = new Promise((resolve) => daemon.once("exit", resolve));
    await new Promise((r) => setTimeout(r, 200));

    const listed = bash(`processes_marked "$1" "$2"`, [mark, value]);
    expect(listed.stdout.trim().split("\n")).toEqual([String(daemon.pid)]);

    const ended = bash(`end_left_processes "$1" "$2" 1`, [mark, value]);
    expect(ended.status).toBe(1);
    expect(ended.stdout).toMatch(new RegExp(`^\\s*${daemon.pid}\\s.*sleep 300$`, "m"));
    await gone;
    expect(bash(`processes_marked "$1" "$2"`, [mark, value]).stdout).toBe("");

    const none = bash(`end_left_processes "$1" "$2" 1`, [mark, value]);
    expect(none).toMatchObject({ status: 0, stdout: "" });
  });

  it("leave out the search's own commands, which inherit the mark", () => {
    const value = `self-${Date.now()}`;
    const r = bash(`export "$1=$2"; processes_marked "$1" "$2"; end_left_processes "$1" "$2" 1`, [mark, value]);
    expect(r).toMatchObject({ status: 0, stdout: "" });
  });
});

describe("the run's budget of processors", () => {
  /** The budgets for each of these processor counts, from one shell. */
  function budgets(counts: string[]) {
    const names = ["libraries", "build", "rest", "unit", "browser", "app", "ctest"];
    const r = bash(`for c; do run_budget "$c"; echo ${names.map((n) => `$budget_${n}`).join(" ")}; done`, counts);
    expect(r.status, r.stderr).toBe(0);
    return r.stdout.trim().split("\n").map((line) => Object.fromEntries(line.split(" ").map((n, i) => [names[i], Number(n)])));
  }

  it("gives the build and the whole-app tests half the processors each at most, the other suites together no more than there are, every phase at least one", () => {
    const counts = Array.from({ length: 32 }, (_, i) => i + 1);
    budgets(counts.map(String)).forEach((b, i) => {
      const cpus = counts[i];
      for (const [phase, n] of Object.entries(b)) expect(n, `${phase} of ${cpus}`).toBeGreaterThanOrEqual(1);
      // The libraries, beside nothing but the frontend's build.
      expect(b.libraries, `${cpus} processors`).toBe(cpus);
      // The program's build, then the whole-app tests: the chain at the normal priority.
      expect(b.build, `${cpus} processors`).toBeLessThanOrEqual(Math.max(cpus / 2, 1));
      expect(b.app, `${cpus} processors`).toBeLessThanOrEqual(Math.max(cpus / 2, 1));
      expect(b.build, `${cpus} processors`).toBeGreaterThanOrEqual(Math.floor(cpus / 2));
      // The suites at the low priority: the browser tests, the unit tests (a
      // worker mostly waits: half a processor) and the tests' build.
      expect(b.browser + b.unit / 2 + b.rest, `${cpus} processors`).toBeLessThanOrEqual(Math.max(cpus, 3));
      expect(b.browser + b.unit / 2 + b.rest, `${cpus} processors`).toBeGreaterThanOrEqual(cpus / 2);
    });
  });

  it("counts a processor count that is not one as one", () => {
    const [one, ...others] = budgets(["1", "", "0", "eight", "-4"]);
    expect(others).toEqual(others.map(() => one));
  });
});
