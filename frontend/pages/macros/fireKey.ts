// The fire-key panel's two fields. What applying the fire key does is the
// device context's (context/fireKeyMacros).
const INTERVAL_FIELD = { min: 1, max: 16000 };
const CLICKS_FIELD = { min: 0, max: 100 };

const clamp = (v: number, r: { min: number; max: number }) => Math.min(r.max, Math.max(r.min, v));

/** The interval field after a change: its leading integer, 1 when there is none, within 1..16000. */
export function intervalFieldValue(text: string): number {
  const v = parseInt(text, 10);
  return Number.isNaN(v) ? INTERVAL_FIELD.min : clamp(v, INTERVAL_FIELD);
}

/** The clicks field after a change: its leading integer, 0 when there is none, within 0..100. */
export function clicksFieldValue(text: string): number {
  const v = parseInt(text, 10);
  return Number.isNaN(v) ? CLICKS_FIELD.min : clamp(v, CLICKS_FIELD);
}

