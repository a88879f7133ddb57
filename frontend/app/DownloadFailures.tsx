import { useEffect, useRef } from "react";
import { getCurrentWindow, listen } from "../host/bridge";
import { downloadFailedEvent } from "../host/wireNames";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { isDesktopHost } from "./env";
import { showSaveOutcome } from "./saveNotice";
import { hostSaveFailure } from "./saveTextFile";

/**
 * In the desktop host a download is written by the host after its own save
 * dialog: one it could not write there is told here, as any failed save is.
 * Draws nothing.
 */
export function DownloadFailures(): null {
  const { t } = useAppTranslation();
  const latest = useRef(t);
  latest.current = t;
  useEffect(() => {
    if (!isDesktopHost()) return;
    const current = getCurrentWindow();
    if (!current) return;
    let active = true;
    let stopListening: (() => void) | null = null;
    listen<{ error?: unknown }>(
      downloadFailedEvent,
      (event) => showSaveOutcome(hostSaveFailure(event.payload?.error ?? ""), latest.current),
      current.label,
    ).then(
      (unlisten) => {
        if (active) stopListening = unlisten;
        else unlisten();
      },
      (error: unknown) => console.warn("Failed to listen for failed downloads:", error),
    );
    return () => {
      active = false;
      stopListening?.();
    };
  }, []);
  return null;
}
