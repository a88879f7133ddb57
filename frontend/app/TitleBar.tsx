import { Tooltip } from "@chakra-ui/react";
import { cloneElement, useCallback, useEffect, useRef, useState, type MouseEvent, type ReactElement } from "react";
import { getCurrentWindow, windowCommands, listen, type HostWindow } from "../host/bridge";
import { windowResizedEvent } from "../host/wireNames";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { getBasePath, isDesktopHost } from "./env";
import { TitleBarView, type TitleBarButtonKind } from "./TitleBarView";

/** How long the pointer rests on a title-bar button before its tooltip shows. */
export const TITLE_BAR_TOOLTIP_DELAY_MS = 300;

/**
 * A title-bar button's tooltip: below the button, after the pointer has rested
 * on it. A press closes it, and so does the window losing the focus or being
 * hidden: the window goes away under the pointer without a leave, and the
 * tooltip stayed drawn when the window came back. A press also cancels the
 * opening that the pointer's arrival had started, however soon the window
 * comes back; only a new arrival of the pointer (or of the focus) opens the
 * tooltip again. A press does not take the focus either; the window gives the
 * focus back to the element that had it, and a button focused that way opened
 * its tooltip again with the pointer elsewhere.
 */
export function TitleBarTooltip({ label, children }: { label: string; children: ReactElement }) {
  const [open, setOpen] = useState(false);
  // The order of the last arrival (pointer or focus) and of the last press: an
  // opening is due only when the arrival that started it came after every press.
  const events = useRef({ count: 0, arrived: 0, pressed: 0 });

  useEffect(() => {
    const close = () => setOpen(false);
    const closeWhenHidden = () => {
      if (document.visibilityState === "hidden") close();
    };
    window.addEventListener("blur", close);
    document.addEventListener("visibilitychange", closeWhenHidden);
    return () => {
      window.removeEventListener("blur", close);
      document.removeEventListener("visibilitychange", closeWhenHidden);
    };
  }, []);

  const arrive = () => {
    events.current.arrived = ++events.current.count;
  };
  const button = cloneElement(children as ReactElement<Record<string, unknown>>, {
    onMouseDown: (event: MouseEvent) => event.preventDefault(),
    onPointerEnter: arrive,
    onFocus: arrive,
    onPointerDown: () => {
      events.current.pressed = ++events.current.count;
      setOpen(false);
    },
  });
  return (
    <Tooltip
      label={label}
      placement="bottom"
      hasArrow
      openDelay={TITLE_BAR_TOOLTIP_DELAY_MS}
      isOpen={open}
      onOpen={() => {
        if (events.current.arrived > events.current.pressed) setOpen(true);
      }}
      onClose={() => setOpen(false)}
    >
      {button}
    </Tooltip>
  );
}

/** The window's own title bar: logo, arc, minimize, maximize or restore, close. */
export function TitleBar(): ReactElement {
  const { t } = useAppTranslation("common");
  const [inHost, setInHost] = useState(false);
  const [maximized, setMaximized] = useState(false);
  const [logoSrc, setLogoSrc] = useState("/logo.png");
  const windowRef = useRef<HostWindow | null>(null);

  useEffect(() => {
    const host = isDesktopHost();
    setInHost(host);
    setLogoSrc(getBasePath() + "logo.png");
    if (!host) return;
    const current = getCurrentWindow();
    windowRef.current = current;
    if (!current) return;

    let active = true;
    let stopListening: (() => void) | null = null;
    const refresh = () => {
      current.isMaximized().then(
        (value) => {
          if (active) setMaximized(value);
        },
        (error: unknown) => console.warn("Failed to ask whether the window is maximized:", error),
      );
    };
    refresh();
    listen(windowResizedEvent, refresh, current.label).then(
      (unlisten) => {
        if (active) stopListening = unlisten;
        else unlisten();
      },
      (error: unknown) => console.warn("Failed to listen for window resizes:", error),
    );
    return () => {
      active = false;
      stopListening?.();
    };
  }, []);

  const target = () => windowRef.current ?? windowCommands();

  const onMinimize = useCallback(() => {
    if (!inHost) return;
    target()
      .minimize()
      .catch((error: unknown) => console.error("Failed to minimize window:", error));
  }, [inHost]);

  const onToggleMaximize = useCallback(() => {
    if (!inHost) return;
    const win = target();
    (maximized ? win.unmaximize() : win.maximize()).catch((error: unknown) =>
      console.error("Failed to maximize window:", error),
    );
  }, [inHost, maximized]);

  const onClose = useCallback(() => {
    if (!inHost) return;
    target()
      .close()
      .catch((error: unknown) => console.error("Failed to close window:", error));
  }, [inHost]);

  const labels: Record<TitleBarButtonKind, string> = {
    minimize: t("minimize"),
    maximize: t("maximize"),
    restore: t("restore"),
    close: t("close"),
  };

  return (
    <TitleBarView
      inHost={inHost}
      maximized={maximized}
      logoSrc={logoSrc}
      labels={labels}
      onMinimize={onMinimize}
      onToggleMaximize={onToggleMaximize}
      onClose={onClose}
      wrapButton={(button, _kind, label) => <TitleBarTooltip label={label}>{button}</TitleBarTooltip>}
    />
  );
}
