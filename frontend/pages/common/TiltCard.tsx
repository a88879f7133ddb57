// Tilts its content after the pointer: the further the pointer is from the
// centre, the more the content turns towards it.
import { useState, type MouseEvent, type ReactNode } from "react";

export interface TiltCardProps {
  children?: ReactNode;
  className?: string;
  containerClassName?: string;
  /** Pixels of pointer offset per degree of tilt. */
  value?: number;
}

export const TILT_REST = "rotateY(0deg) rotateX(0deg)";

/** The transform for a pointer at (x, y) over an element with the given rectangle. */
export function tiltTransform(
  rect: { left: number; top: number; width: number; height: number },
  x: number,
  y: number,
  value: number,
): string {
  const ry = (x - rect.left - rect.width / 2) / value;
  const rx = (y - rect.top - rect.height / 2) / value;
  return `rotateY(${ry}deg) rotateX(${rx}deg)`;
}

export function TiltCard({ children, className, containerClassName, value = 10 }: TiltCardProps) {
  const [transform, setTransform] = useState(TILT_REST);

  const onMouseMove = (event: MouseEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    setTransform(tiltTransform(rect, event.clientX, event.clientY, value));
  };

  return (
    <div
      className={containerClassName}
      style={{ display: "flex", alignItems: "center", justifyContent: "center", perspective: "1000px" }}
    >
      <div
        className={className}
        data-testid="tilt-card"
        onMouseMove={onMouseMove}
        onMouseLeave={() => setTransform(TILT_REST)}
        style={{
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          position: "relative",
          transformStyle: "preserve-3d",
          transition: "all 200ms linear",
          transform,
        }}
      >
        {children}
      </div>
    </div>
  );
}
