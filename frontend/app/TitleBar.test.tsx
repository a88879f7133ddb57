// @vitest-environment jsdom
import { ChakraProvider } from "@chakra-ui/react";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TITLE_BAR_TOOLTIP_DELAY_MS, TitleBarTooltip } from "./TitleBar";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let button: HTMLButtonElement;

beforeEach(async () => {
  vi.useFakeTimers();
  const container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
  await act(async () =>
    root.render(
      <ChakraProvider>
        <TitleBarTooltip label="Minimize">
          <button type="button">_</button>
        </TitleBarTooltip>
      </ChakraProvider>,
    ),
  );
  button = container.querySelector("button")!;
});

afterEach(async () => {
  await act(async () => root.unmount());
  document.body.innerHTML = "";
  vi.useRealTimers();
});

// Open: the button is described by its tooltip, which is drawn. (A closed one
// may still be fading out.)
const tooltipShown = () =>
  button.hasAttribute("aria-describedby") &&
  [...document.querySelectorAll('[role="tooltip"]')].some((t) => t.textContent === "Minimize");

// React takes a pointer's arrival and departure from the over and out events.
const steps = {
  enter: () => button.dispatchEvent(new MouseEvent("pointerover", { bubbles: true, relatedTarget: document.body })),
  leave: () => button.dispatchEvent(new MouseEvent("pointerout", { bubbles: true, relatedTarget: document.body })),
  press: () => button.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true })),
  // The window sent away (minimised) and brought back.
  away: () => window.dispatchEvent(new Event("blur")),
  back: () => window.dispatchEvent(new Event("focus")),
};
type Step = keyof typeof steps | number;

async function run(script: Step[]): Promise<void> {
  for (const step of script) {
    await act(async () => {
      if (typeof step === "number") await vi.advanceTimersByTimeAsync(step);
      else steps[step]();
    });
  }
}

describe("a title-bar button's tooltip", () => {
  const rest = TITLE_BAR_TOOLTIP_DELAY_MS + 100;
  it.each<[string, Step[], boolean]>([
    ["shows once the pointer has rested on the button", ["enter", rest], true],
    ["does not show before the delay", ["enter", TITLE_BAR_TOOLTIP_DELAY_MS - 50], false],
    ["closes when the window goes away under it", ["enter", rest, "away"], false],
    ["closes on a press", ["enter", rest, "press"], false],
    ["stays shut after a press while the pointer stays", ["enter", rest, "press", rest], false],
    // The window came back within the delay that the pointer's arrival had started.
    ["stays shut when the press sent the window away and it came back before the delay was out", ["enter", 30, "press", "away", 200, "back", rest], false],
    ["stays shut when the window came back after the delay", ["enter", 30, "press", "away", rest, "back", rest], false],
    ["shows again when the pointer left after a press and came back", ["enter", 30, "press", "leave", "enter", rest], true],
    ["shows after the window came back once the pointer arrives anew", ["enter", 30, "press", "away", 200, "back", "leave", "enter", rest], true],
  ])("%s", async (_name, script, shown) => {
    await run(script);
    expect(tooltipShown()).toBe(shown);
  });
});
