// The start script: runs inline in the head of every page, before any other
// script. It is shipped as the source text of `runStartScript` (see
// vite-plugins/framePages.ts), so it must stay self-contained: no imports, no
// helpers, nothing from outside its own body.

export interface StartScriptWindow {
  document: { documentElement: { setAttribute(name: string, value: string): void } };
  localStorage?: Pick<Storage, "getItem" | "setItem">;
  navigator?: { language?: string };
  hostApi?: unknown;
}

export function runStartScript(win: StartScriptWindow, colorModeKey: string): void {
  var root = win.document.documentElement;
  root.setAttribute("data-theme", "dark");
  var storage: Pick<Storage, "getItem" | "setItem"> | undefined;
  try {
    storage = win.localStorage;
  } catch (e) {
    storage = undefined;
  }
  try {
    if (storage) storage.setItem(colorModeKey, "dark");
  } catch (e) {
    /* storage unavailable: the toolkit falls back to its initial mode, which is dark too */
  }
  var inHost = win.hostApi !== undefined && win.hostApi !== null;
  var language = "en_US";
  var stored: string | null = null;
  try {
    stored = storage ? storage.getItem("lang") : null;
  } catch (e) {
    stored = null;
  }
  var hasStored = typeof stored === "string" && stored.length > 0;
  if (hasStored) {
    language = stored as string;
  } else if (!inHost) {
    var browserLanguage = (win.navigator && win.navigator.language) || "";
    if (browserLanguage.indexOf("zh-CN") !== -1 || browserLanguage.indexOf("zh") !== -1) language = "zh_CN";
  }
  root.setAttribute("lang", language === "zh_CN" ? "zh" : "en");
  if (!hasStored) {
    try {
      if (storage) storage.setItem("lang", language);
    } catch (e) {
      /* nothing more to do without storage */
    }
  }
}
