import { startTransition, useEffect, useRef, useState } from "react";

/**
 * Which panels of a row (tabs, of which one shows) are created: the selected
 * one at once, every one from just after the first frame, in a render that
 * gives way to input. What shows first is drawn without waiting for the
 * panels nobody sees yet; a panel once created stays.
 */
export function useCreatedPanels(selected: number): (index: number) => boolean {
  const every = useTrueAfterFirstFrame();
  const created = useRef(new Set<number>());
  created.current.add(selected);
  return (index) => every || created.current.has(index);
}

/** False until the first frame has been drawn, then true. */
function useTrueAfterFirstFrame(): boolean {
  const [drawn, setDrawn] = useState(false);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    // The frame's callback runs before it is drawn; the timer after.
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => startTransition(() => setDrawn(true)), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);
  return drawn;
}
