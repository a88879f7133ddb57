// The notice of a file that could not be saved: what failed and why, in the
// user's language. A save that went out or was cancelled shows nothing.
import { showNotice } from "./notify";
import { isSaveFailure, saveFailureKeys, type SaveOutcome } from "./saveTextFile";

export function showSaveOutcome(outcome: SaveOutcome, t: (key: string, values?: Record<string, string>) => string): void {
  if (!isSaveFailure(outcome)) return;
  const { title, description } = saveFailureKeys(outcome);
  showNotice(title, t, { description: t(description, { reason: outcome.detail }) });
}
