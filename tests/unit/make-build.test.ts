// The Makefile's build steps: a step runs again only when something it is made
// from changed since it last ran, and `make run` looks for a display before it
// builds anything. The Makefile runs in a small tree of stand-in files, with
// stand-in commands first on PATH (node, npx, cmake) that log what they were
// asked and write what the real ones would; the set-up is a stand-in too.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";

const root = path.resolve(__dirname, "../..");
const temps: string[] = [];
afterEach(() => {
  for (const t of temps.splice(0)) fs.rmSync(t, { recursive: true, force: true });
});

function write(file: string, text: string, mode = 0o644) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text, { mode });
}

function tree() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zkv-make-"));
  temps.push(dir);
  const log = path.join(dir, "calls.log");
  const bin = path.join(dir, "bin");
  const src = path.join(dir, "tree");
  fs.copyFileSync(path.join(root, "Makefile"), path.join(src + ".Makefile"));
  for (const f of ["frontend/main.tsx", "frontend/locales/en_US.json", "tests/sim/index.ts", "config/usb-ids.json",
    "tools/gen-usb-ids.mjs", "tools/lib/cpp-emit.mjs", "package.json", "package-lock.json", "tsconfig.json", "vitest.config.ts"]) {
    write(path.join(src, f), `${f}\n`);
  }
  fs.renameSync(src + ".Makefile", path.join(src, "Makefile"));
  write(path.join(src, "scripts/setup.sh"), "exit 0\n");
  fs.copyFileSync(path.join(root, "scripts/run.sh"), path.join(src, "scripts/run.sh"));
  const stand = (name: string, body: string) => write(path.join(bin, name), `#!/bin/sh\necho "${name} $*" >> "${log}"\n${body}\n`, 0o755);
  stand("node", "");
  stand("npx", `case "$1" in vite) mkdir -p build/web && echo "page \${ZKV_FIRMWARE_IMAGE:-placeholder}" > build/web/index.html ;; esac`);
  // cmake -S . -B BUILD ... writes BUILD/build.ninja; cmake --build BUILD builds BUILD/src/zk-vorsel.
  stand("cmake", [
    `if [ "$1" = -S ]; then mkdir -p "$4" && echo rules > "$4/build.ninja"; fi`,
    `if [ "$1" = --build ]; then mkdir -p "$2/src" && printf '#!/bin/sh\\necho started >> "${log}"\\n' > "$2/src/zk-vorsel" && chmod +x "$2/src/zk-vorsel"; fi`,
  ].join("\n"));
  const make = (args: string[], env: NodeJS.ProcessEnv = {}) => {
    fs.rmSync(log, { force: true });
    const r = spawnSync("make", ["-s", "--no-print-directory", ...args], {
      cwd: src,
      encoding: "utf8",
      env: { ...process.env, PATH: `${bin}:/usr/bin:/bin`, DISPLAY: "", WAYLAND_DISPLAY: "", ...env },
    });
    const calls = fs.existsSync(log) ? fs.readFileSync(log, "utf8").trim().split("\n") : [];
    return { status: r.status, stderr: r.stderr, calls: calls.map((c) => c.replace(/ -DNODE_EXECUTABLE=\S*/, "")) };
  };
  /** Makes a file newer than anything built so far, and older than what the next make writes. */
  const touch = (file: string) => {
    const age = (dir: string, when: Date) => {
      for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
        const p = path.join(dir, entry.name);
        if (entry.isDirectory()) age(p, when);
        else fs.utimesSync(p, when, when);
      }
    };
    age(src, new Date(Date.now() - 100_000));
    const when = new Date(Date.now() - 50_000);
    fs.utimesSync(path.join(src, file), when, when);
  };
  const page = () => fs.readFileSync(path.join(src, "build/web/index.html"), "utf8").trim();
  return { src, make, touch, page };
}

const GEN = "node tools/gen-usb-ids.mjs";
const VITE = "npx vite build --config frontend/vite.config.ts";
const TSC = "npx tsc -p tsconfig.json --noEmit";
const CONFIGURE = "cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo";
const BUILD = "cmake --build build -j 4";

describe("make build", () => {
  it("builds everything the first time, then only what a change reaches", () => {
    const t = tree();
    expect(t.make(["build", "JOBS=4"]).calls).toEqual([GEN, VITE, CONFIGURE, BUILD, TSC]);

    // Nothing changed: the build tool is asked, and finds nothing to do itself.
    const cases: Array<[string, () => void, string[]]> = [
      ["nothing changed", () => {}, [BUILD]],
      ["a test changed: the type check only", () => t.touch("tests/sim/index.ts"), [BUILD, TSC]],
      ["a page changed: the frontend and the type check", () => t.touch("frontend/main.tsx"), [GEN, VITE, BUILD, TSC]],
      ["a language pack changed", () => t.touch("frontend/locales/en_US.json"), [GEN, VITE, BUILD, TSC]],
      ["the lock file changed", () => t.touch("package-lock.json"), [GEN, VITE, BUILD, TSC]],
      // (The tables it writes into frontend/ then count as a page that changed.)
      ["the USB identities changed", () => t.touch("config/usb-ids.json"), [GEN, VITE, BUILD]],
      ["the test configuration changed", () => t.touch("vitest.config.ts"), [BUILD, TSC]],
    ];
    for (const [name, change, calls] of cases) {
      change();
      const r = t.make(["build", "JOBS=4"]);
      expect(r.status, r.stderr).toBe(0);
      expect(r.calls, name).toEqual(calls);
    }
  });

  it("configures the build tree again only for another build type, and rebuilds the frontend for another firmware image", () => {
    const t = tree();
    t.make(["build", "JOBS=4"]);
    expect(t.make(["build", "JOBS=4", "BUILDTYPE=Debug"]).calls).toEqual([CONFIGURE.replace("RelWithDebInfo", "Debug"), BUILD]);
    expect(t.make(["build", "JOBS=4", "BUILDTYPE=Debug"]).calls).toEqual([BUILD]);
    write(path.join(t.src, "image.bin"), "image\n");
    expect(t.make(["build", "JOBS=4", "BUILDTYPE=Debug", "FIRMWARE_IMAGE=image.bin"]).calls).toEqual([GEN, VITE, BUILD]);
    expect(t.page()).toBe("page image.bin");
    expect(t.make(["build", "JOBS=4", "BUILDTYPE=Debug", "FIRMWARE_IMAGE=image.bin"]).calls).toEqual([BUILD]);
    t.touch("image.bin");
    expect(t.make(["build", "JOBS=4", "BUILDTYPE=Debug", "FIRMWARE_IMAGE=image.bin"]).calls).toEqual([GEN, VITE, BUILD]);
    expect(t.make(["build", "JOBS=4", "BUILDTYPE=Debug"]).calls).toEqual([GEN, VITE, BUILD]);
    expect(t.page()).toBe("page placeholder");
  });
});

describe("make run", () => {
  it("without a display says so before it builds anything", () => {
    const t = tree();
    const r = t.make(["run", "JOBS=4"]);
    expect(r.status).not.toBe(0);
    expect(r.stderr).toContain("no graphical session found");
    expect(r.calls).toEqual([]);
  });

  it.each([["DISPLAY", ":5"], ["WAYLAND_DISPLAY", "wayland-0"]])("with %s set builds what changed, then starts the program", (name, value) => {
    const t = tree();
    expect(t.make(["run", "JOBS=4"], { [name]: value }).calls).toEqual([GEN, VITE, CONFIGURE, BUILD, TSC, "started"]);
    expect(t.make(["run", "JOBS=4"], { [name]: value }).calls).toEqual([BUILD, "started"]);
  });
});
