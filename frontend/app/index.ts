export * from "./env";
export * from "./notify";
export { APP_THEME } from "./theme";
export { Providers } from "./Providers";
export { RootLayout } from "./RootLayout";
export { TitleBar } from "./TitleBar";
export { DisableContextMenu } from "./DisableContextMenu";
