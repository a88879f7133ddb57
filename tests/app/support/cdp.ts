// A small page client over the web view's DevTools protocol
// (chrome-remote-interface). Playwright's connectOverCDP cannot be used: it
// sets up browser contexts, which this engine does not offer.
//
// It offers the parts of Playwright's Page that work against this engine:
// evaluate, url, goto, mouse (with the wheel), keyboard and screenshot.

import CDP from "chrome-remote-interface";
import { writeFile } from "node:fs/promises";
import { waitFor } from "./desktop";

type Client = Awaited<ReturnType<typeof CDP>>;

export interface MouseOptions {
  button?: "left" | "right" | "middle";
  clickCount?: number;
}

export class CdpPage {
  private constructor(private readonly client: Client) {}

  // Connects to the first page target of the engine at this port.
  static async connect(port: number): Promise<CdpPage | undefined> {
    const targets = await CDP.List({ host: "127.0.0.1", port });
    const target = targets.find((t: { type: string }) => t.type === "page");
    if (!target) return undefined;
    const client = await CDP({ host: "127.0.0.1", port, target, local: true });
    await client.Runtime.enable();
    await client.Page.enable();
    return new CdpPage(client);
  }

  // Runs fn(arg) in the page and returns its (awaited) result by value.
  async evaluate<R, A = undefined>(fn: (arg: A) => R | Promise<R>, arg?: A): Promise<R> {
    const expression = `(${fn.toString()})(${arg === undefined ? "" : JSON.stringify(arg)})`;
    const r = await this.client.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true, userGesture: true });
    if (r.exceptionDetails) {
      const d = r.exceptionDetails;
      throw new Error(`page: ${d.exception?.description ?? d.text}`);
    }
    return r.result.value as R;
  }

  async url(): Promise<string> {
    return this.evaluate(() => location.href);
  }

  async goto(url: string): Promise<void> {
    const loaded = this.client.Page.loadEventFired();
    await this.client.Page.navigate({ url });
    await loaded;
    // A page that was still loading when the navigation was asked for (the
    // start page of a program just started) fires a load event of its own:
    // the navigation is through only once its document is there and loaded.
    const target = new URL(url).href;
    await waitFor(() => this.evaluate((href) => location.href === href && document.readyState === "complete", target), {
      message: `the page to load ${url}`,
    });
  }

  async reload(): Promise<void> {
    const loaded = this.client.Page.loadEventFired();
    await this.client.Page.reload({});
    await loaded;
  }

  readonly mouse = {
    move: (x: number, y: number) =>
      this.client.Input.dispatchMouseEvent({ type: "mouseMoved", x, y }),
    down: (x: number, y: number, o: MouseOptions = {}) =>
      this.client.Input.dispatchMouseEvent({ type: "mousePressed", x, y, button: o.button ?? "left", clickCount: o.clickCount ?? 1 }),
    up: (x: number, y: number, o: MouseOptions = {}) =>
      this.client.Input.dispatchMouseEvent({ type: "mouseReleased", x, y, button: o.button ?? "left", clickCount: o.clickCount ?? 1 }),
    click: async (x: number, y: number, o: MouseOptions = {}) => {
      await this.mouse.move(x, y);
      await this.mouse.down(x, y, o);
      await this.mouse.up(x, y, o);
    },
    /** One turn of the wheel at (x, y): deltaY > 0 turns it down. */
    wheel: (x: number, y: number, deltaX: number, deltaY: number) =>
      this.client.Input.dispatchMouseEvent({ type: "mouseWheel", x, y, deltaX, deltaY }),
    dblclick: async (x: number, y: number, o: MouseOptions = {}) => {
      await this.mouse.click(x, y, { ...o, clickCount: 1 });
      await this.mouse.click(x, y, { ...o, clickCount: 2 });
    },
  };

  readonly keyboard = {
    press: async (key: string) => {
      await this.client.Input.dispatchKeyEvent({ type: "keyDown", key });
      await this.client.Input.dispatchKeyEvent({ type: "keyUp", key });
    },
    type: (text: string) => this.client.Input.insertText({ text }),
  };

  async screenshot(path?: string): Promise<Buffer> {
    const { data } = await this.client.Page.captureScreenshot({ format: "png" });
    const png = Buffer.from(data, "base64");
    if (path) await writeFile(path, png);
    return png;
  }

  async close(): Promise<void> {
    await this.client.close().catch(() => {});
  }
}
