// Reaching the device page in the program: the cable granted through the
// host's chooser (answered by the simulator) on a page with no device logic of
// its own, then the start page, which connects to it as the device list does.
// The wire facts come from the project's own tables.

import { CONFIG_USAGE, CONFIG_USAGE_PAGE } from "../../../frontend/device/filters";
import type { HidFilter } from "../../../frontend/device/webhid";
import { DEFAULT_DEVICE_ID } from "../../../frontend/model/models";
import { macroStorageKey, profileStorageKey } from "../../../frontend/model/storageKeys";
import { USB_IDENTITIES } from "../../../frontend/model/usbIds.generated";
import type { SimSocketServer } from "../../sim/socket";
import type { RunningApp } from "./app";

/** A page of the program with no device logic: only the test talks to the mouse there. */
export const QUIET_PAGE = "app://localhost/404.html";
/** The start page as the device list opens it for the mouse. */
export const START_PAGE = "app://localhost/index.html?productName=ZK%20VORSEL";

/** The cable's configuration collection. */
export const CABLE_FILTERS: HidFilter[] = USB_IDENTITIES.filter((d) => d.connection === "cable" && d.deviceFilter).map((d) => ({
  usagePage: CONFIG_USAGE_PAGE,
  usage: CONFIG_USAGE,
  vendorId: d.vendorId,
  productId: d.productId,
}));

/** Where the page keeps the simulated mouse's profiles and macros. */
export const PROFILES_KEY = profileStorageKey(DEFAULT_DEVICE_ID);
export const MACROS_KEY = macroStorageKey(DEFAULT_DEVICE_ID);

/**
 * Grants the devices `filters` match (the first the chooser lists) from the
 * quiet page, then opens the start page. `beforeStart` runs on the quiet page
 * first (e.g. to put lists or the language into local storage). The chooser
 * cancels again afterwards.
 */
export async function grantAndOpenStartPage(
  app: RunningApp,
  socket: SimSocketServer,
  options: { filters?: HidFilter[]; beforeStart?: () => Promise<unknown> } = {},
): Promise<void> {
  const page = app.mainPage;
  await page.goto(QUIET_PAGE);
  await options.beforeStart?.();
  socket.chooser = "first";
  await page.evaluate((filters) => (navigator as any).hid.requestDevice({ filters }).then(() => undefined), options.filters ?? CABLE_FILTERS);
  socket.chooser = "cancel";
  await page.goto(START_PAGE);
}

/** Waits until the connect flow has read the mouse's settings record into the onboard profile. */
export const connectFlowRead = (app: RunningApp): Promise<boolean> =>
  app.mainPage.evaluate((key) => (localStorage.getItem(key) ?? "").includes("move_light_flag"), PROFILES_KEY);
