// The notices of the key page: rows of the notice table, in the blue colour scheme.
import type { NoticeKey } from "../../app/notices";
import { showNotice } from "../../app/notify";

export type KeyNoticeKey = Extract<NoticeKey, "haveSet" | "keyTip" | "leftBtnNoChange">;

/** `title`, when given, stands for the row's text: a text composed from it (`haveSetText`). */
export function showKeyNotice(key: KeyNoticeKey, t: (key: string) => string, title?: string): void {
  showNotice(key, t, { colorScheme: "blue", ...(title !== undefined ? { title } : {}) });
}

/** The text of `haveSet` followed by a full-width colon and the action's name. */
export function haveSetText(haveSet: string, actionName: string): string {
  return `${haveSet}\uFF1A${actionName}`;
}
