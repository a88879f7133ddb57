// The localisation library's one set-up, shared by every page and the frame.
import i18next, { type BackendModule, type i18n as I18n } from "i18next";
import { initReactI18next } from "react-i18next";
import { LANGUAGE_PACK_LOADER, packFor, packPath, type PackLoader } from "./packs";

export const I18N_NAMESPACE = "common";

/**
 * A lazy pack source: for whatever language the library asks for it loads the
 * pack that `LANGUAGE_ALIASES` names.
 */
function packBackend(loaders: Readonly<Record<string, PackLoader>>): BackendModule {
  return {
    type: "backend",
    init() {},
    read(language, _namespace, callback) {
      const path = packPath(packFor(language));
      const load = loaders[path];
      if (!load) {
        callback(new Error(`No language pack ${path}`), false);
        return;
      }
      load().then(
        (module) => callback(null, module.default),
        (error: unknown) => {
          console.error(`Failed to load language pack ${path}:`, error);
          callback(error instanceof Error ? error : new Error(String(error)), false);
        },
      );
    },
  };
}

export function createI18n(loaders: Readonly<Record<string, PackLoader>> = LANGUAGE_PACK_LOADER): {
  i18n: I18n;
  ready: Promise<unknown>;
} {
  const instance = i18next.createInstance();
  const ready = instance
    .use(packBackend(loaders))
    .use(initReactI18next)
    .init({
      fallbackLng: packFor("en_US"),
      load: "currentOnly",
      ns: [I18N_NAMESPACE],
      defaultNS: I18N_NAMESPACE,
      // Flat keys: "2.4GConnect" is one key, and names typed by the user pass through unchanged.
      keySeparator: false,
      nsSeparator: false,
      interpolation: { escapeValue: false },
      react: { useSuspense: false },
      returnNull: false,
    })
    .catch((error: unknown) => console.error("Failed to set up translations:", error));
  return { i18n: instance, ready };
}

const app = createI18n();

/** The application's translation instance. */
export const appI18n: I18n = app.i18n;
export const appI18nReady: Promise<unknown> = app.ready;
