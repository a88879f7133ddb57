export * from "./packs";
export { appI18n, appI18nReady, createI18n, I18N_NAMESPACE } from "./setup";
export { initialLanguage, useAppTranslation } from "./useAppTranslation";
