// Shared fixtures of the browser tests: the built frontend served on a free
// port per worker (so `page.goto("/")` works), and the fake host on demand.
import { test as base, expect } from "@playwright/test";
import { fileURLToPath } from "node:url";
import { FakeHost, type FakeHostOptions } from "./fakeHost";
import { startStaticServer, type StaticServer } from "./server";

export const repoRoot = fileURLToPath(new URL("../../../", import.meta.url));
export const buildDir = process.env.ZKV_WEB_DIR ?? fileURLToPath(new URL("../../../build/web/", import.meta.url));
export const artifactsDir = fileURLToPath(new URL("../../artifacts/", import.meta.url));

interface Fixtures {
  /** Installs the recorded fake host before the page loads. */
  fakeHost: (options?: FakeHostOptions) => Promise<FakeHost>;
}

export const test = base.extend<Fixtures, { server: StaticServer }>({
  server: [
    async ({}, use) => {
      const server = await startStaticServer(buildDir);
      await use(server);
      await server.close();
    },
    { scope: "worker" },
  ],
  baseURL: async ({ server }, use) => use(server.url),
  fakeHost: async ({ page }, use) => use((options) => FakeHost.install(page, options)),
});

export { expect };
