// The search of the key lists: which groups and entries a keyword keeps. Every
// kept group and entry carries its position in the unfiltered list, because
// clicks and the assignment mark always refer to those positions.
import type { KeyEntry, KeyGroup } from "../../device/keyCatalog";

export type IndexedKeyEntry<E extends KeyEntry = KeyEntry> = E & {
  /** Position of the entry in its unfiltered group. */
  _keyIndex: number;
};

export type IndexedKeyGroup<G extends KeyGroup = KeyGroup> = Omit<G, "keycodes"> & {
  /** Position of the group in the unfiltered list. */
  _originalIndex: number;
  keycodes: IndexedKeyEntry<G["keycodes"][number]>[];
};

export type GroupMatcher<G extends KeyGroup = KeyGroup> = (group: G, keyword: string) => boolean;
export type EntryMatcher<E extends KeyEntry = KeyEntry> = (entry: E, keyword: string) => boolean;

/**
 * The groups that the keyword keeps. An empty keyword keeps everything. Otherwise
 * a group whose own name matches keeps all its entries, any other group keeps
 * only its matching entries, and a group left without entries is dropped. The
 * predicates receive the keyword trimmed and lower-cased. A group keeps its
 * `show` flag, so a closed group stays closed while filtered.
 */
export function filterKeyGroups<G extends KeyGroup>(
  groups: readonly G[],
  keyword: string,
  groupMatches: GroupMatcher<G>,
  keyMatches: EntryMatcher<G["keycodes"][number]>,
): IndexedKeyGroup<G>[] {
  const s = (keyword ?? "").trim().toLowerCase();
  const out: IndexedKeyGroup<G>[] = [];
  groups.forEach((group, groupIndex) => {
    const tagged = group.keycodes.map((entry, keyIndex) => ({ ...entry, _keyIndex: keyIndex }));
    if (s === "") {
      out.push({ ...group, _originalIndex: groupIndex, keycodes: tagged });
      return;
    }
    const groupMatched = groupMatches(group, s);
    const kept = groupMatched ? tagged : tagged.filter((entry) => keyMatches(entry, s));
    if (groupMatched || kept.length > 0) out.push({ ...group, _originalIndex: groupIndex, keycodes: kept });
  });
  return out;
}

/** The search rules of one key list: group titles are always translated; entry texts as the list shows them. */
export function keyListMatchers(
  t: (key: string) => string,
  translateEntries: boolean,
): { groupMatches: GroupMatcher; keyMatches: EntryMatcher } {
  const text = (value: string) => (translateEntries ? t(value) : value).toLowerCase();
  return {
    groupMatches: (group, s) => t(group.name).toLowerCase().includes(s),
    keyMatches: (entry, s) => text(entry.name).includes(s) || (!!entry.desc && text(entry.desc).includes(s)),
  };
}
