// The form the three key lists share: a tip line, then one collapsible block
// per group; an entry is assigned by a click or dragged onto a key box.
import { Box, Collapse, Flex, Text } from "@chakra-ui/react";
import { useCallback, useMemo, useState, type DragEvent, type ReactNode } from "react";
import type { KeyEntry, KeyGroup } from "../../device/keyCatalog";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { ChevronDownIcon, ChevronUpIcon } from "../common/icons";
import { filterKeyGroups, keyListMatchers, type IndexedKeyEntry } from "./filterKeyGroups";
import { KEY_DRAG_TYPE, makeKeyDragPayload } from "./keyAssignment";
import { useKeyAssignment } from "./useKeyAssignment";
import { colorVar, SHADOWS } from "../../app/theme";

type Translate = (key: string) => string;

export interface KeyListProps {
  /** The search keyword (already debounced by the panel). */
  keyword?: string;
}

export interface KeyListForm {
  /** Builds the list's groups; called once per mount. */
  buildGroups: () => KeyGroup[];
  tipKey: string;
  /** Whether the search looks at the translated entry name and description. */
  searchTranslated: boolean;
  /** The `keyName` an entry writes and drags. */
  keyNameOf: (entry: KeyEntry, t: Translate) => string;
  /** What an entry row shows. */
  renderEntry: (entry: KeyEntry, t: Translate, marked: boolean) => ReactNode;
  testId: string;
}

/** Mark of the entry last assigned by a click: group position and entry position, unfiltered. */
const markOf = (groupIndex: number, keyIndex: number) => `${groupIndex}-${keyIndex}`;

export function KeyList({ keyword = "", form }: KeyListProps & { form: KeyListForm }) {
  const { t, i18n } = useAppTranslation();
  const { assignToSelected } = useKeyAssignment();
  // The platform is tested once, when the list is built.
  const [groups, setGroups] = useState<KeyGroup[]>(() => form.buildGroups());
  const [mark, setMark] = useState<string | null>(null);
  const language = i18n.language;

  const shown = useMemo(() => {
    const { groupMatches, keyMatches } = keyListMatchers(t, form.searchTranslated);
    return filterKeyGroups(groups, keyword, groupMatches, keyMatches);
  }, [groups, keyword, t, language, form.searchTranslated]);

  const toggleGroup = useCallback((groupIndex: number) => {
    setGroups((list) => list.map((g, i) => (i === groupIndex ? { ...g, show: !g.show } : g)));
  }, []);

  const assignKey = useCallback(
    (groupIndex: number, keyIndex: number) => {
      const entry = groups[groupIndex]?.keycodes[keyIndex];
      if (!entry) return;
      const action = { keyName: form.keyNameOf(entry, t), type: entry.type, code1: entry.code1, code2: entry.code2, code3: entry.code3 };
      void assignToSelected(action, t(entry.name)).then((assigned) => {
        if (assigned) setMark(markOf(groupIndex, keyIndex));
      });
    },
    [groups, assignToSelected, form, t],
  );

  const startDrag = useCallback(
    (event: DragEvent<HTMLElement>, entry: IndexedKeyEntry) => {
      event.dataTransfer.setData(
        KEY_DRAG_TYPE,
        makeKeyDragPayload({ keyName: form.keyNameOf(entry, t), type: entry.type, code1: entry.code1, code2: entry.code2, code3: entry.code3 }),
      );
      event.dataTransfer.effectAllowed = "copy";
    },
    [form, t],
  );

  return (
    <Box data-testid={form.testId}>
      <Text
        className="key-list-tip"
        fontSize="14px"
        fontWeight={600}
        color="fg.section"
        borderBottom={`1px solid ${colorVar("border.panel")}`}
        pb="8px"
        mb="8px"
      >
        {t(form.tipKey)}
      </Text>
      {shown.map((group) => (
        <Box key={group._originalIndex} mb="8px" data-testid="key-group" data-group={group.type}>
          <Flex
            data-testid="key-group-header"
            h="36px"
            px="12px"
            align="center"
            justify="space-between"
            borderRadius="8px"
            boxShadow={SHADOWS.keyList}
            cursor="pointer"
            aria-expanded={group.show}
            onClick={() => toggleGroup(group._originalIndex)}
          >
            <Text fontSize="14px" color="fg.panel">
              {t(group.name)}
            </Text>
            {group.show ? (
              <ChevronUpIcon color="fg.toggle" boxSize="16px" />
            ) : (
              <ChevronDownIcon color="fg.toggle" boxSize="16px" />
            )}
          </Flex>
          <Collapse in={group.show} animateOpacity>
            <Box pt="4px">
              {group.keycodes.map((entry) => {
                const marked = mark === markOf(group._originalIndex, entry._keyIndex);
                return (
                  <Box
                    key={entry._keyIndex}
                    data-testid="key-entry"
                    data-name={entry.name}
                    data-marked={marked || undefined}
                    draggable
                    onDragStart={(event: DragEvent<HTMLElement>) => startDrag(event, entry)}
                    onClick={() => assignKey(group._originalIndex, entry._keyIndex)}
                    p="8px"
                    my="2px"
                    fontSize="13px"
                    color="fg.panel"
                    borderRadius="8px"
                    cursor="pointer"
                    bg={marked ? "accent.marked" : "transparent"}
                    _hover={marked ? undefined : { bg: "accent.rowHover" }}
                  >
                    {form.renderEntry(entry, t, marked)}
                  </Box>
                );
              })}
            </Box>
          </Collapse>
        </Box>
      ))}
    </Box>
  );
}
