export * from "./deviceIdentity";
export * from "./macroStore";
export * from "./profileStore";
export * from "./storageKeys";
export * from "./types";
