// Every notice the program shows, one row each: the language-pack key of its
// text, its status and how long it stays. Plain data, so that the device
// session raises notices by key without the toolkit; `showNotice` (notify.ts)
// draws a row.

export type NoticeStatus = "success" | "error" | "warning" | "info";

export interface NoticeRow {
  /** The pack key of the title. */
  text: string;
  status: NoticeStatus;
  /** How long it stays, in milliseconds. */
  duration: number;
  /** The pack key of a description the notice always has. */
  description?: string;
  /** The title when the pack has no text for it. */
  fallback?: string;
  /** Where it shows; at the top when not given. */
  position?: "top-right";
  /** Not closable by hand. */
  closable?: false;
  /** Drawn 60 px lower, below the device page's header. */
  belowHeader?: true;
}

export const NOTICES = {
  // The device session: connecting, and the writes that did not go out.
  deviceNoResponse: { text: "deviceNoResponse", status: "warning", duration: 5000 },
  connectFailed: { text: "connectFailed", status: "error", duration: 5000 },
  deviceOpenRefused: { text: "deviceOpenRefused", status: "error", duration: 5000 },
  setFail: { text: "setFail", status: "error", duration: 3000 },
  // The macro list's writes, and an import it does not take.
  maxLimit: { text: "maxLimit", status: "error", duration: 3000 },
  macroMemoryFull: { text: "macroMemoryFull", status: "error", duration: 3000 },
  macroStepInvalid: { text: "macroStepInvalid", status: "error", duration: 3000 },
  macroChangeBusy: { text: "macroChangeBusy", status: "warning", duration: 3000 },
  macroUploadCut: { text: "macroUploadCut", status: "warning", duration: 8000 },
  macroDeletedNotSent: { text: "macroDeletedNotSent", status: "warning", duration: 5000 },
  macroNameReserved: { text: "macroNameReserved", status: "error", duration: 3000 },
  // A stored list that could not be read whole: started afresh, or with its broken entries set aside.
  profilesReset: { text: "profilesReset", status: "warning", duration: 5000 },
  macrosReset: { text: "macrosReset", status: "warning", duration: 5000 },
  profilesPartlyRead: { text: "profilesPartlyRead", status: "warning", duration: 5000 },
  macrosPartlyRead: { text: "macrosPartlyRead", status: "warning", duration: 5000 },
  // The key page.
  haveSet: { text: "haveSet", status: "info", duration: 3000 },
  keyTip: { text: "keyTip", status: "info", duration: 3000, position: "top-right" },
  leftBtnNoChange: { text: "leftBtnNoChange", status: "info", duration: 3000 },
  combinedKeySaveTip: { text: "combinedKeySaveTip", status: "success", duration: 2000, fallback: "组合键保存成功" },
  // The macro overlays.
  saveSuccess: { text: "saveSuccess", status: "success", duration: 2000 },
  haveReset: { text: "haveReset", status: "success", duration: 2000 },
  saveFail: { text: "saveFail", status: "error", duration: 2000 },
  // The fire key.
  fireKeySelectFirst: { text: "fireKeySelectFirst", status: "warning", duration: 3000 },
  fireKeyNotLeftBtn: { text: "fireKeyNotLeftBtn", status: "error", duration: 3000 },
  fireKeyConfigSuccess: { text: "fireKeyConfigSuccess", status: "success", duration: 3000 },
  fireKeyConfigFail: { text: "fireKeyConfigFail", status: "error", duration: 3000 },
  // The profile sidebar.
  createSuccess: { text: "createSuccess", status: "success", duration: 3000, belowHeader: true },
  errorType: { text: "errorType", status: "error", duration: 3000, belowHeader: true },
  notApplicable: { text: "notApplicable", status: "error", duration: 3000, belowHeader: true },
  importFail: { text: "importFail", status: "error", duration: 3000, belowHeader: true },
  importSuccess: { text: "importSuccess", status: "success", duration: 3000, belowHeader: true },
  noAllowDel: { text: "noAllowDel", status: "error", duration: 2000, belowHeader: true, closable: false },
  succeededRename: { text: "succeededRename", status: "success", duration: 2000 },
  deleteSuccess: { text: "deleteSuccess", status: "success", duration: 2000 },
  // The settings page: the firmware update's outcome (long enough to read why), the factory reset.
  firmwareUpdateSuccess: { text: "firmwareUpdateSuccess", status: "success", duration: 5000 },
  firmwareUpdateFail: { text: "firmwareUpdateFail", status: "error", duration: 5000 },
  factoryRestored: { text: "restoreFactorySetting", status: "success", duration: 3000, description: "mouseReset" },
  // A file that could not be saved; its description says why, long enough to read.
  saveFailed: { text: "saveFailed", status: "error", duration: 5000 },
} as const satisfies Record<string, NoticeRow>;

export type NoticeKey = keyof typeof NOTICES;
