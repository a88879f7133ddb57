import { Tooltip } from "@chakra-ui/react";
import { useCallback, useEffect, useRef, useState, type ReactElement } from "react";
import { getCurrentWindow, windowCommands, listen, type HostWindow } from "../host/bridge";
import { windowResizedEvent } from "../host/wireNames";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { getBasePath, isDesktopHost } from "./env";
import { TitleBarView, type TitleBarButtonKind } from "./TitleBarView";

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
      wrapButton={(button, _kind, label) => (
        <Tooltip label={label} placement="bottom" hasArrow openDelay={300}>
          {button}
        </Tooltip>
      )}
    />
  );
}
