// Notices: the UI toolkit's toasts at the top of the window, below the title
// bar, in the lime-and-navy look. Usable from components and from plain code.
// Each notice is a row of the one table (notices.ts), shown by `showNotice`.
import { createStandaloneToast, type ToastId, type UseToastOptions } from "@chakra-ui/react";
import { NOTICES, type NoticeKey, type NoticeRow } from "./notices";
import { APP_THEME } from "./theme";

export type NoticePosition = "top" | "top-right";

export interface NotifyOptions extends Omit<UseToastOptions, "duration" | "position"> {
  /** How long the notice stays, in milliseconds (every notice states it). */
  duration: number;
  position?: NoticePosition;
}

const { toast } = createStandaloneToast({
  theme: APP_THEME,
  colorMode: "dark",
  defaultOptions: { position: "top", isClosable: true, variant: "solid" },
});

/** Shows a notice; the frame's provider draws it. */
export function notify(options: NotifyOptions): ToastId {
  return toast({ position: "top", isClosable: true, ...options });
}

export function closeAllNotices(): void {
  toast.closeAll();
}

/** Room above a notice that shows below the device page's header. */
const BELOW_HEADER = { marginTop: "60px" };

/** What a notice of the table is drawn with; `more` adds to it (a description, a render, a composed title). */
export function noticeOptions(key: NoticeKey, t: (key: string) => string, more: Partial<NotifyOptions> = {}): NotifyOptions {
  const row: NoticeRow = NOTICES[key];
  const text = t(row.text);
  const options: NotifyOptions = {
    title: text === "" && row.fallback !== undefined ? row.fallback : text,
    status: row.status,
    duration: row.duration,
    isClosable: row.closable ?? true,
    position: row.position ?? "top",
  };
  if (row.description !== undefined) options.description = t(row.description);
  if (row.belowHeader) options.containerStyle = BELOW_HEADER;
  return { ...options, ...more };
}

/** Shows the notice `key` of the table in the language of `t`. */
export function showNotice(key: NoticeKey, t: (key: string) => string, more: Partial<NotifyOptions> = {}): ToastId {
  return notify(noticeOptions(key, t, more));
}
