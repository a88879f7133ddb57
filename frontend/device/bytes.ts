// Byte helpers shared by the protocol and the macro area.

/** [low, high] → high × 256 + low. */
export function fromLE16(bytes: readonly number[]): number {
  return (bytes[1] ?? 0) * 256 + (bytes[0] ?? 0);
}

/** value → [value AND 0xFF, value >> 8]; the high byte is left for the wire to bring into range. */
export function toLE16(value: number): [number, number] {
  return [value & 0xff, value >> 8];
}

export function lowByte(value: number): number {
  return value & 0xff;
}

export function highByte(value: number): number {
  return (value >> 8) & 0xff;
}

/** Each whole number from 0 to 255 becomes the character with that code; anything else is dropped. */
export function bytesToChars(values: readonly unknown[]): string[] {
  const out: string[] = [];
  for (const v of values) {
    if (typeof v === "number" && Number.isInteger(v) && v >= 0 && v <= 255) out.push(String.fromCharCode(v));
  }
  return out;
}

/** A request entry as it goes out: its value modulo 256 (fractions cut), 0 for anything that is not a number. */
export function wireByte(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return 0;
  const whole = Math.trunc(value);
  return ((whole % 256) + 256) % 256;
}

/** Two-digit lower-case hexadecimal of a value brought down to a whole number and limited to 0-255 (diagnostics). */
export function hex2(value: unknown): string {
  const n = typeof value === "number" && Number.isFinite(value) ? Math.min(255, Math.max(0, Math.trunc(value))) : 0;
  return n.toString(16).padStart(2, "0");
}
