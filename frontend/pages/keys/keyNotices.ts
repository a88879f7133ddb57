// The notices of the key page: closable, 3 s, status info, blue colour scheme.
import { notify, type NoticePosition } from "../../app/notify";

export const KEY_NOTICE_DURATION_MS = 3000;

export function showKeyNotice(title: string, position: NoticePosition = "top"): void {
  notify({ title, status: "info", colorScheme: "blue", duration: KEY_NOTICE_DURATION_MS, isClosable: true, position });
}

/** The text of `haveSet` followed by a full-width colon and the action's name. */
export function haveSetText(haveSet: string, actionName: string): string {
  return `${haveSet}\uFF1A${actionName}`;
}
