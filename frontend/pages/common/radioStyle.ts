// The radio buttons of the device pages: a navy ring, a red dot when chosen.

export const RADIO_FONT = '"Microsoft YaHei", sans-serif';

export const radioStyle = {
  "& .chakra-radio__control": { borderColor: "border.panel" },
  "& .chakra-radio__control[data-checked]": { borderColor: "border.panel" },
  "& .chakra-radio__control[data-checked]::before": { background: "signal.base" },
  "& .chakra-radio__label": { color: "fg.onAccent", fontFamily: RADIO_FONT, fontSize: "13px", fontWeight: 400 },
} as const;
