// @vitest-environment jsdom
import { act, useEffect, useState, type ComponentType } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PAGE_TABS, type PageTabKey } from "./pageTabs";
import { TabPanels } from "./TabPanels";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** Stand-in pages that count their creations and removals and keep a counter of their own. */
function stubPages() {
  const events: string[] = [];
  const pages = Object.fromEntries(
    PAGE_TABS.map(({ key }) => {
      const Page: ComponentType = () => {
        const [clicks, setClicks] = useState(0);
        useEffect(() => {
          events.push(`+${key}`);
          return () => void events.push(`-${key}`);
        }, []);
        return (
          <button data-page={key} onClick={() => setClicks((n) => n + 1)}>
            {clicks}
          </button>
        );
      };
      return [key, Page];
    }),
  ) as Record<PageTabKey, ComponentType>;
  return { pages, events };
}

let root: Root | undefined;
let container: HTMLDivElement;

async function show(selected: number, pages: Record<PageTabKey, ComponentType>) {
  if (!root) {
    container = document.createElement("div");
    document.body.append(container);
    root = createRoot(container);
  }
  await act(async () => root!.render(<TabPanels selected={selected} pages={pages} />));
}

const created = () => [...container.querySelectorAll("[data-page]")].map((e) => e.getAttribute("data-page"));
const page = (key: PageTabKey) => container.querySelector<HTMLButtonElement>(`[data-page="${key}"]`)!;
const shown = () =>
  [...container.querySelectorAll<HTMLElement>('[role="tabpanel"]')]
    .filter((panel) => getComputedStyle(panel).display !== "none")
    .map((panel) => panel.dataset.testid);

// Frames come when the test says so, not when the machine gets round to them.
let frames: (FrameRequestCallback | undefined)[] = [];
beforeEach(() => {
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
  vi.stubGlobal("cancelAnimationFrame", (id: number) => void (frames[id - 1] = undefined));
});

/** Draws the frames asked for so far and lets the timers they set pass. */
const afterFirstFrame = () =>
  act(async () => {
    const due = frames;
    frames = [];
    for (const callback of due) callback?.(performance.now());
    await new Promise((done) => setTimeout(done, 0));
  });

afterEach(async () => {
  await act(async () => root?.unmount());
  root = undefined;
  container.remove();
  vi.unstubAllGlobals();
});

describe("TabPanels", () => {
  it("draws the selected page first and creates the others right after, each once", async () => {
    const { pages, events } = stubPages();
    await show(2, pages);
    expect(created()).toEqual(["mouseconfig"]);
    await afterFirstFrame();
    expect(created()).toEqual(["mousekey", "mousedpi", "mouseconfig", "mousesetting"]);
    expect(shown()).toEqual(["panel-mouseconfig"]);

    for (const selected of [0, 3, 1, 2]) await show(selected, pages);
    expect(shown()).toEqual(["panel-mouseconfig"]);
    expect(events.sort()).toEqual(["+mouseconfig", "+mousedpi", "+mousekey", "+mousesetting"]);
  });

  it("keeps a page shown before the others were created, with its state", async () => {
    const { pages, events } = stubPages();
    await show(0, pages);
    await act(async () => page("mousekey").click());
    await show(3, pages);
    expect(created()).toEqual(["mousekey", "mousesetting"]);
    expect(shown()).toEqual(["panel-mousesetting"]);
    await afterFirstFrame();
    await show(0, pages);
    expect(page("mousekey").textContent).toBe("1");
    expect(events.filter((e) => e.startsWith("-"))).toEqual([]);
  });

  it("creates nothing more once removed before its first frame", async () => {
    const { pages, events } = stubPages();
    await show(1, pages);
    await act(async () => root!.unmount());
    root = undefined;
    await afterFirstFrame();
    expect(events).toEqual(["+mousedpi", "-mousedpi"]);
  });
});
