// The faces the device view's first frame draws its texts in, looked up while
// the device list waits for a click. The engine finds a face for each size,
// weight and rendering of the frame's font stack by asking the system for every
// family of the stack in turn, about a millisecond a family where it is not
// installed; the first connect's view needs some forty such answers that the
// list never asked, and waited for them in its first layout. Once asked, the
// answers stay for the page's life. The probe's text takes the family from the
// page's body, as the view's texts do.
import { whenPageIdle } from "./common/whenPageIdle";

/** How a text of the view is drawn: px size, weight, and the text rendering (buttons and fields draw with "auto"). */
export interface ViewFace {
  size: number;
  weight: number;
  rendering: "auto" | "optimizeLegibility";
}

/** The faces of the device view's first frame (the key page, the header, the sidebar, the status bar). */
export const VIEW_FACES: readonly ViewFace[] = [
  ...[
    [13, 400],
    [14, 400],
    [14, 500],
    [14, 600],
    [14, 700],
    [16, 400],
    [16, 700],
    [20, 700],
  ].map(([size, weight]) => ({ size, weight, rendering: "optimizeLegibility" as const })),
  ...[
    [13, 400],
    [14, 400],
    [14, 600],
    [16, 400],
    [16, 700],
    [20, 700],
  ].map(([size, weight]) => ({ size, weight, rendering: "auto" as const })),
];

/** What `warmViewFaces` needs of the page: a document and a way to wait for idle time. */
export interface FaceWarmingHost {
  document: Document;
  whenIdle(task: () => void): () => void;
}

const browserHost = (): FaceWarmingHost => ({ document, whenIdle: whenPageIdle });

let warmed = false;

/**
 * Lays out a short text in each of the view's faces, one face per idle period so that
 * the list stays responsive, once per page. Returns a function that stops what is left.
 */
export function warmViewFaces(host: FaceWarmingHost = browserHost(), faces: readonly ViewFace[] = VIEW_FACES): () => void {
  if (warmed) return () => undefined;
  warmed = true;
  let next = 0;
  let cancel: (() => void) | undefined;
  const step = () => {
    const face = faces[next++];
    if (!face) return;
    const doc = host.document;
    const box = doc.createElement("div");
    box.setAttribute("aria-hidden", "true");
    box.style.cssText = "position:fixed;left:0;top:0;width:0;height:0;overflow:hidden;visibility:hidden;pointer-events:none;contain:strict";
    const text = doc.createElement("span");
    text.style.fontSize = `${face.size}px`;
    text.style.fontWeight = String(face.weight);
    text.style.textRendering = face.rendering;
    text.textContent = "Aa0";
    box.appendChild(text);
    doc.body.appendChild(box);
    void box.offsetWidth; // the layout that looks the face up
    box.remove();
    cancel = host.whenIdle(step);
  };
  cancel = host.whenIdle(step);
  return () => {
    cancel?.();
    // Stopped before the end: a later call starts again.
    if (next < faces.length) warmed = false;
  };
}
