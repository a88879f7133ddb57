// The title bar's markup, without state: drawn by `TitleBar` in the page and,
// in its look outside the host, into the start pages at build time so the
// bar is there before any script has run.
import { Fragment, type ReactElement, type ReactNode } from "react";
import { hostDragRegionAttribute } from "../host/wireNames";

export type TitleBarButtonKind = "minimize" | "maximize" | "restore" | "close";

export interface TitleBarViewProps {
  inHost: boolean;
  maximized: boolean;
  logoSrc: string;
  /** Tooltip texts by button kind. */
  labels?: Partial<Record<TitleBarButtonKind, string>>;
  onMinimize?: () => void;
  onToggleMaximize?: () => void;
  onClose?: () => void;
  /** Wraps each button (the page adds its tooltip here). */
  wrapButton?: (button: ReactElement, kind: TitleBarButtonKind, label: string) => ReactNode;
}

const ICONS: Record<TitleBarButtonKind, ReactElement> = {
  minimize: (
    <svg viewBox="0 0 12 12" aria-hidden="true">
      <rect x="2" y="6" width="8" height="1" fill="currentColor" />
    </svg>
  ),
  maximize: (
    <svg viewBox="0 0 12 12" aria-hidden="true" data-icon="maximize">
      <rect x="2.5" y="2.5" width="7" height="7" fill="none" stroke="currentColor" strokeWidth="1" />
    </svg>
  ),
  restore: (
    <svg viewBox="0 0 12 12" aria-hidden="true" data-icon="restore">
      <rect x="4.5" y="1.5" width="5" height="5" fill="none" stroke="currentColor" strokeWidth="1" />
      <rect x="2.5" y="3.5" width="5" height="5" fill="none" stroke="currentColor" strokeWidth="1" />
    </svg>
  ),
  close: (
    <svg viewBox="0 0 12 12" aria-hidden="true">
      <line x1="2" y1="2" x2="10" y2="10" stroke="currentColor" strokeWidth="1" />
      <line x1="10" y1="2" x2="2" y2="10" stroke="currentColor" strokeWidth="1" />
    </svg>
  ),
};

const identity = (button: ReactElement): ReactNode => button;

export function TitleBarView(props: TitleBarViewProps): ReactElement {
  const { inHost, maximized, logoSrc, labels = {}, onMinimize, onToggleMaximize, onClose, wrapButton = identity } = props;
  const sizeKind: TitleBarButtonKind = maximized ? "restore" : "maximize";
  const buttons: { kind: TitleBarButtonKind; className: string; onClick?: () => void }[] = [
    { kind: "minimize", className: "title-bar__btn--minimize", onClick: onMinimize },
    { kind: sizeKind, className: "title-bar__btn--maximize", onClick: onToggleMaximize },
    { kind: "close", className: "title-bar__btn--close", onClick: onClose },
  ];
  const dragRegion = { [hostDragRegionAttribute]: String(inHost) };
  return (
    <div className={inHost ? "title-bar title-bar--host" : "title-bar"} {...dragRegion}>
      <div className="title-bar__logo-group">
        <img className="title-bar__logo" src={logoSrc} alt="Logo" draggable={false} />
      </div>
      <div className="title-bar__arc title-bar__arc--red" />
      <div className="title-bar__arc title-bar__arc--navy" />
      <div className="title-bar__buttons">
        {buttons.map(({ kind, className, onClick }) => {
          const label = labels[kind] ?? "";
          const button = (
            <button
              type="button"
              className={`title-bar__btn ${className}`}
              data-kind={kind}
              aria-label={label || kind}
              aria-disabled={inHost ? undefined : "true"}
              onClick={onClick}
            >
              {ICONS[kind]}
            </button>
          );
          return <Fragment key={className}>{wrapButton(button, kind, label)}</Fragment>;
        })}
      </div>
    </div>
  );
}

export interface FrameViewProps {
  titleBar: ReactNode;
  children?: ReactNode;
}

/** The root layout's boxes: the fixed title bar above the content area. */
export function FrameView({ titleBar, children }: FrameViewProps): ReactElement {
  return (
    <div className="app-frame">
      {titleBar}
      <div className="app-content">{children}</div>
    </div>
  );
}

export function LoadingView(): ReactElement {
  return <div className="frame-loading">Loading...</div>;
}

export function NotFoundView(): ReactElement {
  return (
    <div className="not-found">
      <h1 className="not-found__code">404</h1>
      <p className="not-found__text">This page could not be found.</p>
    </div>
  );
}
