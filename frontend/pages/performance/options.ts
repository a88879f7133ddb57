// The choices of the performance page, by the settings field each one sets:
// the values the mouse takes in that field (the settings record's list), each
// with its label.
import { fieldValues, type MouseConfig } from "../../device/mouseConfig";

export interface SettingOption {
  value: number;
  /** A fixed text (polling rates) or a language-pack key. */
  label: string;
}

/** The field's values, labelled in order; a label list that does not match them is an error of this file. */
function optionsOf(field: keyof MouseConfig, labels: readonly string[]): readonly SettingOption[] {
  const values = fieldValues(field);
  if (values.length !== labels.length) throw new Error(`${labels.length} labels for the ${values.length} values of ${field}`);
  return values.map((value, i) => ({ value, label: labels[i] }));
}

/** `report_rate`: the labels are the rates themselves, not translated. */
export const POLLING_RATE_OPTIONS = optionsOf("report_rate", ["125", "250", "500", "1000"]);

/** `lighting_effect`, in menu order; labels are pack keys. */
export const LIGHTING_EFFECT_OPTIONS = optionsOf("lighting_effect", [
  "turnOffTheLight",
  "red",
  "green",
  "blue",
  "yellow",
  "cyan",
  "purple",
  "white",
  "unidirectionalFlashing",
  "circularBreathing",
]);

/** `scroll_flag`; labels are pack keys. */
export const SCROLL_DIRECTION_OPTIONS = optionsOf("scroll_flag", ["forwardDirection", "reverseDirection"]);

/** The label key shown for a lighting value that is none of the table's. */
export const UNKNOWN_LIGHTING_LABEL = "wave";

/** Over the cable the polling rate is fixed; the card shows only this. */
export const WIRED_POLLING_LABEL = "1000";
