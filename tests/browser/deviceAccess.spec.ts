// A mouse that is there but may not be opened (on Linux: its udev rule is
// missing): the user is told so and how to allow it, not that it did not answer.
import { installSimulatedMouse } from "../sim/playwright";
import { expect, listScansEnded, PAGE_TEST_TIMEOUT_MS } from "./devicePages";
import { test } from "./support/fixtures";

test.use({ locale: "en-US" });
test.describe.configure({ timeout: PAGE_TEST_TIMEOUT_MS });

const REFUSED =
  "The mouse could not be opened: this user may not use it yet. Install the udev rule 70-zk-vorsel.rules as the README says, then unplug the mouse and plug it in again";

test("clicking the card of a mouse that may not be opened: that notice, and the list stays", async ({ page }) => {
  const sim = await installSimulatedMouse(page, { plugged: ["cable"], granted: ["cable"], host: "desktop" });
  await page.goto("/");
  // The first page's two scans over before the log is cleared: a write of its second scan
  // would otherwise land in the log on the device it had opened.
  await listScansEnded(sim, 1);
  // Armed before the list's first open: the fault survives the reload.
  await sim.fault({ kind: "denyOpen", times: "always" });
  await sim.clearLog();
  await page.reload();
  // The card of the cable shows whether or not the mouse answers.
  await expect(page.getByTestId("device-card")).toHaveCount(1);
  await page.getByTestId("device-card").click();
  await expect(page.getByText(REFUSED)).toBeVisible();
  await expect(page.getByTestId("device-count")).toHaveText("Found 1 devices");
  await expect(page.getByTestId("device-view")).toBeHidden();
  expect(await page.evaluate(() => location.search)).toBe("");
  await expect(page.getByText("The mouse did not answer every request; some values may not be up to date")).toHaveCount(0);
  await expect(page.getByText("Could not connect to the mouse, please try again")).toHaveCount(0);
  // Nothing reached the mouse: every write the list tried was refused on the unopened device.
  const outputs = await sim.outputs();
  expect(outputs.filter((entry) => entry.note !== "rejected: device not open")).toEqual([]);
});
