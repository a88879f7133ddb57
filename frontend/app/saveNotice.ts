// The notice of a file that could not be saved: what failed and why, in the
// user's language. A save that went out or was cancelled shows nothing.
import { notify } from "./notify";
import { isSaveFailure, saveFailureKeys, type SaveOutcome } from "./saveTextFile";

/** Long enough to read the reason. */
export const SAVE_FAILURE_NOTICE_MS = 5000;

export function showSaveOutcome(outcome: SaveOutcome, t: (key: string, values?: Record<string, string>) => string): void {
  if (!isSaveFailure(outcome)) return;
  const { title, description } = saveFailureKeys(outcome);
  notify({
    title: t(title),
    description: t(description, { reason: outcome.detail }),
    status: "error",
    duration: SAVE_FAILURE_NOTICE_MS,
    isClosable: true,
  });
}
