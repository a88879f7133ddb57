// The one road for every change of the macro list and of the buttons bound to
// its macros: creating, editing, deleting and importing macros, the fire key,
// binding a macro to a button, and (through `exclusive`) applying a profile
// and the resets. One change at a time, each planned on the list the one
// before it left; a change asked for while another is being written is
// refused with a notice, never merged into it.
//
// With a connected mouse a change stands only when all of it went out:
// storage is asked first whether it takes the new lists, then the list is
// uploaded (a chunk the mouse did not take is never committed, so the mouse
// keeps the area it had), then the lists are stored, then the key table is
// written. A key table that did not go out puts the previous list back, in
// storage and on the mouse. While an upload is under way a mark in storage
// says so; a page that went away meanwhile (the mouse unplugged) leaves it,
// and the next page says so and gives the mouse the stored list again at the
// next connect.
import { checkMacroArea } from "../device/macroArea";
import type { MouseProtocol } from "../device/protocol";
import { macroUploadStorageKey } from "../model/storageKeys";
import type { Macro, MouseKey, Profile } from "../model/types";
import type { MacroListChange, MacroPlan, MacroScene } from "./macroListChanges";

/** The notices of the road; pack keys. */
export type MacroWriterNoticeKey =
  | "setFail"
  | "macroChangeBusy"
  | "macroUploadCut"
  | "macroDeletedNotSent"
  | "maxLimit"
  | "macroMemoryFull"
  | (string & {});

export interface WriterMacroStore {
  readonly macroList: Macro[];
  /** False when storage refused the list (the list then stays as it was). */
  setMacroList(list: Macro[]): boolean;
  canStore(list: readonly Macro[]): boolean;
}

export interface WriterProfileStore {
  readonly profiles: Profile[];
  setProfiles(next: Profile[] | ((current: Profile[]) => Profile[])): boolean;
  canStore(list: readonly Profile[]): boolean;
}

export interface MacroListWriterDeps {
  /** The live stores: what they hold at the moment of the call. */
  macros(): WriterMacroStore;
  profiles(): WriterProfileStore;
  /** The connected mouse, the buttons it holds (as the pages show them), the selection and the current profile. */
  scene(): { api: MouseProtocol | undefined; keys: MouseKey[]; selected: number; profileIndex: number };
  translate(key: string): string;
  /** Writes the key table; once it went out, shows it and stores it into profile `profileIndex`. */
  writeKeys(api: MouseProtocol, keys: MouseKey[], profileIndex: number): Promise<boolean>;
  /** Shows the buttons and stores them into profile `profileIndex`, writing nothing. */
  showKeys(keys: MouseKey[], profileIndex: number): void;
  notify(key: MacroWriterNoticeKey, status: "warning" | "error"): void;
  storage(): Storage | undefined;
  deviceId(): string;
  /** Told when a change starts and when it has ended. */
  busyChanged(busy: boolean): void;
}

/** What the upload mark says. */
const UploadMark = {
  /** An upload is under way; found by a page that starts, it was cut off. */
  Writing: "writing",
  /** The mouse may not hold the stored list (its commit went unanswered, or a cut-off was told). */
  InDoubt: "inDoubt",
} as const;
type UploadMark = (typeof UploadMark)[keyof typeof UploadMark];

export class MacroListWriter {
  private running = false;

  constructor(private readonly deps: MacroListWriterDeps) {}

  /** A change of the list or the buttons is being written. */
  get busy(): boolean {
    return this.running;
  }

  /**
   * Runs `work` as the one change under way; while another runs, refuses with
   * `macroChangeBusy` and gives `refused`.
   */
  async exclusive<T>(work: () => Promise<T>, refused: T): Promise<T> {
    if (this.running) {
      this.deps.notify("macroChangeBusy", "warning");
      return refused;
    }
    this.running = true;
    this.deps.busyChanged(true);
    try {
      return await work();
    } finally {
      this.running = false;
      this.deps.busyChanged(false);
    }
  }

  /** Plans and carries out one change; true once all of it stands. */
  change(plan: MacroPlan): Promise<boolean> {
    return this.exclusive(() => this.apply(plan), false);
  }

  /** `change` for a caller that already holds the road (`exclusive`). */
  async apply(plan: MacroPlan): Promise<boolean> {
    const { api, keys, selected, profileIndex } = this.deps.scene();
    const macros = this.deps.macros();
    const profiles = this.deps.profiles();
    const before = macros.macroList;
    const scene: MacroScene = { list: before, keys, selected, online: api !== undefined, translate: (key) => this.deps.translate(key) };
    const planned = plan(scene);
    if (!planned) return false;
    if ("refused" in planned) {
      this.deps.notify(planned.refused, "error");
      return false;
    }

    // A list the mouse cannot take is refused, except a removal: it brings the
    // list toward what the mouse takes, and is kept in storage alone.
    let sendable = api !== undefined;
    if (api && planned.upload) {
      const problem = checkMacroArea(planned.list);
      if (problem) {
        if (!planned.removal) {
          this.deps.notify(problem.noticeKey, "error");
          return false;
        }
        sendable = false;
      }
    }

    const others = planned.others;
    const rebound = (list: Profile[]) => (others ? rebindOthers(list, profileIndex, others) : list);
    if (!macros.canStore(planned.list) || (others && !profiles.canStore(rebound(profiles.profiles)))) {
      console.error("Storage refused the changed macro list; nothing was changed");
      this.deps.notify("setFail", "error");
      return false;
    }

    const uploads = sendable && planned.upload;
    if (uploads && !(await this.upload(api!, planned.list))) return false;

    const previousKeys = profiles.profiles.map((profile) => profile.mouseKeys);
    const undo = async () => {
      macros.setMacroList(before);
      if (others) profiles.setProfiles((list) => restoreOthers(list, profileIndex, previousKeys));
      if (uploads && !(await this.upload(api!, before))) console.error("The previous macros could not be written back to the mouse");
    };
    if (!macros.setMacroList(planned.list) || (others && !profiles.setProfiles(rebound))) {
      console.error("Storing the changed macro list failed");
      await undo();
      this.deps.notify("setFail", "error");
      return false;
    }

    if (planned.keys) {
      // The buttons as they are now: the upload took its time.
      const next = planned.keys(this.deps.scene().keys);
      if (!sendable) this.deps.showKeys(next, profileIndex);
      else if (!(await this.deps.writeKeys(api!, next, profileIndex))) {
        await undo();
        this.deps.notify("setFail", "error");
        return false;
      }
    }
    if (api && !sendable) this.deps.notify("macroDeletedNotSent", "warning");
    return true;
  }

  /**
   * Uploads `list` (checked first: the one check before every upload). True once
   * the mouse committed it; otherwise its notice, and false.
   */
  private async upload(api: MouseProtocol, list: readonly Macro[]): Promise<boolean> {
    const problem = checkMacroArea(list);
    if (problem) {
      this.deps.notify(problem.noticeKey, "error");
      return false;
    }
    const doubted = this.readMark() === UploadMark.InDoubt;
    this.mark(UploadMark.Writing);
    let outcome: Awaited<ReturnType<MouseProtocol["setMacro"]>> = "notCommitted";
    try {
      outcome = await api.setMacro(list);
    } catch (error) {
      console.error("Uploading the macros failed:", error);
    }
    if (outcome === "committed") {
      this.mark(null);
      return true;
    }
    console.error("Uploading the macros failed:", outcome);
    // A mouse that went away leaves the mark for the page that follows the unplug.
    if (api.isDeviceOpen()) this.mark(outcome === "commitUnanswered" || doubted ? UploadMark.InDoubt : null);
    this.deps.notify("setFail", "error");
    return false;
  }

  /** At the page's start: an upload that a page left unfinished is told of. */
  announceCutUpload(): void {
    if (this.readMark() !== UploadMark.Writing) return;
    this.mark(UploadMark.InDoubt);
    this.deps.notify("macroUploadCut", "warning");
  }

  /** Whether the mouse may hold another list than storage (see the mark). */
  get mouseInDoubt(): boolean {
    return this.readMark() !== null;
  }

  /**
   * At a connect, when the mouse may not hold the stored list: gives it the
   * stored list again. Nothing when no doubt is marked or another change runs.
   */
  async bringMouseUpToStore(api: MouseProtocol): Promise<boolean> {
    if (!this.mouseInDoubt || this.running) return false;
    return this.exclusive(async () => {
      const list = this.deps.macros().macroList;
      if (checkMacroArea(list)) return false; // a list the mouse cannot take: it keeps what it has
      return this.upload(api, list);
    }, false);
  }

  /**
   * At a connect whose read of the stored list set broken macros aside: the
   * mouse's area still holds them, so it gets the list as it is now. True once
   * the mouse committed it.
   */
  async writeStoredList(api: MouseProtocol): Promise<boolean> {
    if (this.running) return false;
    return this.exclusive(() => this.upload(api, this.deps.macros().macroList), false);
  }

  private markKey(): string {
    return macroUploadStorageKey(this.deps.deviceId());
  }

  private readMark(): UploadMark | null {
    try {
      const value = this.deps.storage()?.getItem(this.markKey());
      return value === UploadMark.Writing || value === UploadMark.InDoubt ? value : null;
    } catch {
      return null;
    }
  }

  private mark(value: UploadMark | null): void {
    try {
      const storage = this.deps.storage();
      if (value === null) storage?.removeItem(this.markKey());
      else storage?.setItem(this.markKey(), value);
    } catch (error) {
      console.error("The macro upload mark could not be stored:", error);
    }
  }
}

/** Every profile but the current one takes `rebind` of its buttons; untouched ones stay the same object. */
export function rebindOthers(profiles: readonly Profile[], current: number, rebind: NonNullable<MacroListChange["others"]>): Profile[] {
  return profiles.map((profile, i) => {
    if (i === current) return profile;
    const keys = rebind(profile.mouseKeys);
    return keys === profile.mouseKeys ? profile : { ...profile, mouseKeys: keys };
  });
}

/** Every profile but the current one gets back the buttons it had (`keys`, by position). */
function restoreOthers(profiles: readonly Profile[], current: number, keys: readonly MouseKey[][]): Profile[] {
  return profiles.map((profile, i) => (i === current || !keys[i] || keys[i] === profile.mouseKeys ? profile : { ...profile, mouseKeys: keys[i] }));
}
