import { extendTheme, type ThemeConfig } from "@chakra-ui/react";

const config: ThemeConfig = {
  initialColorMode: "dark",
  useSystemColorMode: false,
};

const OLIVE = "#bac421";
const NAVY = "#05273e";
const RED = "#ed1f26";

export const APP_THEME = extendTheme({
  config,
  colors: {
    brand: {
      50: "#f7fafc",
      100: "#edf2f7",
      200: "#e2e8f0",
      300: "#cbd5e0",
      400: "#a0aec0",
      500: "#718096",
      600: "#4a5568",
      700: "#2d3748",
      800: "#1a202c",
      900: "#171923",
    },
    deepBlue: { 500: OLIVE, 600: "#0052CC" },
    blue: {
      50: "#ebf8ff",
      100: "#bee3f8",
      200: "#90cdf4",
      300: "#63b3ed",
      400: "#4299e1",
      500: OLIVE,
      600: "#0052CC",
      700: "#2b6cb0",
      800: "#2c5282",
      900: "#2a4365",
    },
    button: { bg: "#d5df41", text: "#07293e", icon: "#07293e" },
    keyLabel: { bg: "#d5df41", text: NAVY },
    section: { bg: "#eef2b9", text: "#14344a" },
    toggleIcon: { color: "#304c5f" },
    mouseKey: { bg: "#d5df41", text: NAVY },
    configItem: { bg: "#d5df41", hoverBg: "#d5df41", text: "black", selectedText: "#000" },
  },
  semanticTokens: {
    colors: {
      text: { default: "gray.50", _dark: "gray.50" },
      bg: { default: "gray.800", _dark: "gray.800" },
    },
  },
  styles: {
    global: {
      "html, body": { bg: "#000000", color: "#ffffff" },
      "*, *::before, *::after": { borderColor: "white" },
      "div, p, h1, h2, h3, h4, h5, h6, span": { color: "inherit" },
      "body.chakra-ui-dark": { bg: "#000000" },
      ".chakra-checkbox__control": { borderColor: `${OLIVE} !important` },
      ".chakra-checkbox__control[data-checked]": { bg: `${OLIVE} !important`, borderColor: `${OLIVE} !important` },
      ".chakra-switch__track[data-checked]": { bg: `${OLIVE} !important` },
      ".chakra-switch__thumb": { bg: "white !important" },
      ".chakra-alert__title, .chakra-alert__desc": { fontSize: "14px !important" },
      "#chakra-toast-manager-top-right .chakra-alert": { maxWidth: "350px" },
    },
  },
  components: {
    Checkbox: {
      defaultProps: { colorScheme: "blue" },
      baseStyle: {
        control: {
          borderColor: OLIVE,
          _checked: {
            bg: OLIVE,
            borderColor: OLIVE,
            color: "white",
            _hover: { bg: "#0052CC", borderColor: "#0052CC" },
          },
        },
      },
    },
    Radio: {
      defaultProps: { colorScheme: "blue" },
      baseStyle: {
        control: {
          border: `3px solid ${NAVY}`,
          bg: "transparent",
          _before: {
            content: '""',
            display: "inline-block",
            position: "relative",
            w: "70%",
            h: "70%",
            borderRadius: "50%",
            bg: "transparent",
          },
          _checked: {
            bg: NAVY,
            borderColor: NAVY,
            _before: { bg: RED },
            _hover: { bg: NAVY, borderColor: NAVY },
          },
        },
      },
    },
    Switch: {
      defaultProps: { colorScheme: "blue" },
      baseStyle: {
        track: { _checked: { bg: OLIVE } },
        thumb: { bg: "white" },
      },
    },
  },
});
