// A recorded stand-in for the desktop host's injected globals (`hostApi` and
// `hostBridgeInternals`), installed by an init script before any page script.
// Every command is recorded; answers come from a table the test can change;
// events can be emitted to the page's listeners.
import type { Page } from "@playwright/test";

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeHostOptions {
  /** Answers by command name (JSON values); commands not listed answer null. */
  responses?: Record<string, unknown>;
  /** Commands that reject, with the given reason. */
  rejections?: Record<string, unknown>;
  /** Label that getCurrentWindow() reports. */
  windowLabel?: string;
}

export interface FakeHostState {
  calls: RecordedCall[];
  responses: Record<string, unknown>;
  rejections: Record<string, unknown>;
  listeners: { id: number; event: string; handler: (e: unknown) => void }[];
  emit(event: string, payload: unknown): number;
}

declare global {
  interface Window {
    __fakeHost?: FakeHostState;
  }
}

/** Runs in the page. Kept free of outside references: it is sent as source text. */
function installFakeHostInPage(options: FakeHostOptions): void {
  let nextId = 1;
  const state: FakeHostState = {
    calls: [],
    responses: { ...(options.responses ?? {}) },
    rejections: { ...(options.rejections ?? {}) },
    listeners: [],
    emit(event, payload) {
      const targets = state.listeners.filter((l) => l.event === event);
      for (const l of targets) l.handler({ event, id: l.id, payload });
      return targets.length;
    },
  };
  const invoke = (cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    state.calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
    if (Object.prototype.hasOwnProperty.call(state.rejections, cmd)) return Promise.reject(state.rejections[cmd]);
    const answer = Object.prototype.hasOwnProperty.call(state.responses, cmd) ? state.responses[cmd] : null;
    return Promise.resolve(answer);
  };
  const label = options.windowLabel ?? "main";
  const hostApi = {
    core: { invoke },
    event: {
      listen(event: string, handler: (e: unknown) => void, opts?: { target?: unknown }) {
        const id = nextId++;
        return invoke("plugin:event|listen", { event, target: opts?.target ?? null, handler: id }).then(() => {
          state.listeners.push({ id, event, handler });
          return () => {
            state.listeners = state.listeners.filter((l) => l.id !== id);
            void invoke("plugin:event|unlisten", { event, eventId: id });
          };
        });
      },
    },
    window: { getCurrentWindow: () => ({ label }) },
    dialog: { save: (opts: unknown) => invoke("plugin:dialog|save", { options: opts }) },
    fs: {
      writeTextFile: (path: string, contents: string) => invoke("plugin:fs|write_text_file", { path, contents }),
    },
  };
  Object.defineProperty(window, "hostApi", { value: hostApi, configurable: true });
  Object.defineProperty(window, "hostBridgeInternals", { value: { invoke }, configurable: true });
  Object.defineProperty(window, "__fakeHost", { value: state, configurable: true });
}

export class FakeHost {
  private constructor(private readonly page: Page) {}

  /** Installs the fake for every document the page loads from now on. */
  static async install(page: Page, options: FakeHostOptions = {}): Promise<FakeHost> {
    await page.addInitScript(installFakeHostInPage, options);
    return new FakeHost(page);
  }

  calls(): Promise<RecordedCall[]> {
    return this.page.evaluate(() => window.__fakeHost?.calls ?? []);
  }

  async callsTo(cmd: string): Promise<RecordedCall[]> {
    return (await this.calls()).filter((call) => call.cmd === cmd);
  }

  setResponse(cmd: string, value: unknown): Promise<void> {
    return this.page.evaluate(([c, v]) => void (window.__fakeHost!.responses[c as string] = v), [cmd, value] as const);
  }

  /** Emits an event to the page's listeners; resolves with how many received it. */
  emit(event: string, payload: unknown): Promise<number> {
    return this.page.evaluate(([e, p]) => window.__fakeHost!.emit(e as string, p), [event, payload] as const);
  }

  listenerCount(event: string): Promise<number> {
    return this.page.evaluate((e) => window.__fakeHost!.listeners.filter((l) => l.event === e).length, event);
  }
}
