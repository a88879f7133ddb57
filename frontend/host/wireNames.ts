// Names shared with the desktop host. The host emits the window's resize event
// under this name and its drag-region page script looks for this attribute.
// Keep them here, and only here, so both sides stay in step.

/** Event the host emits to the listening page whenever the window's size changes. */
export const windowResizedEvent = "host://window-resized";

/** Attribute that marks an element as the window's drag region for the host. */
export const hostDragRegionAttribute = "data-host-drag-region";

/** Label of the one window the frontend lives in. */
export const MAIN_WINDOW_LABEL = "main";

/**
 * Event the host emits to the window whose page started a download that could
 * not be saved where the user chose: payload {path, error}, the error ending in
 * the system's code, as "(EROFS)".
 */
export const downloadFailedEvent = "host://download-failed";
