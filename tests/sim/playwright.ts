// Playwright side of the simulated mouse:
//
//   const sim = await installSimulatedMouse(page, { plugged: ["cable"], granted: ["cable"] });
//   await page.goto(url);
//   ...
//   expect(await sim.violations()).toEqual([]);
//
// Call it before the first navigation: the simulation is an init script, so it is in
// place before the app's own scripts in every document the page loads.
import type { Page } from "@playwright/test";
import { randomUUID } from "node:crypto";
import type { BrowserSimConfig, SimControl } from "./browser";
import { simBundle } from "./bundle";
import { hex2, toHex } from "./bytes";

export type SimPageOptions = Omit<BrowserSimConfig, "token">;

type Method = keyof SimControl;
type Args<M extends Method> = Parameters<SimControl[M]>;
type Result<M extends Method> = Awaited<ReturnType<SimControl[M]>>;

/** Methods that only read; these are retried when a navigation destroys the page's context mid-call. */
const READS = new Set<Method>([
  "summary",
  "mouseState",
  "log",
  "outputs",
  "inputs",
  "commands",
  "violations",
  "macros",
  "stagedMacros",
  "keys",
  "settings",
  "faultHits",
  "updateSummary",
  "flashImage",
]);

function isNavigationRace(err: unknown): boolean {
  const m = String((err as Error)?.message ?? err);
  return /Execution context was destroyed|Cannot find context with specified id|because of a navigation/i.test(m);
}

export class SimulatedMousePage {
  constructor(readonly page: Page) {}

  /**
   * Calls one method of window.__qvSim in the page, once the page has it. The
   * call is one evaluation; only a page that does not have the simulation yet
   * (it is loading) is waited for, and the call made again.
   */
  async call<M extends Method>(method: M, ...args: Args<M>): Promise<Result<M>> {
    for (let attempt = 0; ; attempt++) {
      try {
        const answer = await this.page.evaluate(
          async ([m, a]) => {
            const sim = window.__qvSim as unknown as Record<string, (...x: unknown[]) => unknown> | undefined;
            return sim ? { value: await sim[m](...a) } : { loading: true as const };
          },
          [method, args] as [string, unknown[]],
        );
        if ("loading" in answer) {
          await this.page.waitForFunction(() => !!window.__qvSim);
          attempt--;
          continue;
        }
        return answer.value as Result<M>;
      } catch (err) {
        if (attempt < 5 && READS.has(method) && isNavigationRace(err)) continue;
        throw err;
      }
    }
  }

  summary() {
    return this.call("summary");
  }
  mouseState() {
    return this.call("mouseState");
  }
  /** Every report so far, both directions. */
  log() {
    return this.call("log");
  }
  /** Output reports, optionally of one command byte. */
  outputs(command?: number) {
    return command === undefined ? this.call("outputs") : this.call("outputs", command);
  }
  inputs() {
    return this.call("inputs");
  }
  commands() {
    return this.call("commands");
  }
  violations() {
    return this.call("violations");
  }
  clearLog() {
    return this.call("clearLog");
  }
  plug(name: Args<"plug">[0]) {
    return this.call("plug", name);
  }
  unplug(name: Args<"unplug">[0]) {
    return this.call("unplug", name);
  }
  grant(target: string) {
    return this.call("grant", target);
  }
  revoke(target: string) {
    return this.call("revoke", target);
  }
  setLatency(ms: Args<"setLatency">[0]) {
    return this.call("setLatency", ms);
  }
  setUserGesture(active: boolean | "browser") {
    return this.call("setUserGesture", active);
  }
  setChooser(choice: Args<"setChooser">[0]) {
    return this.call("setChooser", choice);
  }
  setBattery(level: number, charging?: boolean) {
    return charging === undefined ? this.call("setBattery", level) : this.call("setBattery", level, charging);
  }
  pressDpiButton() {
    return this.call("pressDpiButton");
  }
  setDpiStage(index: number) {
    return this.call("setDpiStage", index);
  }
  setReportRate(index: number) {
    return this.call("setReportRate", index);
  }
  setPowered(on: boolean) {
    return this.call("setPowered", on);
  }
  sendVersion() {
    return this.call("sendVersion");
  }
  sendStatu() {
    return this.call("sendStatu");
  }
  sendMouseStatus() {
    return this.call("sendMouseStatus");
  }
  sendMatch() {
    return this.call("sendMatch");
  }
  sendRaw(target: string, bytes: number[], reportId = 0) {
    return this.call("sendRaw", target, bytes, reportId);
  }
  /** Arms a fault; returns its id. */
  fault(spec: Args<"fault">[0]) {
    return this.call("fault", spec);
  }
  faultHits(id: number) {
    return this.call("faultHits", id);
  }
  clearFaults() {
    return this.call("clearFaults");
  }
  macros() {
    return this.call("macros");
  }
  stagedMacros() {
    return this.call("stagedMacros");
  }
  keys() {
    return this.call("keys");
  }
  settings() {
    return this.call("settings");
  }
  updateSummary() {
    return this.call("updateSummary");
  }
  /** The flash from the base address on, `length` bytes. */
  async flashImage(length?: number): Promise<Buffer | null> {
    const text = length === undefined ? await this.call("flashImage") : await this.call("flashImage", length);
    return text === null ? null : Buffer.from(text, "base64");
  }
  whenIdle() {
    return this.call("whenIdle");
  }

  /**
   * Waits until the page has written `count` output reports (of one command byte, if given)
   * since the simulation started; returns them.
   */
  async waitForOutputs(count: number, command?: number, timeout?: number) {
    try {
      await this.page.waitForFunction(
        ([n, c]) => {
          const sim = window.__qvSim;
          return !!sim && sim.outputs(c ?? undefined).length >= n;
        },
        [count, command ?? null] as [number, number | null],
        timeout === undefined ? undefined : { timeout },
      );
    } catch (err) {
      throw new Error(`${String((err as Error)?.message ?? err)}\n${await this.whatCameInstead(count, command)}`);
    }
    return this.outputs(command);
  }

  /**
   * For a wait for writes that ended without them: what the mouse was sent
   * instead since the log was cleared, and where the page stood.
   */
  private async whatCameInstead(count: number, command?: number): Promise<string> {
    const wanted = `${count} write(s)${command === undefined ? "" : ` of 0x${hex2(command)}`}`;
    try {
      const sent = (await this.outputs()).map((entry) => `${entry.device} ${toHex(entry.bytes.slice(0, 3))}`);
      const shown = await this.page.evaluate(() => document.body?.innerText.replace(/\s+/g, " ").slice(0, 400) ?? "");
      return `waited for ${wanted}; the mouse was sent ${sent.length}: ${sent.join(", ") || "nothing"}\nthe page (${this.page.url()}): ${shown}`;
    } catch (err) {
      return `waited for ${wanted}; the page could not be read: ${String(err)}`;
    }
  }
}

/** Adds the simulated mouse to every document the page loads from now on. */
export async function installSimulatedMouse(page: Page, options: SimPageOptions = {}): Promise<SimulatedMousePage> {
  const bundle = await simBundle();
  const config: BrowserSimConfig = { ...options, token: randomUUID() };
  await page.addInitScript({ content: `window.__qvSimConfig = ${JSON.stringify(config)};\n${bundle}` });
  return new SimulatedMousePage(page);
}
