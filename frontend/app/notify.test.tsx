// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { closeAllNotices, notify } from "./notify";
import { Providers } from "./Providers";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

async function mountProviders() {
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  await act(async () => root.render(<Providers />));
  return root;
}

async function waitFor<T>(find: () => T | null | undefined): Promise<T> {
  for (let i = 0; i < 100; i++) {
    const found = find();
    if (found) return found;
    await act(() => new Promise((done) => setTimeout(done, 10)));
  }
  throw new Error("not found in time");
}

afterEach(async () => {
  await act(async () => closeAllNotices());
});

describe("notices", () => {
  it.each([
    [undefined, "chakra-toast-manager-top"],
    ["top-right", "chakra-toast-manager-top-right"],
  ] as const)("position %s is drawn by the frame's provider in %s", async (position, region) => {
    const root = await mountProviders();
    await act(async () => {
      notify({ title: `Saved ${region}`, description: "details", status: "success", duration: 3000, position });
    });
    const title = await waitFor(() =>
      [...document.querySelectorAll(".chakra-alert__title")].find((el) => el.textContent === `Saved ${region}`),
    );
    expect(title.closest("[id^=chakra-toast-manager-]")?.id).toBe(region);
    expect(title.closest(".chakra-alert")?.querySelector(".chakra-alert__desc")?.textContent).toBe("details");
    // Closable by default.
    expect(title.closest(".chakra-alert")?.querySelector("button")).not.toBeNull();
    await act(async () => root.unmount());
  });
});
