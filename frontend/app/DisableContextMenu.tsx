import { useEffect } from "react";
import { isDesktopHost } from "./env";

const preventDefault = (event: Event) => event.preventDefault();

/** In the desktop host no context menu opens anywhere in the page. Draws nothing. */
export function DisableContextMenu(): null {
  useEffect(() => {
    if (!isDesktopHost()) return;
    document.addEventListener("contextmenu", preventDefault, true);
    return () => document.removeEventListener("contextmenu", preventDefault, true);
  }, []);
  return null;
}
