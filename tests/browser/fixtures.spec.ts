// The page fixture: tests share a browser context per worker, and yet each
// starts as on a new one. The two tests run in order on one worker, so the
// second gets the context the first used.
import { test, expect } from "./support/fixtures";

test.describe.configure({ mode: "serial" });

const LEFT_BEHIND = "left behind by the test before";

test("a test leaves storage, a cookie, an init script and an exposed function behind", async ({ page }) => {
  await page.addInitScript(() => ((window as unknown as { initScriptRan?: boolean }).initScriptRan = true));
  await page.exposeFunction("__leftBehind", () => LEFT_BEHIND);
  await page.goto("/404.html");
  await page.evaluate((text) => {
    localStorage.setItem("left", text);
    sessionStorage.setItem("left", text);
    document.cookie = "left=1; max-age=3600";
  }, LEFT_BEHIND);
  expect(await page.evaluate(() => localStorage.getItem("left"))).toBe(LEFT_BEHIND);
});

test("the next test on the worker finds none of it", async ({ page }) => {
  // The name is free again: exposing it twice on one page would throw.
  await page.exposeFunction("__leftBehind", () => "mine");
  await page.goto("/404.html");
  expect(
    await page.evaluate(() => ({
      left: localStorage.getItem("left"),
      session: sessionStorage.getItem("left"),
      cookie: document.cookie,
      initScriptRan: (window as unknown as { initScriptRan?: boolean }).initScriptRan ?? false,
    })),
  ).toEqual({ left: null, session: null, cookie: "", initScriptRan: false });
  expect(await page.evaluate(() => (window as unknown as { __leftBehind: () => Promise<string> }).__leftBehind())).toBe("mine");
});
