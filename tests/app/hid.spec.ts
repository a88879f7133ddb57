// HID access of the web view end to end: the page's navigator.hid, the host's
// HID bridge and service, the simulated backend's socket, and the simulated
// mouse (tests/sim) answering as the real one does.

import CDP from "chrome-remote-interface";
import { readFile } from "node:fs/promises";
import { join } from "node:path";

import { DEVICE_FILTERS as MOUSE_FILTERS } from "../../frontend/device/filters";
import type { HidFilter } from "../../frontend/device/webhid";
import type { SimSocketServer } from "../sim/socket";
import { QUIET_PAGE } from "./support/devicePage";
import {
  expect,
  findWindows,
  launchApp,
  runApp,
  test as base,
  waitFor,
  windowGeometry,
  type Desktop,
  type RunningApp,
} from "./support/fixtures";
import { launchWithSimulator, simulatedMouseFixtures, type SimulatedMouseFixtures } from "./support/simulatedMouse";

// The configuration interface of the cable and the receiver, as the device layer asks for them.
const DEVICE_FILTERS: HidFilter[] = [...MOUSE_FILTERS];

const test = base.extend<SimulatedMouseFixtures & { hidApp: RunningApp }>({
  ...simulatedMouseFixtures({ plugged: ["cable", "keyboard"] }),
  hidApp: async ({ desktop, simSocket }, use, testInfo) =>
    runApp({ launch: () => launchWithSimulator(desktop, simSocket), prepare: onQuietPage }, use, testInfo),
});

// The test answers the chooser through the simulator (it cancels unless a
// test says otherwise), so the start page's own device scan grants nothing.
async function onQuietPage(app: RunningApp): Promise<void> {
  await app.mainPage.goto(QUIET_PAGE);
  await waitFor(() => app.mainPage.evaluate(() => document.readyState === "complete" && "hid" in navigator));
}

async function startWithSimulator(desktop: Desktop, socket: SimSocketServer): Promise<RunningApp> {
  const app = await launchWithSimulator(desktop, socket);
  try {
    await onQuietPage(app);
  } catch (error) {
    await app.stop();
    throw error;
  }
  return app;
}

function permissionsFile(desktop: Desktop): string {
  return join(desktop.home.dataHome, "com.velhart.ZKVorsel", "hid-permissions.json");
}

// The host's chooser dialog, once it is on screen.
async function visibleChooser(desktop: Desktop): Promise<string | undefined> {
  for (const id of await findWindows(desktop, "Connect a HID device")) {
    if ((await windowGeometry(desktop, id).catch(() => undefined))?.mapState === "IsViewable") return id;
  }
  return undefined;
}

// Presses a key in the chooser as the user would (the window may still be settling).
async function pressInChooser(desktop: Desktop, key: string): Promise<void> {
  await waitFor(
    async () => {
      const id = await visibleChooser(desktop);
      if (!id) return false;
      // Focused, then typed through the X server's test extension, as from a keyboard.
      await desktop.run("xdotool", ["windowactivate", "--sync", id]);
      const focused = (await desktop.run("xdotool", ["getwindowfocus"])).trim();
      if (focused !== id) return false;
      await desktop.run("xdotool", ["key", key]);
      return true;
    },
    { message: "the chooser window" },
  );
}

// Page helpers. The user picks the first device the chooser offers.
async function grantViaChooser(
  app: RunningApp,
  socket: SimSocketServer,
  filters: object[],
): Promise<Array<{ vendorId: number; productId: number; usages: string[] }>> {
  socket.chooser = "first";
  try {
    return await app.mainPage.evaluate(async (f) => {
    const chosen = await (navigator as any).hid.requestDevice({ filters: f });
    return chosen.map((d: any) => ({
      vendorId: d.vendorId,
      productId: d.productId,
      usages: d.collections.map((c: any) => `${c.usagePage.toString(16)}/${c.usage.toString(16)}`),
    }));
    }, filters);
  } finally {
    socket.chooser = "cancel";
  }
}

async function listed(app: RunningApp): Promise<string[]> {
  return app.mainPage.evaluate(async () =>
    (await (navigator as any).hid.getDevices()).map(
      (d: any) => `${d.vendorId.toString(16)}:${d.productId.toString(16)} ${d.productName} ${d.collections.map((c: any) => c.usagePage.toString(16)).join(",")}`,
    ),
  );
}

test.describe("HID access in the web view", () => {
  test("the granted simulated mouse is listed, opened and answers a request", async ({ hidApp, desktop, simSocket, sim }) => {
    expect(await listed(hidApp)).toEqual([]);
    expect(await grantViaChooser(hidApp, simSocket, DEVICE_FILTERS)).toEqual([{ vendorId: 0xa8a4, productId: 0x2255, usages: ["ff01/10"] }]);

    // Remembered: after a reload and after a restart the mouse (both of its
    // interfaces) is listed without asking again.
    await hidApp.mainPage.reload();
    const expected = ["a8a4:2255 ZK Vorsel Q5 ff01", "a8a4:2255 ZK Vorsel Q5 ff06"];
    expect(await listed(hidApp)).toEqual(expected);
    const saved = JSON.parse(await readFile(permissionsFile(desktop), "utf8"));
    expect(saved.devices).toEqual([{ vendorId: 0xa8a4, productId: 0x2255, serialNumber: "SIM-CABLE-0001" }]);
    await hidApp.stop();
    const restarted = await startWithSimulator(desktop, simSocket);
    try {
      expect(await listed(restarted)).toEqual(expected);

      const reply = await restarted.mainPage.evaluate(async () => {
        const devices = await (navigator as any).hid.getDevices();
        const config = devices.find((d: any) => d.collections.some((c: any) => c.usagePage === 0xff01));
        const again = await (navigator as any).hid.getDevices();
        const same = again.includes(config);
        await config.open();
        const got = new Promise<{ reportId: number; bytes: number[]; sameDevice: boolean; handler: boolean }>((resolve) => {
          let handler = false;
          config.oninputreport = () => (handler = true);
          config.addEventListener("inputreport", (ev: any) => {
            const bytes = Array.from(new Uint8Array(ev.data.buffer, ev.data.byteOffset, ev.data.byteLength));
            // The handler attribute was set first, so it has run by now.
            resolve({ reportId: ev.reportId, bytes, sameDevice: ev.device === config, handler });
          });
        });
        const request = new Uint8Array(64);
        request[0] = 0x55;
        request[1] = 0x03; // firmware version
        await config.sendReport(0, request);
        return { same, opened: config.opened, ...(await got) };
      });
      expect(reply.same).toBe(true);
      expect(reply.opened).toBe(true);
      expect(reply.reportId).toBe(0);
      expect(reply.sameDevice).toBe(true);
      expect(reply.handler).toBe(true);
      expect(reply.bytes).toHaveLength(64);
      expect(reply.bytes.slice(0, 2)).toEqual([0xaa, 0x03]);
      expect(String.fromCharCode(...reply.bytes.slice(23, 26))).toBe("102"); // firmware 1.0.2

      // The request reached the mouse at its full length, padded with zeros.
      const out = sim.log.outputs(0x03);
      expect(out).toHaveLength(1);
      expect(out[0].length).toBe(64);
      expect(sim.violations).toEqual([]);
    } finally {
      await restarted.stop();
    }
  });

  test("the start page's add-device button grants the mouse through the chooser and lists it", async ({ desktop, simSocket, sim }) => {
    // The real start page, a real click (a user gesture), the chooser answered by the test.
    const app = await launchWithSimulator(desktop, simSocket);
    try {
      const page = app.mainPage;
      const button = await waitFor(() =>
        page.evaluate(() => {
          const b = [...document.querySelectorAll("button")].find((e) => e.textContent?.includes("Add new device"));
          if (!b) return undefined;
          const r = b.getBoundingClientRect();
          return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
        }),
      );
      expect(await page.evaluate(() => document.body.innerText.includes("ZK VORSEL"))).toBe(false);
      // What each chooser offered. The list's own scan may open one as well
      // while a user gesture is in effect (the click, or an evaluation, which
      // runs as one) and nothing is permitted yet: it offers the same.
      const offered: string[][] = [];
      simSocket.chooser = (offers) => {
        offered.push(offers.map((o) => `${o.vendorId.toString(16)}:${o.productId.toString(16)} ${o.productName}`));
        return 0;
      };
      await page.mouse.click(button.x, button.y);
      await waitFor(() => page.evaluate(() => document.body.innerText.includes("ZK VORSEL")), { message: "the listed mouse" });
      // The keyboard that is plugged in too was not offered.
      expect(offered.length).toBeGreaterThan(0);
      for (const offer of offered) expect(offer).toEqual(["a8a4:2255 ZK Vorsel Q5"]);
      await waitFor(() => sim.log.outputs().length > 0, { message: "the page talking to the mouse" });
      expect(sim.violations).toEqual([]);
    } finally {
      simSocket.chooser = "cancel";
      await app.stop();
    }
  });

  // A node that exists but that this user may not open (the udev rule is
  // missing): the page's open() rejects with the text that says what to do.
  test("an open refused for want of permission rejects with NotAllowedError and the udev rule's install command", async ({ hidApp, simSocket, sim }) => {
    await grantViaChooser(hidApp, simSocket, DEVICE_FILTERS);
    const denial = sim.faults.denyOpen({ physical: "cable", times: "always" });
    const refused = await hidApp.mainPage.evaluate(async () => {
      const [device] = await (navigator as any).hid.getDevices();
      try {
        await device.open();
        return { opened: true };
      } catch (e: any) {
        return { name: e.name, message: e.message, isDomException: e instanceof DOMException, opened: device.opened };
      }
    });
    expect(refused).toEqual({
      name: "NotAllowedError",
      message: expect.stringMatching(
        new RegExp(
          "^Cannot open ZK Vorsel Q5 \\(sim:cable/config#\\d+\\): permission denied\\. " +
            "This user may not use the mouse until the udev rule 70-zk-vorsel\\.rules is installed: " +
            "sudo install -m 0644 packaging/udev/70-zk-vorsel\\.rules /etc/udev/rules\\.d/ && " +
            "sudo udevadm control --reload-rules && sudo udevadm trigger --action=add --subsystem-match=hidraw" +
            " - then unplug the mouse and plug it in again\\.$",
        ),
      ),
      isDomException: true,
      opened: false,
    });
    // Once the rule is there the same device opens.
    sim.faults.remove(denial);
    expect(await hidApp.mainPage.evaluate(async () => {
      const [device] = await (navigator as any).hid.getDevices();
      await device.open();
      return device.opened;
    })).toBe(true);
  });

  test("unplugging fires disconnect with the page's device object; plugging in fires connect", async ({ hidApp, simSocket, sim }) => {
    await grantViaChooser(hidApp, simSocket, DEVICE_FILTERS);
    await hidApp.mainPage.evaluate(async () => {
      const w = window as any;
      w.__events = [];
      w.__known = await (navigator as any).hid.getDevices();
      await w.__known[0].open();
      (navigator as any).hid.addEventListener("disconnect", (e: any) => {
        const d = e.device;
        w.__events.push(`disconnect ${w.__known.includes(d)} opened=${d.opened} ${d.collections[0].usagePage.toString(16)}`);
      });
      (navigator as any).hid.addEventListener("connect", (e: any) => {
        const d = e.device;
        w.__events.push(`connect ${w.__known.includes(d)} ${d.collections[0].usagePage.toString(16)}`);
      });
    });

    sim.unplug("cable");
    const gone = await waitFor(async () => {
      const events: string[] = await hidApp.mainPage.evaluate(() => (window as any).__events);
      return events.length >= 2 ? events : undefined;
    });
    expect(gone.sort()).toEqual(["disconnect true opened=false ff01", "disconnect true opened=false ff06"]);
    expect(await listed(hidApp)).toEqual([]);
    const afterUnplug = await hidApp.mainPage.evaluate(() =>
      (window as any).__known[0].sendReport(0, new Uint8Array(64)).then(() => "sent", (e: DOMException) => e.name),
    );
    expect(afterUnplug).toBe("InvalidStateError");

    sim.plug("cable");
    const back = await waitFor(async () => {
      const events: string[] = await hidApp.mainPage.evaluate(() => (window as any).__events);
      return events.length >= 4 ? events.slice(2) : undefined;
    });
    expect(back.sort()).toEqual(["connect false ff01", "connect false ff06"]);
    expect(await listed(hidApp)).toHaveLength(2);
    // The keyboard that was plugged all along was never announced.
    expect(sim.violations).toEqual([]);
  });

  test("a device that is not the mouse can never be granted", async ({ hidApp, simSocket, desktop, sim }) => {
    // The keyboard decoy is plugged in, and the page asks for exactly it.
    expect(await grantViaChooser(hidApp, simSocket, [{ vendorId: 0x258a, productId: 0x002a }])).toEqual([]);
    expect(await grantViaChooser(hidApp, simSocket, [{ usagePage: 0x01, usage: 0x06 }])).toEqual([]);
    expect(await listed(hidApp)).toEqual([]);
    await expect(readFile(permissionsFile(desktop), "utf8")).rejects.toThrow();

    // Bluetooth is one of the mouse's own pairs: it may be granted.
    sim.plug("bluetooth");
    await waitFor(async () => (await grantViaChooser(hidApp, simSocket, [{ vendorId: 0xa8a4, productId: 0x2265 }])).length > 0);
    expect(await listed(hidApp)).toEqual(["a8a4:2265 ZK Vorsel Q5 BT ff01"]);
  });

  test("the native chooser lists the matching devices; Escape cancels, Enter connects", async ({ desktop, simSocket }) => {
    // The user answers (the harness's default cancel is switched off).
    const app = await launchApp(desktop, { env: { ZKV_HID_SIM_SOCKET: simSocket.path, ZKV_HID_CHOOSER: "" } });
    try {
      await app.mainPage.goto(QUIET_PAGE);
      // A chooser that the start page's scan may have opened went with it.
      await waitFor(async () => !(await visibleChooser(desktop)), { message: "no chooser left from the start page" });
      const ask = () =>
        app.mainPage.evaluate(
          (f) => (navigator as any).hid.requestDevice({ filters: f }).then((d: any[]) => d.map((x) => x.productName)),
          DEVICE_FILTERS,
        );
      const answer = async (key: string) => {
        await pressInChooser(desktop, key);
        await waitFor(async () => !(await visibleChooser(desktop)), { message: "the chooser to close" });
      };

      const cancelled = ask();
      await answer("Escape");
      expect(await cancelled).toEqual([]);
      expect(await listed(app)).toEqual([]);

      const chosen = ask();
      await answer("Return");
      expect(await chosen).toEqual(["ZK Vorsel Q5"]);
      expect(await listed(app)).toHaveLength(2);
    } finally {
      await app.stop();
    }
  });

  test("ZKV_HID_CHOOSER is ignored without the simulated mouse", async ({ desktop }) => {
    const app = await launchApp(desktop, { env: { ZKV_HID_CHOOSER: "first" } });
    try {
      await app.mainPage.goto(QUIET_PAGE);
      await waitFor(async () => !(await visibleChooser(desktop)), { message: "no chooser left from the start page" });
      const pending = app.mainPage.evaluate(() => (navigator as any).hid.requestDevice({ filters: [] }).then((d: any[]) => d.length));
      // The user's own chooser opens instead (on this machine it lists nothing).
      await pressInChooser(desktop, "Escape");
      expect(app.stderr).toContain("ZKV_HID_CHOOSER is for the simulated mouse only");
      expect(await pending).toBe(0);
    } finally {
      await app.stop();
    }
  });

  test("a page from another origin reaches no device, even over the channel by hand", async ({ hidApp, simSocket }) => {
    await grantViaChooser(hidApp, simSocket, DEVICE_FILTERS);
    const usagePages = await hidApp.mainPage.evaluate(async () => {
      const list = await (navigator as any).hid.getDevices();
      return list.map((d: any) => d.collections[0].usagePage);
    });
    expect(usagePages).toEqual([0xff01, 0xff06]);
    const page = hidApp.mainPage;
    await page.goto("data:text/html,<title>elsewhere</title><p>elsewhere</p>");
    const replies = await page.evaluate(() => new Promise((resolve) => {
      const t = (window as any).qt?.webChannelTransport;
      if (!t) return resolve("no transport");
      const got: unknown[] = [];
      t.onmessage = (m: { data: string }) => {
        const msg = JSON.parse(m.data);
        if (msg.type === 10 && msg.id === 1) {
          const o = msg.data.hidBridge;
          const method = (name: string) => (o.methods as [string, number][]).find(([n]) => n === name)![1];
          const settled = (o.signals as [string, number][]).find(([n]) => n === "settled")![1];
          t.send(JSON.stringify({ type: 7, object: "hidBridge", signal: settled }));
          t.send(JSON.stringify({ type: 6, object: "hidBridge", method: method("attach"), args: ["doc"], id: 2 }));
          t.send(JSON.stringify({ type: 6, object: "hidBridge", method: method("getDevices"), args: ["doc", 5], id: 3 }));
          t.send(JSON.stringify({ type: 6, object: "hidBridge", method: method("open"), args: ["doc", 6, "hid-1"], id: 4 }));
        } else if (msg.type === 10 && msg.id === 2) {
          got.push(["attach answered", msg.data]);
          if (got.length === 3) resolve(got);
        } else if (msg.type === 1 && msg.object === "hidBridge") {
          got.push(msg.args);
          if (got.length === 3) resolve(got);
        }
      };
      t.send(JSON.stringify({ type: 3, id: 1 }));
    }));
    const refused = JSON.stringify({ message: "HID access is not allowed on this page.", name: "SecurityError" });
    // No report pipe either: attach gives this page no address.
    expect(replies).toEqual([
      ["attach answered", ""],
      ["doc", 5, false, refused],
      ["doc", 6, false, refused],
    ]);
  });

  test("the chooser only opens during a user gesture", async ({ hidApp, simSocket }) => {
    // Page evaluations without a gesture, over a second debugging client.
    const targets = await CDP.List({ host: "127.0.0.1", port: hidApp.port });
    const target = targets.find((t: { type: string }) => t.type === "page");
    const client = await CDP({ host: "127.0.0.1", port: hidApp.port, target, local: true });
    const plain = async (expression: string) => {
      const r = await client.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true, userGesture: false });
      if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
      return r.result.value;
    };
    try {
      // A new document, loaded without a gesture, starts without the
      // activation that the harness's own evaluations left on the old one.
      await client.Page.enable();
      const loaded = client.Page.loadEventFired();
      await client.Page.reload({});
      await loaded;
      expect(await plain("navigator.userActivation.isActive")).toBe(false);
      simSocket.chooser = "first"; // would grant, if the chooser opened
      const outcome = await plain(
        `navigator.hid.requestDevice({ filters: ${JSON.stringify(DEVICE_FILTERS)} }).then((d) => "chose " + d.length, (e) => e.name)`,
      );
      expect(outcome).toBe("SecurityError");
    } finally {
      simSocket.chooser = "cancel";
      await client.close();
    }
    expect(await listed(hidApp)).toEqual([]);
  });
});
