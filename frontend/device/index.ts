// The device layer: discovery, connection, command channel, mouse protocol,
// key catalogue and macro area.
export * from "./webhid";
export * from "./bytes";
export * from "./filters";
export * from "./registry";
export * from "./channel";
export * from "./monitor";
export * from "./mouseConfig";
export * from "./keyNames";
export * from "./keyCatalog";
export * from "./macroArea";
export * from "./protocol";
export * from "./connect";
