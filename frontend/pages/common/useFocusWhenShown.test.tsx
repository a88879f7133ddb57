// @vitest-environment jsdom
import { act, useRef } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SHOWN_WATCH_FRAMES, useFocusWhenShown } from "./useFocusWhenShown";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Menu({ open }: { open: boolean }) {
  const list = useRef<HTMLDivElement>(null);
  useFocusWhenShown(list, open);
  return (
    <>
      <button type="button">trigger</button>
      <div ref={list} tabIndex={-1} data-testid="list" style={{ visibility: "hidden" }}>
        <button type="button">item</button>
      </div>
    </>
  );
}

let root: Root;
let container: HTMLDivElement;
const list = () => container.querySelector<HTMLDivElement>('[data-testid="list"]')!;
const render = (open: boolean) => act(async () => root.render(<Menu open={open} />));
const frames = (n: number) => act(async () => vi.advanceTimersByTimeAsync(n * 16));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "setTimeout", "clearTimeout"] });
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
});

afterEach(async () => {
  await act(async () => root.unmount());
  container.remove();
  vi.useRealTimers();
});

describe("a menu list that takes the focus once it is drawn", () => {
  it("waits while the list is hidden, and takes the focus in the first frame it is drawn", async () => {
    await render(true);
    await frames(5);
    expect(document.activeElement).toBe(document.body);
    list().style.visibility = "visible";
    await frames(1);
    expect(document.activeElement).toBe(list());
  });

  it.each([
    ["the focus is in the list already", (l: HTMLElement) => l.querySelector("button")!.focus(), () => list().querySelector("button")],
    ["the menu closed before the list was drawn", async () => render(false), () => document.body],
  ])("leaves the focus where it is when %s", async (_name, meanwhile, focused) => {
    await render(true);
    list().style.visibility = "visible";
    await meanwhile(list());
    await frames(2);
    expect(document.activeElement).toBe(focused());
  });

  it("gives up on a list that stays hidden", async () => {
    await render(true);
    await frames(SHOWN_WATCH_FRAMES + 10);
    list().style.visibility = "visible";
    await frames(5);
    expect(document.activeElement).toBe(document.body);
  });
});
