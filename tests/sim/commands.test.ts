import { describe, expect, it } from "vitest";
import { fromHex, padded, toHex } from "./bytes";
import { exchange, openInterface, req } from "./helpers";
import { createSimulatedHid, SimulatedMouse, type FormName, type MouseInit } from "./index";
import { encodeSettings } from "./settings";

/** Hex of a reply, trailing zeros cut, for compact expectations. */
function short(bytes: number[] | null | undefined): string | null {
  if (!bytes) return null;
  let end = bytes.length;
  while (end > 2 && bytes[end - 1] === 0) end--;
  return toHex(bytes.slice(0, end));
}

function ask(mouse: SimulatedMouse, hex: string, form: FormName = "cable", length = 64) {
  return mouse.handleRequest(form, req(hex, length));
}

const SETTINGS_FACTORY_HEX =
  // byte 9 .. 24: light 0, rate 3+1, count 6, index 2+1, 800 1600 2400 3200 4800 12800
  "00 04 06 03 20 03 40 06 60 09 80 0C C0 12 00 32";
// the whole record, bytes 9 .. 54: then 23 unused bytes, scroll 0, lift-off 1, sensor 0, 8, 20, 0, 0x10
const RECORD_FACTORY_HEX = SETTINGS_FACTORY_HEX + " 00".repeat(23) + " 00 01 00 08 14 00 10";

describe("replies to each command", () => {
  const cases: Array<{ name: string; init?: MouseInit; form?: FormName; request: string; reply: string | null }> = [
    { name: "version", request: "55 03", reply: "AA 03" + " 00".repeat(21) + " 31 30 32" },
    { name: "version 1.5.3", init: { firmwareVersion: "1.5.3" }, request: "55 03", reply: "AA 03" + " 00".repeat(21) + " 31 35 33" },
    { name: "version with a NUL byte", init: { firmwareVersion: [0x31, 0x00, 0x33] }, request: "55 03", reply: "AA 03" + " 00".repeat(21) + " 31 00 33" },
    { name: "receiver version over the receiver", form: "receiver", request: "55 04", reply: "AA 04 31 2E 30 2E 30" },
    { name: "receiver version over the cable: no receiver to answer", request: "55 04", reply: null },
    { name: "battery", init: { battery: 80 }, request: "55 30 A5 0B 2E", reply: "AA 30 A5 0B 2E 00 00 00 50" },
    { name: "battery while charging", init: { battery: 100, charging: true }, request: "55 30 A5 0B 2E", reply: "AA 30 A5 0B 2E 00 00 00 64 01" },
    {
      name: "key table",
      request: "55 08 A5 0B 2C",
      reply: "AA 08 A5 0B 2C 00 00 00 20 01 00 00 20 02 00 00 20 04 00 00 20 08 00 00 20 10 00 00 21 55 00 00 21 38 01 00 21 38 FF 00 21 AA 00 00 21 61",
    },
    {
      name: "settings record",
      request: "55 0E A5 0B 2E",
      reply: "AA 0E A5 0B 2E 00 00 00 00 " + RECORD_FACTORY_HEX,
    },
    { name: "device id", request: "55 52 01", reply: "AA 52 01 00 00 00 00 00 01 32 30 32 35 31 31 32 34 30 39 34 30 32 32" },
    { name: "online over the cable", request: "55 ED", reply: "AA ED 00 00 00 00 00 00 02" },
    { name: "online over the receiver", form: "receiver", request: "55 ED", reply: "AA ED 00 00 00 00 00 00 02" },
    { name: "online over Bluetooth", form: "bluetooth", request: "55 ED", reply: "AA ED 00 00 00 00 00 00 02" },
    { name: "receiver, mouse off: online byte 0", init: { powered: false }, form: "receiver", request: "55 ED", reply: "AA ED" },
    { name: "receiver, mouse off: no id known", init: { powered: false }, form: "receiver", request: "55 52 01", reply: "AA 52 01" },
    { name: "receiver, mouse off: settings lost on the air", init: { powered: false }, form: "receiver", request: "55 0E A5 0B 2E", reply: null },
    { name: "receiver, mouse off: own version still answered", init: { powered: false }, form: "receiver", request: "55 04", reply: "AA 04 31 2E 30 2E 30" },
    { name: "cable, mouse off: cable still answers", init: { powered: false }, request: "55 30 A5 0B 2E", reply: "AA 30 A5 0B 2E 00 00 00 50" },
    { name: "write settings: acknowledged with the request's bytes", request: "55 0F AE 0A 2F 01 01 01 00 " + RECORD_FACTORY_HEX, reply: "AA 0F AE 0A 2F 01 01 01 00 " + RECORD_FACTORY_HEX },
    { name: "lighting", request: "55 21 01 00 03 00 00 00 00 00 05", reply: "AA 21 01 00 03 00 00 00 00 00 05" },
  ];
  it.each(cases)("$name", ({ init, form, request, reply }) => {
    const mouse = new SimulatedMouse(init);
    const out = ask(mouse, request, form);
    expect(out.problems).toEqual([]);
    expect(short(out.reply)).toBe(reply);
    if (out.reply) expect(out.reply).toHaveLength(64);
  });
});

describe("settings record", () => {
  const writeRequest = (record: number[]) => [...fromHex("55 0F AE 0A 2F 01 01 01 00"), ...record];

  it("reads back byte 54 = 0x12 and keeps it through an unchanged write", () => {
    const record = encodeSettings({ wakeup_flag: 1, move_light_flag: 2 });
    expect(record[54 - 9]).toBe(0x12);
    const mouse = new SimulatedMouse({ settings: record });
    const read = ask(mouse, "55 0E A5 0B 2E").reply!;
    expect(read[54]).toBe(0x12);
    expect(mouse.settings).toMatchObject({ wakeup_flag: 1, move_light_flag: 2 });

    const back = writeRequest(read.slice(9, 55));
    const out = mouse.handleRequest("cable", req(back));
    expect(out.problems).toEqual([]);
    expect(ask(mouse, "55 0E A5 0B 2E").reply!.slice(9, 55)).toEqual(read.slice(9, 55));
  });

  it("the factory record writes 0x10 at byte 54 and decodes to the factory fields", () => {
    const record = encodeSettings();
    expect(record[54 - 9]).toBe(0x10);
    const mouse = new SimulatedMouse();
    expect(mouse.settings).toMatchObject({
      lighting_effect: 0,
      report_rate: 3,
      report_rate_hz: 1000,
      dpi_count: 6,
      dpi_index: 2,
      dpi: [800, 1600, 2400, 3200, 4800, 12800],
      scroll_flag: 0,
      lod_value: 1,
      key_respond: 8,
      sleep_light: 20,
      wakeup_flag: 1,
      move_light_flag: 0,
    });
  });

  it("stores a written record and the lighting command changes byte 9 of it", () => {
    const mouse = new SimulatedMouse();
    const record = encodeSettings({ dpi_index: 4, dpi: [400, 800, 1600, 3200, 6400, 12800], report_rate: 1, scroll_flag: 1 });
    expect(mouse.handleRequest("receiver", req(writeRequest(record))).problems).toEqual([]);
    expect(mouse.settings).toMatchObject({ dpi_index: 4, report_rate: 1, report_rate_hz: 250, scroll_flag: 1, dpi: [400, 800, 1600, 3200, 6400, 12800] });
    ask(mouse, "55 21 01 00 03 00 00 00 00 00 07");
    expect(mouse.lighting).toBe(7);
    expect(ask(mouse, "55 0E A5 0B 2E").reply![9]).toBe(7);
  });

  it.each([
    { name: "polling-rate byte 0 (a record without report_rate)", fields: { report_rate: -1 }, message: /polling-rate byte 0/ },
    { name: "lift-off distance 0 (a record without lod_value)", fields: { lod_value: 0 }, message: /lift-off distance 0/ },
    { name: "stage value off the 50 step", fields: { dpi: [825, 1600, 2400, 3200, 4800, 12800] }, message: /stage 1 value 825/ },
    { name: "active stage beyond the count", fields: { dpi_count: 3, dpi_index: 4 }, message: /active-stage byte 5 is not 1..3/ },
    { name: "lighting effect 10", fields: { lighting_effect: 10 }, message: /lighting effect 10/ },
    { name: "a sensor flag the mouse does not know", fields: { sensor_flag: 0x40 }, message: /sensor flags 0x40 carry unknown bits/ },
    { name: "wake-up flag 2", fields: { wakeup_flag: 2 }, message: /wake-up flag 2 is not 0..1/ },
    { name: "no stages in use", fields: { dpi_count: 0, dpi_index: 0 }, message: /stage count 0 is not 1..6/ },
  ])("records a value violation for $name, and still stores the bytes", ({ fields, message }) => {
    const mouse = new SimulatedMouse();
    const record = encodeSettings(fields);
    const out = mouse.handleRequest("cable", req(writeRequest(record)));
    expect(out.problems.map((p) => p.kind)).toEqual(["value"]);
    expect(out.problems[0].message).toMatch(message);
    expect(mouse.state.settings).toEqual(record);
  });
});

describe("key table", () => {
  const slots = (list: string) => list;
  const fixed = "21 55 00 00 21 38 01 00 21 38 FF 00 21 AA 00 00 21 61 00 00";

  it("stores five buttons and keeps slots 5-9", () => {
    const mouse = new SimulatedMouse();
    const request = "55 09 A5 22 2C 00 00 00 " + slots("20 01 00 00 10 01 06 00 70 02 01 03 30 CD 00 00 F0 01 03 00 ") + fixed;
    const out = ask(mouse, request);
    expect(out.problems).toEqual([]);
    expect(short(out.reply)).toBe(short(fromHex("AA" + request.slice(2))));
    expect(mouse.keyTable.map((s) => s.text)).toEqual([
      "button left",
      "key LCtrl+KeyC",
      "macro 2 repeat 1 mode 3",
      "consumer 0x00CD",
      "dpi switch",
      "dpi button",
      "wheel up",
      "wheel down",
      "mouse function 0xAA",
      "mouse function 0x61",
    ]);
    expect(short(ask(mouse, "55 08 A5 0B 2C").reply)).toBe(short(fromHex("AA 08 A5 0B 2C 00 00 00 20 01 00 00 10 01 06 00 70 02 01 03 30 CD 00 00 F0 01 03 00 " + fixed)));
  });

  it("a reset (byte 4 = 0x20) puts the factory buttons back", () => {
    const mouse = new SimulatedMouse({ keys: [[0x20, 0x01, 0, 0], [0x10, 0x01, 0x06, 0]] });
    const out = ask(mouse, "55 09 A5 22 20 00 00 00 20 01 00 00 20 02 00 00 20 04 00 00 20 08 00 00 20 10 00 00 " + fixed);
    expect(out.problems).toEqual([]);
    expect(mouse.keyTable.slice(0, 5).map((s) => s.text)).toEqual(["button left", "button right", "button middle", "button back", "button forward"]);
  });

  it.each([
    {
      name: "the left button given another action",
      request: "55 09 A5 22 2C 00 00 00 20 02 00 00 20 02 00 00 20 04 00 00 20 08 00 00 20 10 00 00 " + fixed,
      kind: "value",
      message: /left button keeps its own action/,
    },
    {
      name: "a macro slot beyond 32 macros",
      request: "55 09 A5 22 2C 00 00 00 20 01 00 00 70 20 01 00 20 04 00 00 20 08 00 00 20 10 00 00 " + fixed,
      kind: "value",
      message: /macro 32 is beyond/,
    },
    {
      name: "a changed fixed slot",
      request: "55 09 A5 22 2C 00 00 00 20 01 00 00 20 02 00 00 20 04 00 00 20 08 00 00 20 10 00 00 21 55 00 00 21 38 01 00 21 38 01 00 21 AA 00 00 21 61 00 00",
      kind: "fixed",
      message: /byte 38 is 0x01, expected 0xFF/,
    },
    {
      name: "a key-table request that is neither a write nor a reset",
      request: "55 09 A5 22 2E 00 00 00 20 01 00 00 20 02 00 00 20 04 00 00 20 08 00 00 20 10 00 00 " + fixed,
      kind: "fixed",
      message: /byte 4 is 0x2E, expected 0x2C or 0x20/,
    },
    {
      name: "a reset whose slots are not the factory ones",
      request: "55 09 A5 22 20 00 00 00 20 01 00 00 20 01 00 00 20 04 00 00 20 08 00 00 20 10 00 00 " + fixed,
      kind: "value",
      message: /slot 1 is 20 01 00 00, the factory action is 20 02 00 00/,
    },
  ])("violation: $name", ({ request, kind, message }) => {
    const out = ask(new SimulatedMouse(), request);
    expect(out.problems.map((p) => p.kind)).toEqual([kind]);
    expect(out.problems[0].message).toMatch(message);
  });
});

describe("malformed requests", () => {
  it.each([
    { name: "wrong fixed byte (still answered)", request: "55 0E A5 0B 2C", length: 64, kinds: ["fixed"], replies: true },
    { name: "stray byte where 0 belongs", request: "55 30 A5 0B 2E 00 00 00 01", length: 64, kinds: ["reserved"], replies: true },
    { name: "63 data bytes for a 64-byte command", request: "55 0E A5 0B 2E", length: 63, kinds: ["length"], replies: true },
    { name: "commit sent with 64 data bytes", request: "55 10 A5 22 00 00 00 05", length: 64, kinds: ["length", "sequence"], replies: true },
    { name: "unknown command", request: "55 77", length: 64, kinds: ["unknown-command"], replies: false },
    { name: "not a 0x55 request", request: "AA 0E A5 0B 2E", length: 64, kinds: ["framing"], replies: false },
    { name: "more than 64 data bytes", request: "55 03", length: 65, kinds: ["length"], replies: true },
    {
      name: "a settings write with a byte in the record's unused bytes",
      request: "55 0F AE 0A 2F 01 01 01 00 " + SETTINGS_FACTORY_HEX + " 00".repeat(5) + " 01",
      length: 64,
      kinds: ["reserved", "value"],
      replies: true,
    },
    { name: "a lighting command with a byte beside its effect", request: "55 21 01 00 03 00 00 00 00 00 05 01", length: 64, kinds: ["reserved"], replies: true },
  ])("$name", ({ request, length, kinds, replies }) => {
    const out = ask(new SimulatedMouse(), request, "cable", length);
    expect(out.problems.map((p) => p.kind)).toEqual(kinds);
    expect(out.reply !== null).toBe(replies);
  });
});

// The area of one macro, Ctrl and C pressed and released, as the host must send it.
const CTRL_C_CHUNK_0 = "55 0D 00 7C 38 00 00 00 44 00";
const CTRL_C_CHUNK_1 = "55 0D 00 26 1C 38 00 00 00 00 00 00 00 00 00 00 00 00 80 00 14 00 41 01 1E 00 42 06 0A 00 02 06 02 00 81 01";
const COMMIT = "55 10 A5 22 00 00 00 05";

describe("macro upload", () => {
  async function upload(sim: ReturnType<typeof createSimulatedHid>, requests: Array<[string, number]>) {
    const device = await openInterface(sim);
    const replies: number[][] = [];
    for (const [hex, length] of requests) replies.push(...(await exchange(sim, device, hex, length)));
    return replies;
  }

  it("takes the Ctrl+C macro (checksums 0x7C and 0x26) and commits it", async () => {
    const sim = createSimulatedHid({ granted: ["cable"], latencyMs: 0 });
    const replies = await upload(sim, [
      [CTRL_C_CHUNK_0, 64],
      [CTRL_C_CHUNK_1, 63],
      [COMMIT, 63],
    ]);
    expect(sim.violations).toEqual([]);
    expect(replies.map((r) => toHex(r.slice(0, 8)))).toEqual(["AA 0D 00 7C 38 00 00 00", "AA 0D 00 26 1C 38 00 00", "AA 10 A5 22 00 00 00 05"]);
    expect(sim.log.outputs().map((e) => e.length)).toEqual([64, 63, 63]);
    const [macro] = sim.decode.macros();
    expect(sim.decode.macros()).toHaveLength(1);
    expect(macro.offset).toBe(68);
    expect(macro.text).toEqual(["keydown ControlLeft 20ms", "keydown KeyC 30ms", "keyup KeyC 10ms", "keyup ControlLeft 2ms"]);
    expect(sim.mouse.state.commits).toBe(1);
  });

  it("takes the empty list (checksums 0x38 and 0xC4)", async () => {
    const sim = createSimulatedHid({ granted: ["cable"], latencyMs: 0, mouse: { macroArea: padded(fromHex("44 00"), 64).concat(fromHex("00 00 80 00 02 00 82 04")) } });
    expect(sim.decode.macros()).toHaveLength(1);
    await upload(sim, [
      ["55 0D 00 38 38 00 00 00", 64],
      ["55 0D 00 C4 0C 38 00 00 00 00 00 00 00 00 00 00 00 00 80 00", 63],
      [COMMIT, 63],
    ]);
    expect(sim.violations).toEqual([]);
    expect(sim.decode.macros()).toEqual([]);
  });

  it("keeps chunks in staging until the commit", async () => {
    const sim = createSimulatedHid({ granted: ["cable"], latencyMs: 0 });
    await upload(sim, [
      [CTRL_C_CHUNK_0, 64],
      [CTRL_C_CHUNK_1, 63],
    ]);
    expect(sim.decode.macros()).toEqual([]);
    expect(sim.decode.stagedMacros()[0].text).toHaveLength(4);
  });

  it.each([
    {
      name: "a wrong checksum: chunk dropped, commit refused",
      requests: [[CTRL_C_CHUNK_0.replace("7C", "7D"), 64], [CTRL_C_CHUNK_1, 63], [COMMIT, 63]] as Array<[string, number]>,
      kinds: ["checksum", "sequence"],
    },
    {
      name: "a wrong address for the second chunk",
      requests: [[CTRL_C_CHUNK_0, 64], ["55 0D 00 2E 1C 40 00 00" + CTRL_C_CHUNK_1.slice(23), 63], [COMMIT, 63]] as Array<[string, number]>,
      kinds: ["address", "sequence", "macro-area"],
    },
    {
      name: "a full chunk sent with 63 data bytes",
      requests: [[CTRL_C_CHUNK_0, 63], [CTRL_C_CHUNK_1, 63], [COMMIT, 63]] as Array<[string, number]>,
      kinds: ["length"],
    },
    {
      name: "the short last chunk sent with 64 data bytes",
      requests: [[CTRL_C_CHUNK_0, 64], [CTRL_C_CHUNK_1, 64], [COMMIT, 63]] as Array<[string, number]>,
      kinds: ["length"],
    },
    {
      name: "a commit without chunks",
      requests: [[COMMIT, 63]] as Array<[string, number]>,
      kinds: ["sequence"],
    },
    {
      name: "a chunk beyond the 2048-byte area",
      requests: [[CTRL_C_CHUNK_0, 64], ["55 0D 00 0B 38 F0 07 00", 64]] as Array<[string, number]>,
      kinds: ["checksum", "address"],
    },
  ])("violations for $name", async ({ requests, kinds }) => {
    const sim = createSimulatedHid({ granted: ["cable"], latencyMs: 0 });
    await upload(sim, requests);
    expect([...new Set(sim.violations.map((v) => v.kind))]).toEqual(kinds);
  });

  it("a wrong checksum leaves the committed area as it was", async () => {
    const sim = createSimulatedHid({ granted: ["cable"], latencyMs: 0 });
    await upload(sim, [
      [CTRL_C_CHUNK_0.replace("7C", "00"), 64],
      [CTRL_C_CHUNK_1, 63],
      [COMMIT, 63],
    ]);
    expect(sim.mouse.state.commits).toBe(0);
    expect(sim.decode.macros()).toEqual([]);
  });

  it("a key-table write between chunks is a sequence violation; a settings write is not", async () => {
    const sim = createSimulatedHid({ granted: ["cable"], latencyMs: 0 });
    const keys = "55 09 A5 22 2C 00 00 00 20 01 00 00 20 02 00 00 20 04 00 00 20 08 00 00 20 10 00 00 21 55 00 00 21 38 01 00 21 38 FF 00 21 AA 00 00 21 61 00 00";
    const settings = "55 0F AE 0A 2F 01 01 01 00 " + RECORD_FACTORY_HEX;
    await upload(sim, [
      [CTRL_C_CHUNK_0, 64],
      [settings, 64],
      [keys, 64],
      [CTRL_C_CHUNK_1, 63],
      [COMMIT, 63],
      [keys, 64],
    ]);
    expect(sim.violations.map((v) => [v.kind, v.command])).toEqual([["sequence", 0x09]]);
  });

  it("two uploads interleaving show as chunks out of order", async () => {
    const sim = createSimulatedHid({ granted: ["cable"], latencyMs: 0 });
    await upload(sim, [
      [CTRL_C_CHUNK_0, 64],
      [CTRL_C_CHUNK_0, 64],
      [CTRL_C_CHUNK_1, 63],
      [CTRL_C_CHUNK_1, 63],
      [COMMIT, 63],
      [COMMIT, 63],
    ]);
    expect(sim.violations.map((v) => v.kind)).toEqual(["sequence", "sequence"]);
    expect(sim.violations[0].message).toMatch(/follows a short chunk/);
  });

  it("an area of exactly 112 bytes travels as two full chunks", async () => {
    // Eleven records of one macro: ten key presses/releases of A, then one last release.
    const area = padded(fromHex("44 00"), 64).concat(fromHex("00 00 80 00"));
    for (let i = 0; i < 11; i++) area.push(0x05, 0x00, (i % 2 === 0 ? 0x42 : 0x02) | (i === 10 ? 0x80 : 0), 0x04);
    expect(area).toHaveLength(112);
    const chunk = (k: number) => {
      const data = area.slice(56 * k, 56 * k + 56);
      const head = [0x38, (56 * k) & 0xff, (56 * k) >> 8, 0];
      const sum = [...head, ...data].reduce((a, b) => a + b, 0) & 0xff;
      return toHex([0x55, 0x0d, 0x00, sum, ...head, ...data]);
    };
    const sim = createSimulatedHid({ granted: ["cable"], latencyMs: 0 });
    await upload(sim, [
      [chunk(0), 64],
      [chunk(1), 64],
      [COMMIT, 63],
    ]);
    expect(sim.violations).toEqual([]);
    expect(sim.decode.macros()[0].actions).toHaveLength(11);
  });
});
