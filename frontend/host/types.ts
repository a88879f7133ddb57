// Shape of the globals that the desktop host injects before any page script.

export type InvokeArgs = Record<string, unknown>;

export interface HostEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type HostEventHandler<T = unknown> = (event: HostEvent<T>) => void;

/** What `event.listen` resolves with: a function that ends the subscription, or the listener id. */
export type ListenResult = (() => void) | number;

export interface ListenOptions {
  target?: { kind: "Window"; label: string } | string;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}

export interface HostWindowObject {
  label?: string;
}

export interface HostApi {
  core: { invoke<T = unknown>(cmd: string, args?: InvokeArgs): Promise<T> };
  event: {
    listen<T = unknown>(event: string, handler: HostEventHandler<T>, options?: ListenOptions): Promise<ListenResult>;
    unlisten?(event: string, eventId: number): Promise<void>;
  };
  window: { getCurrentWindow(): HostWindowObject | null | undefined };
  dialog: { save(options?: SaveDialogOptions): Promise<string | null> };
  fs: { writeTextFile(path: string, contents: string, options?: Record<string, unknown>): Promise<void> };
}

export interface HostBridgeInternals {
  invoke<T = unknown>(cmd: string, args?: InvokeArgs): Promise<T>;
}

declare global {
  interface Window {
    hostApi?: HostApi;
    hostBridgeInternals?: HostBridgeInternals;
  }
}
