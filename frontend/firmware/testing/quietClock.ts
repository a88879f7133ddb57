// What the updater's tests share: the packaged image, a fake clock with the
// updater's console lines silenced, and a way to run a promise to its end on it.
import { readFileSync } from "node:fs";
import { afterEach, beforeEach, vi } from "vitest";
import { FIRMWARE_IMAGE_PATH } from "../packagedImage";

export const IMAGE = new Uint8Array(readFileSync(new URL(`../../public/${FIRMWARE_IMAGE_PATH}`, import.meta.url)));

/** Fake timers and a quiet console for every test of the calling file. */
export function useQuietFakeClock(): void {
  // Whole updates of thousands of exchanges run here, on a machine shared with other test runs.
  vi.setConfig({ testTimeout: 120_000 });
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "log").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
  });
}

/** Runs the promise to its end, letting simulated time pass in steps of `stepMs`. */
export async function settle<T>(promise: Promise<T>, stepMs = 100): Promise<T> {
  let done = false;
  promise.finally(() => (done = true)).catch(() => {});
  while (!done) await vi.advanceTimersByTimeAsync(stepMs);
  return promise;
}
