// A menu's list takes the focus once it is drawn. The toolkit focuses the list
// in the frame after the menu opens; on a slow machine the list's opening has
// not begun by then and the list is still hidden, so the focus went nowhere
// and the keyboard did not reach the menu.
import { useEffect, type RefObject } from "react";

/** How many frames the list may stay hidden after the menu opened before the watch gives up. */
export const SHOWN_WATCH_FRAMES = 600;

/** While `open`: once `list` is drawn, it takes the focus unless the focus is in it already. */
export function useFocusWhenShown(list: RefObject<HTMLElement | null>, open: boolean): void {
  useEffect(() => {
    if (!open) return;
    let frames = 0;
    let frame = 0;
    const look = () => {
      const element = list.current;
      if (!element) return;
      if (getComputedStyle(element).visibility !== "visible") {
        if (++frames < SHOWN_WATCH_FRAMES) frame = requestAnimationFrame(look);
        return;
      }
      if (!element.contains(document.activeElement)) element.focus();
    };
    frame = requestAnimationFrame(look);
    return () => cancelAnimationFrame(frame);
  }, [list, open]);
}
