// The choices of the performance page, by the settings field each one sets.

export interface SettingOption {
  value: number;
  /** A fixed text (polling rates) or a language-pack key. */
  label: string;
}

/** `report_rate`: the labels are the rates themselves, not translated. */
export const POLLING_RATE_OPTIONS: readonly SettingOption[] = [
  { value: 0, label: "125" },
  { value: 1, label: "250" },
  { value: 2, label: "500" },
  { value: 3, label: "1000" },
];

/** `lighting_effect`, in menu order; labels are pack keys. */
export const LIGHTING_EFFECT_OPTIONS: readonly SettingOption[] = [
  { value: 0, label: "turnOffTheLight" },
  { value: 1, label: "red" },
  { value: 2, label: "green" },
  { value: 3, label: "blue" },
  { value: 4, label: "yellow" },
  { value: 5, label: "cyan" },
  { value: 6, label: "purple" },
  { value: 7, label: "white" },
  { value: 8, label: "unidirectionalFlashing" },
  { value: 9, label: "circularBreathing" },
];

/** `scroll_flag`; labels are pack keys. */
export const SCROLL_DIRECTION_OPTIONS: readonly SettingOption[] = [
  { value: 0, label: "forwardDirection" },
  { value: 1, label: "reverseDirection" },
];

/** The label key shown for a lighting value that is none of the table's. */
export const UNKNOWN_LIGHTING_LABEL = "wave";

/** Over the cable the polling rate is fixed; the card shows only this. */
export const WIRED_POLLING_LABEL = "1000";
