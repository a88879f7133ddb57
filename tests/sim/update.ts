// The place where the mouse's firmware-update collection (usage page 0xFF06, usage 2,
// report id 11) gets its behaviour. Until an engine is plugged in, the collection takes
// every report (the log shows them) and answers nothing.
import type { FormName, Problem, SimulatedMouse } from "./mouse";

export interface UpdateContext {
  form: FormName;
  mouse: SimulatedMouse;
}

export interface UpdateReply {
  reportId: number;
  data: number[];
  /** Extra delay on top of the link's reply latency. */
  afterMs?: number;
}

export interface UpdateOutcome {
  replies: UpdateReply[];
  problems: Problem[];
}

export interface UpdateEngine {
  /** One output report written to the update collection (data without the report id). */
  handleReport(reportId: number, data: Uint8Array, ctx: UpdateContext): UpdateOutcome;
  /** JSON state to carry across a page reload in the browser. */
  snapshot?(): unknown;
  restore?(saved: unknown): void;
}

export class SilentUpdateEngine implements UpdateEngine {
  handleReport(): UpdateOutcome {
    return { replies: [], problems: [] };
  }
}
