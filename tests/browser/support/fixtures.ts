// Shared fixtures of the browser tests: the built frontend served on a free
// port per worker (so `page.goto("/")` works), each test's page, and the fake
// host on demand.
import { test as base, expect, type Browser, type BrowserContext, type BrowserContextOptions, type Page } from "@playwright/test";
import { fileURLToPath } from "node:url";
import { FakeHost, type FakeHostOptions } from "./fakeHost";
import { fixturePagesDir } from "./fixturePages";
import { startStaticServer, type StaticServer } from "./server";

export const buildDir = process.env.ZKV_WEB_DIR ?? fileURLToPath(new URL("../../../build/web/", import.meta.url));
export const artifactsDir = fileURLToPath(new URL("../../artifacts/", import.meta.url));

interface Fixtures {
  /** Installs the recorded fake host before the page loads. */
  fakeHost: (options?: FakeHostOptions) => Promise<FakeHost>;
  /** What the page's origin serves: the built frontend, or the tests' own pages (tests/browser/fixtures). */
  served: "frontend" | "fixturePages";
}

/** A browser context that outlives the tests of a worker, and its keeper page. */
interface SharedContext {
  context: BrowserContext;
  keeper: Page;
}

interface WorkerFixtures {
  server: StaticServer;
  /** The server of the tests' own pages, started the first time a test of the worker serves them. */
  fixturePagesServer: () => Promise<StaticServer>;
  sharedContexts: Map<string, Promise<SharedContext>>;
}

/** The keeper's address: answered by the keeper's own route, never by the server. */
const KEEPER_PATH = "/__keeper";

async function openSharedContext(browser: Browser, options: BrowserContextOptions): Promise<SharedContext> {
  const context = await browser.newContext(options);
  const keeper = await context.newPage();
  const address = new URL(KEEPER_PATH, options.baseURL).href;
  await keeper.route(address, (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><title>keeper</title>" }));
  await keeper.goto(address);
  return { context, keeper };
}

/**
 * Each test's page is a new page of a browser context that the worker keeps
 * for every test with the same context options, held warm by a blank keeper
 * page of the served origin. The browser runs every page in one renderer
 * process (playwright.config.ts), and the keeper keeps that process running
 * between tests: a renderer started anew for every test costs seconds of
 * processor time each time on these machines. Whatever a test sets up on its
 * page (init scripts, exposed functions, routes, listeners) ends with the
 * page, and every test starts with the origin's storage and cookies empty. A
 * page without JavaScript gets a context of its own: the keeper could not
 * empty its storage.
 */
export const test = base.extend<Fixtures, WorkerFixtures>({
  server: [
    async ({}, use) => {
      const server = await startStaticServer(buildDir);
      await use(server);
      await server.close();
    },
    { scope: "worker" },
  ],
  // Every spec file shares these fixtures, so that a worker runs the tests of
  // any file: tests of different fixtures would need workers (and browsers) of
  // their own, started again whenever the next test is of the other kind.
  fixturePagesServer: [
    async ({}, use) => {
      let started: Promise<StaticServer> | undefined;
      await use(() => (started ??= fixturePagesDir().then((dir) => startStaticServer(dir))));
      if (started) await (await started).close();
    },
    { scope: "worker" },
  ],
  sharedContexts: [
    async ({}, use) => {
      const contexts = new Map<string, Promise<SharedContext>>();
      await use(contexts);
      for (const shared of contexts.values()) await (await shared).context.close();
    },
    { scope: "worker" },
  ],
  served: ["frontend", { option: true }],
  baseURL: async ({ server, served, fixturePagesServer }, use) =>
    use(served === "frontend" ? server.url : (await fixturePagesServer()).url),
  page: async (
    { browser, sharedContexts, contextOptions, baseURL, locale, userAgent, viewport, javaScriptEnabled, actionTimeout, navigationTimeout },
    use,
  ) => {
    const options: BrowserContextOptions = { ...contextOptions, baseURL, locale, userAgent, viewport, javaScriptEnabled };
    if (javaScriptEnabled === false) {
      const context = await browser.newContext(options);
      context.setDefaultTimeout(actionTimeout || 0);
      context.setDefaultNavigationTimeout(navigationTimeout || 0);
      await use(await context.newPage());
      await context.close();
      return;
    }
    const key = JSON.stringify(options);
    let shared = sharedContexts.get(key);
    if (!shared) {
      shared = openSharedContext(browser, options);
      sharedContexts.set(key, shared);
    }
    const { context, keeper } = await shared;
    // Session storage belongs to a page, and the test's page is new.
    await keeper.evaluate(() => localStorage.clear());
    await context.clearCookies();
    const page = await context.newPage();
    page.setDefaultTimeout(actionTimeout || 0);
    page.setDefaultNavigationTimeout(navigationTimeout || 0);
    await use(page);
    // The test's page and whatever it opened (a popup, a second page).
    for (const other of context.pages()) if (other !== keeper) await other.close();
  },
  fakeHost: async ({ page }, use) => use((options) => FakeHost.install(page, options)),
});

export { expect };
