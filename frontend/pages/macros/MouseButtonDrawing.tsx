// A mouse drawn from above with one of its buttons marked: left, wheel,
// right, or (seen from the side) the back or forward button.
import { roleColor } from "../../app/theme";
const NAVY = roleColor("fg.panel");

export function MouseButtonDrawing({ button, opacity }: { button: number; opacity: number }) {
  const side = button === 3 || button === 4;
  const width = side ? 44 : 40;
  // The body sits on the right in the side drawings, leaving room for the side buttons.
  const x0 = side ? 8 : 4;
  const body = `M${x0 + 16} 4 C${x0 + 6} 4 ${x0} 11 ${x0} 22 V36 C${x0} 46 ${x0 + 7} 51 ${x0 + 16} 51 C${x0 + 25} 51 ${x0 + 32} 46 ${x0 + 32} 36 V22 C${x0 + 32} 11 ${x0 + 26} 4 ${x0 + 16} 4 Z`;
  const mid = x0 + 16;
  return (
    <svg data-testid="mouse-drawing" data-button={button} width={width} height={54} viewBox={`0 0 ${width} 54`} style={{ opacity }}>
      {button === 0 ? <path d={`M${mid} 4 C${x0 + 6} 4 ${x0} 11 ${x0} 22 V24 H${mid} Z`} fill={NAVY} /> : null}
      {button === 2 ? <path d={`M${mid} 4 C${x0 + 26} 4 ${x0 + 32} 11 ${x0 + 32} 22 V24 H${mid} Z`} fill={NAVY} /> : null}
      <path d={body} fill="none" stroke={NAVY} strokeWidth={2} />
      <line x1={x0} y1={24} x2={x0 + 32} y2={24} stroke={NAVY} strokeWidth={1.5} />
      <line x1={mid} y1={4} x2={mid} y2={24} stroke={NAVY} strokeWidth={1.5} />
      <rect x={mid - 2.5} y={10} width={5} height={9} rx={2.5} fill={button === 1 ? NAVY : roleColor("surface.panel")} stroke={NAVY} strokeWidth={1.5} />
      {side ? (
        <>
          <rect x={1} y={27} width={6} height={8} rx={2} fill={button === 4 ? NAVY : "none"} stroke={NAVY} strokeWidth={1.5} />
          <rect x={1} y={37} width={6} height={8} rx={2} fill={button === 3 ? NAVY : "none"} stroke={NAVY} strokeWidth={1.5} />
        </>
      ) : null}
    </svg>
  );
}
