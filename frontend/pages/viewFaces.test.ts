// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FaceWarmingHost, ViewFace } from "./viewFaces";

const FACES: ViewFace[] = [
  { size: 13, weight: 400, rendering: "optimizeLegibility" },
  { size: 14, weight: 600, rendering: "auto" },
  { size: 20, weight: 700, rendering: "auto" },
];

/** Idle periods come when the test says so; each probe the warm-up lays out is noted with its face. */
function fixture() {
  const idle: Array<() => void> = [];
  const host: FaceWarmingHost = {
    document,
    whenIdle: (task) => {
      idle.push(task);
      return () => idle.splice(idle.indexOf(task), 1);
    },
  };
  const probes: string[] = [];
  const observer = new MutationObserver((records) => {
    for (const record of records)
      for (const node of record.addedNodes) {
        const text = (node as HTMLElement).querySelector("span")!;
        probes.push(`${text.style.fontSize} ${text.style.fontWeight} ${text.style.textRendering}`);
      }
  });
  observer.observe(document.body, { childList: true });
  /** Runs the next idle period's task, if one is waiting. */
  const period = () => idle.shift()?.();
  const flush = () => new Promise((done) => setTimeout(done, 0));
  return { host, idle, probes, period, flush };
}

let warmViewFaces: typeof import("./viewFaces").warmViewFaces;
beforeEach(async () => {
  vi.resetModules(); // once per page: each test is a new page
  ({ warmViewFaces } = await import("./viewFaces"));
  document.body.replaceChildren();
});

describe("warmViewFaces", () => {
  it("lays out one face per idle period, in order, and leaves nothing in the page", async () => {
    const { host, idle, probes, period, flush } = fixture();
    warmViewFaces(host, FACES);
    expect(idle).toHaveLength(1);
    for (let i = 0; i < FACES.length; i++) {
      period();
      await flush();
      expect(probes).toHaveLength(i + 1);
      expect(document.body.children).toHaveLength(0);
    }
    period();
    expect(idle).toHaveLength(0);
    expect(probes).toEqual(["13px 400 optimizeLegibility", "14px 600 auto", "20px 700 auto"]);
  });

  it("runs once per page; stopped before the end, the next call starts again", async () => {
    const first = fixture();
    const stop = warmViewFaces(first.host, FACES);
    first.period();
    stop();
    expect(first.idle).toHaveLength(0);

    const second = fixture();
    warmViewFaces(second.host, FACES);
    while (second.idle.length) second.period();
    await second.flush();
    expect(second.probes).toEqual(["13px 400 optimizeLegibility", "14px 600 auto", "20px 700 auto"]);

    const third = fixture();
    warmViewFaces(third.host, FACES);
    expect(third.idle).toHaveLength(0);
  });
});
