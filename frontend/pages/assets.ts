// Where the pages' pictures come from: the packaged files' base path, read once at start.
import { getBasePath } from "../app/env";

export const BASE_PATH: string = getBasePath();

/** The address of a packaged file given without a leading "/" ("svgs/mode_usb.svg"). */
export const asset = (path: string): string => BASE_PATH + path;
