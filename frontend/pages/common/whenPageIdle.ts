/**
 * The longest wait for idle time. A page whose every frame runs over its budget
 * (a busy machine, a long animation) has none, and the engine would keep an idle
 * task waiting for as long as that lasts.
 */
export const PAGE_IDLE_LIMIT_MS = 1000;

/**
 * Runs `task` when the page is next idle, or after `PAGE_IDLE_LIMIT_MS` when it
 * is not idle by then (after the current task where the engine cannot tell);
 * returns the cancel.
 */
export function whenPageIdle(task: () => void): () => void {
  if (typeof window.requestIdleCallback === "function") {
    const id = window.requestIdleCallback(() => task(), { timeout: PAGE_IDLE_LIMIT_MS });
    return () => window.cancelIdleCallback(id);
  }
  const id = window.setTimeout(task, 0);
  return () => window.clearTimeout(id);
}
