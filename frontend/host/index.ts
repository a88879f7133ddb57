export * from "./bridge";
export * from "./wireNames";
export type * from "./types";
