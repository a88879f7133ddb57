// Reading a stored list: every whole entry is kept; broken entries are left out,
// and a text with any is first copied to a backup key of its own so that
// nothing is silently destroyed. A text with no whole entry at all (or none
// that is a list) counts as missing.
import { backupKey } from "../model/storageKeys";

/** Entries a read left out of a list: their positions in the stored list, and where the whole text was kept. */
export interface DroppedEntries {
  indexes: number[];
  backupKey: string | null;
  /** False when an earlier read had already kept this very text. */
  fresh: boolean;
}

export type StoredListRead<T> =
  /** The whole entries; `dropped` names those left out, when there were any. */
  | { kind: "list"; list: T[]; dropped?: DroppedEntries }
  /** Nothing usable: the key was missing, held JSON null, or (see `emptyIsMissing`) an empty list. */
  | { kind: "missing" }
  /**
   * A text that is not a list of well-formed entries. `backupKey` holds a copy
   * of it (null when it could not be copied); `fresh` is false when an earlier
   * read had already kept this very text, so the reset is not news.
   */
  | { kind: "unreadable"; backupKey: string | null; fresh: boolean };

/** Copies of unreadable texts kept per list; the oldest beyond these are removed. */
export const MAX_BACKUPS = 3;

export interface StoredListOptions<T> {
  isEntry: (value: unknown) => value is T;
  /** Treat a stored empty list as missing (it holds nothing to keep). */
  emptyIsMissing: boolean;
  what: string;
  /** The time stamp of a new backup's key. */
  now?: () => Date;
}

/**
 * The backup keys of a list, oldest first: its key, "_backup_" and an ISO time
 * stamp. The single "_backup" key of earlier versions is not among them; it is
 * left as it is.
 */
export function backupKeys(storage: Storage, key: string): string[] {
  const prefix = backupKey(key) + "_";
  const keys: string[] = [];
  for (let i = 0; i < storage.length; i++) {
    const name = storage.key(i);
    if (name !== null && name.startsWith(prefix)) keys.push(name);
  }
  return keys.sort();
}

/** Keeps `text` under a new backup key of `key`, unless a backup already holds it. */
function keepBackup(
  storage: Storage | undefined,
  key: string,
  text: string,
  options: StoredListOptions<unknown>,
): { backupKey: string | null; fresh: boolean } {
  if (!storage) return { backupKey: null, fresh: true };
  try {
    const earlier = [backupKey(key), ...backupKeys(storage, key)].find((name) => storage.getItem(name) === text);
    if (earlier !== undefined) return { backupKey: earlier, fresh: false };

    // Room for the new one first: only the newest few are kept.
    const old = backupKeys(storage, key);
    for (const name of old.slice(0, Math.max(0, old.length - (MAX_BACKUPS - 1)))) storage.removeItem(name);

    const stamp = (options.now ?? (() => new Date()))().toISOString();
    let name = `${backupKey(key)}_${stamp}`;
    for (let n = 2; storage.getItem(name) !== null; n++) name = `${backupKey(key)}_${stamp}_${n}`;
    storage.setItem(name, text);
    console.warn(`The stored ${options.what} could not be read; it was copied to "${name}".`);
    return { backupKey: name, fresh: true };
  } catch (error) {
    console.error(`The stored ${options.what} could not be read, nor copied to a backup:`, error);
    return { backupKey: null, fresh: true };
  }
}

export function readStoredList<T>(storage: Storage | undefined, key: string, options: StoredListOptions<T>): StoredListRead<T> {
  let text: string | null;
  try {
    text = storage ? storage.getItem(key) : null;
  } catch (error) {
    console.error(`Failed to read the stored ${options.what}:`, error);
    return { kind: "missing" };
  }
  if (text === null) return { kind: "missing" };

  let value: unknown;
  let parsed = true;
  try {
    value = JSON.parse(text);
  } catch {
    parsed = false;
  }
  if (parsed) {
    if (value === null) return { kind: "missing" };
    if (Array.isArray(value)) {
      if (value.length === 0 && options.emptyIsMissing) return { kind: "missing" };
      const indexes = value.map((entry, i) => (options.isEntry(entry) ? -1 : i)).filter((i) => i >= 0);
      if (indexes.length === 0) return { kind: "list", list: value as T[] };
      if (indexes.length < value.length) {
        const gone = new Set(indexes);
        const list = value.filter((_entry, i) => !gone.has(i)) as T[];
        console.warn(`${indexes.length} of the ${value.length} stored ${options.what} could not be read and were left out`);
        return { kind: "list", list, dropped: { indexes, ...keepBackup(storage, key, text, options as StoredListOptions<unknown>) } };
      }
    }
  }

  return { kind: "unreadable", ...keepBackup(storage, key, text, options as StoredListOptions<unknown>) };
}

/** Stores the list as compact JSON; false when storage refused it (full, or failing). */
export function writeStoredList(storage: Storage | undefined, key: string, list: unknown[], what: string): boolean {
  try {
    storage?.setItem(key, JSON.stringify(list));
    return true;
  } catch (error) {
    console.error(`Failed to store the ${what}:`, error);
    return false;
  }
}

/**
 * Whether storage takes `list` under `key` at this moment. The list is written
 * and the text that was there is put back at once, so that a change can be
 * refused before anything else (the mouse) is changed for it.
 */
export function canStoreList(storage: Storage | undefined, key: string, list: unknown[], what: string): boolean {
  if (!storage) return true;
  let before: string | null;
  try {
    before = storage.getItem(key);
  } catch (error) {
    console.error(`Failed to read the stored ${what}:`, error);
    return false;
  }
  if (!writeStoredList(storage, key, list, what)) return false;
  try {
    if (before === null) storage.removeItem(key);
    else storage.setItem(key, before);
  } catch (error) {
    // The new text stays: the change that asked goes on to store it.
    console.error(`Failed to put back the stored ${what}:`, error);
  }
  return true;
}

export const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/**
 * The longest text a member of a stored or imported entry holds (a name, a key
 * code); a longer one makes the entry broken.
 */
export const MAX_TEXT_LENGTH = 1024;

export const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

export type Update<T> = T | ((current: T) => T);

/** What the user is told of a stored list that could not be taken whole. */
export type StoredListNotice = "reset" | "partly";
type Listener = () => void;

/**
 * A list kept for one device id, observable by React through
 * `useSyncExternalStore`. Subclasses decide how a change is stored.
 */
export abstract class ListStore<T> {
  protected list: T[] = [];
  protected storageId: string | null = null;
  private readonly listeners = new Set<Listener>();

  /**
   * `onRead` is told when a read found a text that no earlier read had found
   * and could not take whole: "reset" when nothing of it could be used, "partly"
   * when broken entries were left out; so the user hears of each text once.
   */
  constructor(
    protected readonly storage: Storage | undefined,
    private readonly onRead?: (what: StoredListNotice) => void,
  ) {}

  protected noteRead(read: StoredListRead<T>): void {
    if (read.kind === "unreadable" && read.fresh) this.onRead?.("reset");
    if (read.kind === "list" && read.dropped?.fresh) this.onRead?.("partly");
  }

  /** The id the list is stored under; null until the list was read for a device. */
  get deviceId(): string | null {
    return this.storageId;
  }

  readonly subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getSnapshot = (): T[] => this.list;

  protected emit(): void {
    for (const listener of this.listeners) listener();
  }
}

/**
 * The members `keys` of `store`, each read from the store at the moment of its
 * use: handlers and the session act on the list as it is, not as it was at
 * the last render. A copy made by spreading it holds the values of that moment.
 */
export function liveView<S extends object, K extends keyof S>(store: S, keys: readonly K[]): Pick<S, K> {
  const view = {} as Pick<S, K>;
  for (const key of keys) Object.defineProperty(view, key, { get: () => store[key], enumerable: true });
  return view;
}
