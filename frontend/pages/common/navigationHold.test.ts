import { describe, expect, it } from "vitest";
import { holdNavigation, isNavigationHeld, whenNavigationFree } from "./navigationHold";

describe("holding page changes", () => {
  it("runs a change at once while nothing holds", () => {
    const ran: string[] = [];
    whenNavigationFree(() => ran.push("reload"));
    expect(ran).toEqual(["reload"]);
  });

  it("keeps changes while held and runs them in order once the last hold is released", () => {
    const ran: string[] = [];
    const first = holdNavigation();
    const second = holdNavigation();
    whenNavigationFree(() => ran.push("home"));
    whenNavigationFree(() => ran.push("reload"));
    first();
    first(); // a second release of the same hold changes nothing
    expect(isNavigationHeld()).toBe(true);
    expect(ran).toEqual([]);
    second();
    expect(isNavigationHeld()).toBe(false);
    expect(ran).toEqual(["home", "reload"]);
    whenNavigationFree(() => ran.push("later"));
    expect(ran).toEqual(["home", "reload", "later"]);
  });
});
