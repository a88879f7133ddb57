// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { MacroAction } from "../../model/types";
import { isOnControl, pauseSteps, RECORDER_CONTROL_ATTRIBUTE, recordEvent, type RecordedEvent, type RecorderSettings } from "./recorder";

/** Feeds events through the recorder, starting from `steps` and the clock base of the Record click. */
function record(events: RecordedEvent[], settings: RecorderSettings, steps: MacroAction[] = [], clickAt = 0) {
  let base = clickAt;
  let list = steps;
  for (const event of events) {
    const result = recordEvent(list, event, base, settings);
    if (!result) continue;
    list = result.steps;
    base = result.base;
  }
  return list.map((s) => (s.type === 2 ? `${s.delay}` : `${s.action} ${s.webCode}`));
}

const key = (type: "keydown" | "keyup", code: string, timeStamp: number, extra: Partial<RecordedEvent> = {}): RecordedEvent => ({
  type,
  code,
  key: code,
  timeStamp,
  ...extra,
});
const press = (type: "mousedown" | "mouseup", button: number, timeStamp: number, onControl = false): RecordedEvent => ({
  type,
  button,
  timeStamp,
  onControl,
});

const STANDARD = { useDelay: true, delay: 50 };
const MEASURED = { useDelay: false, delay: 50 };
const A_THEN_B = [key("keydown", "KeyA", 1003.7), key("keyup", "KeyA", 1120.2), key("keydown", "KeyB", 1500), key("keyup", "KeyB", 1510.9)];

describe("recording", () => {
  it.each<[string, RecordedEvent[], RecorderSettings, string[]]>([
    ["A then B, standard delay 50", A_THEN_B, STANDARD, ["keydown KeyA", "50", "keyup KeyA", "50", "keydown KeyB", "50", "keyup KeyB"]],
    ["A then B, measured: whole ms, the wait before the first event not counted", A_THEN_B, MEASURED, [
      "keydown KeyA", "116", "keyup KeyA", "379", "keydown KeyB", "10", "keyup KeyB",
    ]],
    ["a held key records one keydown", [key("keydown", "KeyA", 10), key("keydown", "KeyA", 40, { repeat: true }), key("keyup", "KeyA", 90)], STANDARD, [
      "keydown KeyA", "50", "keyup KeyA",
    ]],
    ["a Shift without a code is the right Shift", [key("keydown", "", 5, { key: "Shift" }), key("keyup", "", 9, { key: "Shift" })], STANDARD, [
      "keydown ShiftRight", "50", "keyup ShiftRight",
    ]],
    ["presses on the editor's controls are not recorded", [press("mousedown", 0, 10, true), press("mouseup", 0, 20, true)], STANDARD, []],
    ["a click on a card records button 0 down and up", [press("mousedown", 0, 10), press("mouseup", 0, 95)], MEASURED, ["mousedown 0", "85", "mouseup 0"]],
    ["a 70 s pause becomes delay steps of at most 16000 that add up to it", [key("keydown", "KeyA", 0), key("keyup", "KeyA", 70_000)], MEASURED, [
      "keydown KeyA", "16000", "16000", "16000", "16000", "6000", "keyup KeyA",
    ]],
  ])("%s", (_name, events, settings, steps) => {
    expect(record(events, settings)).toEqual(steps);
  });

  it("resuming on a macro with steps adds a delay measured from the Resume click first", () => {
    const existing: MacroAction[] = [{ id: "x", type: 1, action: "keyup", webCode: "KeyZ" }];
    expect(record([key("keydown", "KeyA", 2300)], MEASURED, existing, 2000)).toEqual(["keyup KeyZ", "300", "keydown KeyA"]);
    expect(record([key("keydown", "KeyA", 2300)], STANDARD, existing, 2000)).toEqual(["keyup KeyZ", "50", "keydown KeyA"]);
  });

  it("records button steps with the number as a digit text and every step with a new id", () => {
    const result = recordEvent([], press("mousedown", 2, 10), 0, STANDARD)!;
    expect(result.steps[0]).toMatchObject({ type: 3, webCode: "2", action: "mousedown" });
    expect(typeof result.steps[0].id).toBe("string");
  });
});

describe("pauses", () => {
  it.each([
    [0, [0]],
    [16000, [16000]],
    [16001, [16000, 1]],
    [32000, [16000, 16000]],
  ])("%d ms gives %j", (ms, parts) => {
    expect(pauseSteps(ms).map((s) => s.delay)).toEqual(parts);
  });
});

describe("the editor's own controls", () => {
  it("leaves out presses whose target is a button or a drawing, and any press on the recorder's own button", () => {
    document.body.innerHTML = `
      <button id="delete"><svg id="cross"><path id="cross-line"/></svg></button>
      <button id="record" ${RECORDER_CONTROL_ATTRIBUTE}><span id="record-icon"></span><span id="record-text">Pause</span></button>
      <button id="button-card"><span id="button-card-text">X 3</span></button>
      <div id="card"><span id="text">A</span></div>`;
    const ROWS: Array<[string | null, boolean]> = [
      ["delete", true],
      ["cross", true],
      ["cross-line", true],
      ["record", true],
      ["record-icon", true],
      ["record-text", true],
      // The text inside a button-like card is a press on the card: recorded.
      ["button-card-text", false],
      ["card", false],
      ["text", false],
      [null, false],
    ];
    for (const [id, leftOut] of ROWS) {
      expect(isOnControl(id === null ? null : document.getElementById(id)), String(id)).toBe(leftOut);
    }
  });
});
