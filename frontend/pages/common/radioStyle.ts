// The radio buttons of the device pages: a navy ring, a red dot when chosen.
export const RADIO_FONT = '"Microsoft YaHei", sans-serif';

export const radioStyle = {
  "& .chakra-radio__control": { borderColor: "#05273e" },
  "& .chakra-radio__control[data-checked]": { borderColor: "#05273e" },
  "& .chakra-radio__control[data-checked]::before": { background: "#ed1f26" },
  "& .chakra-radio__label": { color: "#07293e", fontFamily: RADIO_FONT, fontSize: "13px", fontWeight: 400 },
} as const;
