// The recorder: what one keyboard or mouse event that reaches the document
// while recording adds to the step list. Plain code; the step list feeds it
// the events with their time stamps.
import type { MacroAction } from "../../model/types";
import { DELAY_STEP_MAX_MS, newStepId, StepKind } from "./steps";

export type RecordedEventType = "keydown" | "keyup" | "mousedown" | "mouseup";

/** The parts of a DOM event the recorder reads. */
export interface RecordedEvent {
  type: RecordedEventType;
  timeStamp: number;
  /** Keyboard events. */
  code?: string;
  key?: string;
  repeat?: boolean;
  /** Mouse events. */
  button?: number;
  /** Mouse events: the press landed on one of the editor's controls (see `isOnControl`). */
  onControl?: boolean;
}

export interface RecorderSettings {
  /** The standard delay's switch: on, every pause is `delay`; off, pauses are measured. */
  useDelay: boolean;
  delay: number;
}

export interface RecordResult {
  steps: MacroAction[];
  /** The new clock base: this event's time stamp. */
  base: number;
}

/** Delay steps for a pause: one step, or several of at most 16000 ms that add up to it. */
export function pauseSteps(ms: number): MacroAction[] {
  const out: MacroAction[] = [];
  let rest = Math.max(0, Math.trunc(ms));
  do {
    const part = Math.min(rest, DELAY_STEP_MAX_MS);
    out.push({ id: newStepId(), type: StepKind.DELAY, action: "", delay: part });
    rest -= part;
  } while (rest > 0);
  return out;
}

/** Marks the recorder's own controls (Record, Resume, Pause): no press anywhere on them is recorded. */
export const RECORDER_CONTROL_ATTRIBUTE = "data-recorder-control";

const SVG_NAMESPACE = "http://www.w3.org/2000/svg";

/**
 * Whether a press is left out of the recording: its target is a button or an
 * element of a drawing (the editor's buttons and icons), or it lies anywhere
 * on the recorder's own controls. A press on the text or the face of a step
 * card is recorded, even where the card is drawn as a button.
 */
export function isOnControl(target: EventTarget | null): boolean {
  const element = target as Element | null;
  if (!element || typeof element.closest !== "function") return false;
  if (element.closest(`[${RECORDER_CONTROL_ATTRIBUTE}]`) !== null) return true;
  return element.namespaceURI === SVG_NAMESPACE || element.localName === "button";
}

/**
 * The step list after one event, or null when the event is not recorded (an
 * auto-repeated key, a press on the editor's own controls). Appends a pause
 * first when the list already holds a step: the standard delay, or the whole
 * milliseconds since the clock base.
 */
export function recordEvent(
  steps: readonly MacroAction[],
  event: RecordedEvent,
  base: number,
  settings: RecorderSettings,
): RecordResult | null {
  const keyboard = event.type === "keydown" || event.type === "keyup";
  let step: MacroAction;
  if (keyboard) {
    if (event.type === "keydown" && event.repeat) return null;
    const code = event.code === "" && event.key === "Shift" ? "ShiftRight" : (event.code ?? "");
    step = { id: newStepId(), type: StepKind.KEY, webCode: code, action: event.type };
  } else {
    if (event.onControl) return null;
    step = { id: newStepId(), type: StepKind.MOUSE_BUTTON, webCode: String(event.button ?? 0), action: event.type };
  }
  const pause = settings.useDelay ? settings.delay : Math.floor(event.timeStamp - base);
  const next = steps.length > 0 ? [...steps, ...pauseSteps(pause), step] : [...steps, step];
  return { steps: next, base: event.timeStamp };
}

