// Small byte helpers shared by the simulated mouse, its decoders and its tests.

/** Two-digit upper-case hex of one byte. */
export function hex2(value: number): string {
  return (value & 0xff).toString(16).toUpperCase().padStart(2, "0");
}

/** Bytes as "55 0E A5 ..." (upper-case, space separated). */
export function toHex(bytes: ArrayLike<number>): string {
  return Array.from(bytes, hex2).join(" ");
}

/** Parses "55 0e a5", "550EA5" or "55,0E" into bytes. */
export function fromHex(text: string): number[] {
  const clean = text.replace(/0x/gi, "").replace(/[^0-9a-f]/gi, "");
  if (clean.length % 2 !== 0) throw new Error(`odd number of hex digits in "${text}"`);
  const out: number[] = [];
  for (let i = 0; i < clean.length; i += 2) out.push(parseInt(clean.slice(i, i + 2), 16));
  return out;
}

/** A zero-filled array of `length` bytes with `prefix` at its start. */
export function padded(prefix: ArrayLike<number>, length: number): number[] {
  const out = new Array<number>(length).fill(0);
  for (let i = 0; i < Math.min(prefix.length, length); i++) out[i] = prefix[i] & 0xff;
  return out;
}

export function le16(bytes: ArrayLike<number>, at: number): number {
  return (bytes[at] ?? 0) | ((bytes[at + 1] ?? 0) << 8);
}

export function putLe16(bytes: number[] | Uint8Array, at: number, value: number): void {
  bytes[at] = value & 0xff;
  bytes[at + 1] = (value >> 8) & 0xff;
}

/** Copies any BufferSource into a fresh Uint8Array. */
export function bufferSourceBytes(data: unknown): Uint8Array {
  if (data instanceof ArrayBuffer) return new Uint8Array(data.slice(0));
  if (ArrayBuffer.isView(data)) {
    return new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength));
  }
  // Cross-realm buffers (another frame, Node's vm) fail instanceof; accept their shape.
  if (data && typeof data === "object" && typeof (data as ArrayBuffer).byteLength === "number") {
    const v = data as { buffer?: ArrayBuffer; byteOffset?: number; byteLength: number };
    if (v.buffer) return new Uint8Array(v.buffer.slice(v.byteOffset ?? 0, (v.byteOffset ?? 0) + v.byteLength));
    return new Uint8Array((data as ArrayBuffer).slice(0));
  }
  throw new TypeError("Failed to execute 'sendReport' on 'HIDDevice': The provided value is not of type '(ArrayBuffer or ArrayBufferView)'.");
}

/** Text to bytes, one byte per character code (only codes 0-255 are kept as they are). */
export function asciiBytes(text: string): number[] {
  return Array.from(text, (c) => c.charCodeAt(0) & 0xff);
}
