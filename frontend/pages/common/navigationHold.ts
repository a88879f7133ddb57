// Page changes that would cut off work which must run to its end (a firmware
// update): the reloads on plugging and unplugging, the home button, going back.
// While a hold is in place they wait, in the order asked for, and run once the
// last hold is released.

type PageChange = () => void;

let holds = 0;
let waiting: PageChange[] = [];

/** Holds page changes until the returned function is called (calling it again does nothing). */
export function holdNavigation(): () => void {
  holds++;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holds--;
    if (holds > 0) return;
    const due = waiting;
    waiting = [];
    for (const change of due) change();
  };
}

export function isNavigationHeld(): boolean {
  return holds > 0;
}

/** Runs a page change now, or, while page changes are held, once they are free again. */
export function whenNavigationFree(change: PageChange): void {
  if (holds > 0) waiting.push(change);
  else change();
}
