// The Keyboard tab: single keyboard keys, named by their captions.
import { keyboardGroups } from "../../device/keyCatalog";
import { KeyList, type KeyListForm, type KeyListProps } from "./KeyList";

const KEYBOARD_FORM: KeyListForm = {
  buildGroups: () => keyboardGroups(),
  tipKey: "keyAssignTip",
  searchTranslated: false,
  keyNameOf: (entry) => entry.name,
  renderEntry: (entry) => entry.name,
  testId: "keyboard-key-list",
};

export function KeyboardKeyList({ keyword = "" }: KeyListProps) {
  return <KeyList keyword={keyword} form={KEYBOARD_FORM} />;
}
