import { describe, expect, it } from "vitest";
import {
  buildMacroArea,
  checkMacroArea,
  MACRO_COMMIT_REQUEST,
  MacroAreaError,
  macroAreaSize,
  macroChunks,
  macroRecords,
  parseMoveText,
  type MacroStep,
} from "./macroArea";

const down = (webCode: string): MacroStep => ({ type: 1, action: "keydown", webCode });
const up = (webCode: string): MacroStep => ({ type: 1, action: "keyup", webCode });
const wait = (delay?: number): MacroStep => ({ type: 2, action: "", delay });
const mouse = (action: "mousedown" | "mouseup", webCode: string | number, delay?: number): MacroStep => ({
  type: 3,
  action,
  webCode,
  delay,
});
const move = (webCode: string, delay?: number): MacroStep => ({ type: 6, action: "move", webCode, delay });

const CTRL_C = {
  name: "copy",
  actions: [down("ControlLeft"), wait(20), down("KeyC"), wait(30), up("KeyC"), wait(10), up("ControlLeft")],
};

describe("the Ctrl+C macro", () => {
  it("gives its four records", () => {
    expect(macroRecords(CTRL_C)).toEqual([
      [0x14, 0x00, 0x41, 0x01],
      [0x1e, 0x00, 0x42, 0x06],
      [0x0a, 0x00, 0x02, 0x06],
      [0x02, 0x00, 0x81, 0x01],
    ]);
  });

  it("gives an 84-byte area with slot 0 at 68", () => {
    const area = buildMacroArea([CTRL_C]);
    expect(area.bytes).toHaveLength(84);
    expect(area.bytes.slice(0, 2)).toEqual([0x44, 0x00]);
    expect(area.bytes.slice(2, 64).every((b) => b === 0)).toBe(true);
    expect(area.bytes.slice(64, 68)).toEqual([0x00, 0x00, 0x80, 0x00]);
    expect(area.bytes.slice(68)).toEqual([0x14, 0, 0x41, 1, 0x1e, 0, 0x42, 6, 0x0a, 0, 0x02, 6, 0x02, 0, 0x81, 1]);
  });

  it("is sent as a full chunk (checksum 0x7C) and a short one (checksum 0x26)", () => {
    const [c0, c1, ...rest] = macroChunks(buildMacroArea([CTRL_C]).bytes);
    expect(rest).toEqual([]);
    expect(c0).toHaveLength(65); // report id + 64 data bytes
    expect(c0.slice(0, 11)).toEqual([0, 0x55, 0x0d, 0x00, 0x7c, 0x38, 0x00, 0x00, 0x00, 0x44, 0x00]);
    expect(c0.slice(11).every((b) => b === 0)).toBe(true);
    expect(c1).toHaveLength(64); // report id + 63 data bytes: the short last chunk
    expect(c1.slice(0, 9)).toEqual([0, 0x55, 0x0d, 0x00, 0x26, 0x1c, 0x38, 0x00, 0x00]);
    expect(c1.slice(9)).toEqual([
      0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x00,
      0x14, 0, 0x41, 1, 0x1e, 0, 0x42, 6, 0x0a, 0, 0x02, 6, 0x02, 0, 0x81, 1,
      ...new Array(63 - 8 - 28).fill(0),
    ]);
    expect(MACRO_COMMIT_REQUEST).toEqual([0, 0x55, 0x10, 0xa5, 0x22, 0x00, 0x00, 0x00, 0x05, ...new Array(63 - 8).fill(0)]);
  });
});

describe("the empty macro list", () => {
  it("is 68 bytes in two chunks with checksums 0x38 and 0xC4", () => {
    const area = buildMacroArea([]);
    expect(area.bytes).toEqual([...new Array(64).fill(0), 0, 0, 0x80, 0]);
    const [c0, c1] = macroChunks(area.bytes);
    expect(c0).toEqual([0, 0x55, 0x0d, 0x00, 0x38, 0x38, 0x00, 0x00, 0x00, ...new Array(56).fill(0)]);
    expect(c1).toEqual([0, 0x55, 0x0d, 0x00, 0xc4, 0x0c, 0x38, 0x00, 0x00, ...new Array(8).fill(0), 0, 0, 0x80, 0, ...new Array(63 - 20).fill(0)]);
  });
});

describe("records", () => {
  it.each<[string, MacroStep[], number[][]]>([
    ["right press with a 50 ms delay after it", [mouse("mousedown", "2"), wait(50)], [[0x32, 0x00, 0xc3, 0x02]]],
    ["right press then release", [mouse("mousedown", "2"), wait(50), mouse("mouseup", "2")], [
      [0x32, 0x00, 0x43, 0x02],
      [0x02, 0x00, 0x83, 0x02],
    ]],
    ["move x -3 y 20, delay 10, last", [move("{x:-3,y:20}", 10)], [[0x0a, 0x40, 0xc6, 0x3f]]],
    ["move up and left with a long delay", [move("{x:-15,y:-1}", 1000), down("KeyA")], [
      [0xe8, 0x03 | 0x40 | 0x80, 0x46, 0xf1],
      [0x02, 0x00, 0xc2, 0x04],
    ]],
    ["move without a delay takes 10 ms", [move("{x:1,y:1}")], [[0x0a, 0x00, 0xc6, 0x11]]],
    ["unparsable move moves by (0, 0)", [move("nowhere", 5)], [[0x05, 0x00, 0xc6, 0x00]]],
    ["begins with a delay: a pause first, the next delay merged", [wait(100), wait(200), down("KeyA")], [
      [0x2c, 0x01, 0x02, 0x00],
      [0x02, 0x00, 0xc2, 0x04],
    ]],
    ["delay step of 0 or none counts 10", [down("KeyA"), wait(0), wait()], [[0x14, 0x00, 0xc2, 0x04]]],
    ["delay after a move is a pause, not a longer move", [move("{x:2,y:3}", 10), wait(40)], [
      [0x0a, 0x00, 0x46, 0x23],
      [0x28, 0x00, 0x82, 0x00],
    ]],
    ["9000 then 8000: the key keeps 9000, a pause of 8000 follows", [down("KeyA"), wait(9000), wait(8000)], [
      [0x28, 0x23, 0x42, 0x04],
      [0x40, 0x1f, 0x82, 0x00],
    ]],
    ["merging up to exactly 16000", [down("KeyA"), wait(8000), wait(8000)], [[0x80, 0x3e, 0xc2, 0x04]]],
    ["right-hand modifier takes its bit", [down("AltRight"), up("MetaRight")], [
      [0x02, 0x00, 0x41, 0x40],
      [0x02, 0x00, 0x81, 0x80],
    ]],
    ["key without usage gives code 0", [down("IntlBackslash")], [[0x02, 0x00, 0xc2, 0x00]]],
    ["a button kept as a number is the same button as its digit text", [mouse("mousedown", 2), wait(50), mouse("mouseup", "2")], [
      [0x32, 0x00, 0x43, 0x02],
      [0x02, 0x00, 0x83, 0x02],
    ]],
    ["unknown button number is the left button", [mouse("mousedown", "7"), mouse("mouseup", "4")], [
      [0x02, 0x00, 0x43, 0x01],
      [0x02, 0x00, 0x83, 0x10],
    ]],
    ["middle and back buttons", [mouse("mousedown", "1"), mouse("mousedown", "3")], [
      [0x02, 0x00, 0x43, 0x04],
      [0x02, 0x00, 0xc3, 0x08],
    ]],
    ["unknown step types add nothing", [{ type: 9, action: "x" }, down("KeyB")], [[0x02, 0x00, 0xc2, 0x05]]],
  ])("%s", (_case, actions, records) => {
    expect(macroRecords({ actions })).toEqual(records);
  });

  it.each<[string, MacroStep[], number[][]]>([
    ["key delay above 65535 is clamped, not wrapped", [{ ...down("KeyA"), delay: 70000 }], [[0xff, 0xff, 0xc2, 0x04]]],
    ["pause above 65535 is clamped", [down("KeyA"), wait(70000)], [
      [0x02, 0x00, 0x42, 0x04],
      [0xff, 0xff, 0x82, 0x00],
    ]],
    ["move delay above 16383 is clamped", [move("{x:0,y:0}", 20000)], [[0xff, 0x3f, 0xc6, 0x00]]],
    ["move distance above 15 is limited", [move("{x:100,y:-40}", 10)], [[0x0a, 0x80, 0xc6, 0xff]]],
    ["negative key delay counts as none", [{ ...down("KeyA"), delay: -5 }], [[0x02, 0x00, 0xc2, 0x04]]],
    ["negative delay step counts 10", [down("KeyA"), wait(-100)], [[0x0a, 0x00, 0xc2, 0x04]]],
  ])("%s", (_case, actions, records) => {
    expect(macroRecords({ actions })).toEqual(records);
  });
});

describe("header", () => {
  it("a macro without steps points at the empty record and moves no one else", () => {
    const one = { actions: [down("KeyA"), up("KeyA")] };
    const area = buildMacroArea([one, { actions: [] }, one, {}]);
    expect(area.offsets.slice(0, 5)).toEqual([68, 64, 76, 64, 0]);
    expect(area.bytes.slice(0, 10)).toEqual([0x44, 0, 0x40, 0, 0x4c, 0, 0x40, 0, 0, 0]);
    expect(area.recordCount).toBe(4);
  });

  it("offsets above 255 use the high byte", () => {
    const long = { actions: Array.from({ length: 60 }, () => down("KeyA")) };
    const area = buildMacroArea([long, long]);
    expect(area.offsets[1]).toBe(68 + 240);
    expect(area.bytes.slice(2, 4)).toEqual([308 & 0xff, 1]);
  });
});

describe("chunking", () => {
  it("an area of exactly 112 bytes is two full chunks", () => {
    const m = { actions: Array.from({ length: 11 }, () => down("KeyA")) };
    const chunks = macroChunks(buildMacroArea([m]).bytes);
    expect(chunks.map((c) => [c.length, c[5], c[6]])).toEqual([
      [65, 56, 0],
      [65, 56, 56],
    ]);
  });

  it("a full 2048-byte area is 37 chunks, the last of 32 bytes at 2016", () => {
    const m = { actions: Array.from({ length: 495 }, () => down("KeyA")) };
    const area = buildMacroArea([m]);
    expect(area.bytes).toHaveLength(2048);
    const chunks = macroChunks(area.bytes);
    expect(chunks).toHaveLength(37);
    const last = chunks[36];
    expect([last[5], last[6] | (last[7] << 8)]).toEqual([32, 2016]);
    for (const c of chunks) {
      const sum = c.slice(5).reduce((a, b) => a + b, 0) & 0xff;
      expect(c[4]).toBe(sum);
    }
  });

  it("addresses of bank 1 start at 2048", () => {
    const chunks = macroChunks(buildMacroArea([]).bytes, 1);
    expect(chunks.map((c) => c[6] | (c[7] << 8))).toEqual([2048, 2104]);
  });
});

describe("limits", () => {
  const key = { actions: [down("KeyA")] };
  it("32 macros fit, 33 do not", () => {
    expect(checkMacroArea(new Array(32).fill(key))).toBeNull();
    const error = checkMacroArea(new Array(33).fill(key));
    expect(error).toBeInstanceOf(MacroAreaError);
    expect(error).toMatchObject({ reason: "tooManyMacros", noticeKey: "maxLimit", macroCount: 33 });
    expect(() => buildMacroArea(new Array(33).fill(key))).toThrow(MacroAreaError);
  });

  it("495 records fit, 496 do not", () => {
    const of = (n: number) => [{ actions: Array.from({ length: n }, () => down("KeyA")) }];
    expect(macroAreaSize(of(495))).toBe(2048);
    expect(checkMacroArea(of(495))).toBeNull();
    expect(checkMacroArea(of(496))).toMatchObject({ reason: "areaTooLarge", noticeKey: "macroMemoryFull", areaBytes: 2052 });
  });

  // Every upload is checked so: the action decides a record's kind, so a step must carry one of its own kind.
  it.each<[string, MacroStep, boolean]>([
    ["a key press", down("KeyA"), true],
    ["a key step with a button action (a button record 0x1D)", { type: 1, action: "mousedown", webCode: "KeyA" }, false],
    ["a key step without an action", { type: 1, webCode: "KeyA" }, false],
    ["a key step whose code is a number", { type: 1, action: "keyup", webCode: 4 }, false],
    ["a button press", mouse("mousedown", "0"), true],
    ["a button release by number", mouse("mouseup", 2), true],
    ["a button step with a key action", { type: 3, action: "keyup", webCode: "0" }, false],
    ["a recorded delay", wait(20), true],
    ["a delay inserted by hand", { type: 2, action: "time", delay: 0 }, true],
    ["a delay with a button action", { type: 2, action: "mousedown", delay: 20 }, false],
    ["a delay of NaN", { type: 2, action: "", delay: Number.NaN }, false],
    ["a move", move("{x:1,y:1}", 10), true],
    ["a move with a key action", { type: 6, action: "keydown", webCode: "{x:1,y:1}" }, false],
    ["a step of a kind the mouse does not play", { type: 5, action: "anything" }, true],
  ])("%s: %s", (_label, step, fits) => {
    const problem = checkMacroArea([{ name: "ok", actions: [down("KeyA")] }, { name: "M", actions: [up("KeyA"), step] }]);
    if (fits) expect(problem).toBeNull();
    else expect(problem).toMatchObject({ reason: "badStep", noticeKey: "macroStepInvalid", message: expect.stringContaining('macro 1 "M"') });
    if (!fits) expect(() => buildMacroArea([{ actions: [step] }])).toThrow(MacroAreaError);
  });

  it("merged delays do not count as records", () => {
    const steps = [down("KeyA"), ...Array.from({ length: 1000 }, () => wait(5))];
    expect(macroAreaSize([{ actions: steps }])).toBe(68 + 4 * 1);
  });
});

describe("parseMoveText", () => {
  it.each<[string | undefined, boolean, { signedX: number; signedY: number } | undefined]>([
    ["{x:5,y:-3}", false, { signedX: 5, signedY: -3 }],
    ["{x:5,y:-3}", true, { signedX: 5, signedY: -3 }],
    ["x: 5 y: -3", false, { signedX: 5, signedY: -3 }],
    ["x: 5 y: -3", true, undefined],
    ["{X:5,Y:-3}", false, undefined],
    ["  {y:7, x:-12}  ", true, { signedX: -12, signedY: 7 }],
    ["{x:5}", false, undefined],
    ["", false, undefined],
    [undefined, false, undefined],
    ["{x:-0,y:0}", false, { signedX: -0, signedY: 0 }],
  ])("%j (brace %s)", (text, requireBracePrefix, expected) => {
    expect(parseMoveText(text, { requireBracePrefix })).toEqual(expected);
  });
});

describe("a negative key delay", () => {
  it("does not shorten the delay merged into it", () => {
    expect(macroRecords({ actions: [{ ...down("KeyA"), delay: -50 }, wait(30)] })).toEqual([[0x1e, 0x00, 0xc2, 0x04]]);
  });
});
