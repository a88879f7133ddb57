// Applying a whole profile, driven against the simulated mouse (switching: profileSwitch.test.ts).
import { describe, expect, it } from "vitest";
import { bound, commands, connected, FACTORY_KEYS, profile, setup } from "./testing/sessionRig";

describe("loadCustomProfile", () => {
  it("applies the profile at once and queues keys, settings and lighting", async () => {
    const { sim, session, api } = await connected();
    const target = profile("Game", true, bound(FACTORY_KEYS, { 4: 0 }));
    target.defaultConfig = { ...target.defaultConfig, dpi_index: 1, lighting_effect: 5 };

    session.setDpiSyncData(false);
    session.loadCustomProfile(target);
    expect(session.state.mouseKeys).toEqual(target.mouseKeys);
    expect(session.state.mouseConfigInfo).toMatchObject({ dpi_index: 1, lighting_effect: 5 });
    expect(session.state.dpiSyncData).toBe(true);
    expect(session.state.connectedMouse).toBe(api);

    await expect.poll(() => commands(sim)).toEqual([0x09, 0x0f, 0x21]);
    await sim.whenIdle();
    expect(sim.decode.settings()).toMatchObject({ dpi_index: 1, lighting_effect: 5 });
  });

  it("raises a notice when one of its writes does not go out", async () => {
    const { sim, session, notices } = await connected();
    sim.faults.rejectWrite({ command: 0x0f });
    session.loadCustomProfile(profile("Game", true));
    await expect.poll(() => notices).toEqual([{ key: "setFail", status: "error" }]);
  });

  it("only changes what the pages show without a connected mouse", async () => {
    const { sim, session } = setup();
    session.loadCustomProfile(profile("Game", true, bound(FACTORY_KEYS, { 4: 0 })));
    await sim.whenIdle();
    expect(session.state.mouseKeys[4].type).toBe(0x70);
    expect(commands(sim)).toEqual([]);
  });
});
