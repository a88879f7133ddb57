// Pointing at the page in the program as a user does: the centre of an
// element once it is on screen, and a real click there.

import type { CdpPage } from "./cdp";
import { waitFor } from "./desktop";

/** The selector of the element with this test id. */
export const testId = (id: string): string => `[data-testid="${id}"]`;

export interface Reach {
  /** Also wait until the element is shown (it has an offset parent) and not disabled. */
  enabled?: boolean;
  timeout?: number;
}

/** The centre of the first element that matches, once it is laid out (and, with `enabled`, shown and enabled). */
export function centreOf(page: CdpPage, selector: string, reach: Reach = {}): Promise<{ x: number; y: number }> {
  return waitFor(
    () =>
      page.evaluate(
        ([s, enabled]) => {
          const element = document.querySelector(s) as HTMLElement | null;
          if (!element) return undefined;
          if (enabled && (element.offsetParent === null || (element as HTMLButtonElement).disabled)) return undefined;
          const r = element.getBoundingClientRect();
          return enabled || r.width > 0 ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : undefined;
        },
        [selector, reach.enabled ?? false] as [string, boolean],
      ),
    { message: `the element ${selector}`, ...(reach.timeout === undefined ? {} : { timeout: reach.timeout }) },
  );
}

/** Clicks the centre of the first element that matches, once it is there. */
export async function click(page: CdpPage, selector: string, reach: Reach = {}): Promise<void> {
  const { x, y } = await centreOf(page, selector, reach);
  await page.mouse.click(x, y);
}
