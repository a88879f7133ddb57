// Small helpers shared by the build-time generators that write C++ sources.
import fs from "node:fs";
import path from "node:path";

// Escapes bytes for the inside of a C++ narrow string literal. Printable ASCII
// stays as it is; everything else becomes a three-digit octal escape, which
// cannot run into a following digit.
export function cEscape(bytes) {
  let out = "";
  for (const b of bytes) {
    if (b === 0x22) out += '\\"';
    else if (b === 0x5c) out += "\\\\";
    else if (b === 0x3f) out += "\\?"; // no trigraphs
    else if (b >= 0x20 && b < 0x7f) out += String.fromCharCode(b);
    else out += "\\" + b.toString(8).padStart(3, "0");
  }
  return out;
}

// Writes a file only when its content changes, so an unchanged result does
// not make the build recompile what depends on it.
export function writeIfChanged(file, content) {
  const data = Buffer.isBuffer(content) ? content : Buffer.from(content, "utf8");
  try {
    if (fs.readFileSync(file).equals(data)) return false;
  } catch {
    // missing: write it
  }
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const tmp = `${file}.tmp-${process.pid}`;
  fs.writeFileSync(tmp, data);
  fs.renameSync(tmp, file);
  return true;
}
