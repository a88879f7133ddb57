import { describe, expect, it } from "vitest";
import { tiltTransform } from "./TiltCard";

describe("tiltTransform", () => {
  const box = { left: 100, top: 50, width: 252, height: 476 };
  const centre = { x: 100 + 126, y: 50 + 238 };

  it.each([
    ["at the centre nothing tilts", centre.x, centre.y, 0, 0],
    ["50 px right of the centre turns 5° about the vertical axis", centre.x + 50, centre.y, 5, 0],
    ["the right edge gives 12.6°", 100 + 252, centre.y, 12.6, 0],
    ["the top-left corner gives −12.6° and −23.8°", 100, 50, -12.6, -23.8],
  ])("%s", (_name, x, y, ry, rx) => {
    const [, gotY, gotX] = /rotateY\((-?[\d.]+)deg\) rotateX\((-?[\d.]+)deg\)/.exec(tiltTransform(box, x, y, 10))!;
    expect(Number(gotY)).toBeCloseTo(ry, 6);
    expect(Number(gotX)).toBeCloseTo(rx, 6);
  });
});
