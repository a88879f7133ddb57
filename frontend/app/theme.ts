import { extendTheme, theme as toolkitTheme, type StyleFunctionProps, type SystemStyleObject, type ThemeConfig } from "@chakra-ui/react";

const config: ThemeConfig = {
  initialColorMode: "dark",
  useSystemColorMode: false,
};

/** The frame's font stack; the frame's style sheet gives the root element the same. */
const FONT_STACK = '"Microsoft YaHei", -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif';

/**
 * The program's colours, by what they are for. Pages take them from here (`PALETTE.navy`);
 * the theme offers them as colour tokens too (`zk.navy`). The frame's style sheet keeps a
 * copy of those it draws with (`--zk-navy`), which the layering test holds to these.
 */
export const PALETTE = {
  navy: "#05273e", // text and lines on the lime panels
  lime: "#d5df41", // buttons, key labels, the selected key
  limeButtonHover: "#c9d33a", // a lime button of the key panel under the pointer
  limeGlow: "rgba(207,218,37,.9)", // a lime button of the profiles and the device list under the pointer
  limeMarked: "rgba(213,223,65,.9)", // the marked row of a list
  limeRowHover: "rgba(213,223,65,.7)", // a row of a list under the pointer
  paleLime: "#ecf0b2", // panels
  sectionBg: "#eef2b9", // sections of the key panels
  limeHover: "#f4f7cf", // a pale lime row under the pointer
  limePressed: "#e2e79c", // a pale lime button pressed
  paleLimeHover: "#e2e79a", // a pale lime button of the settings page under the pointer
  limeActionHover: "#cfda25", // a lime button of the settings page's dialogs under the pointer
  olive: "#bac421", // checked controls, accents
  oliveFaint: "#bac42133", // a faint olive line
  ink: "#07293e", // text on lime buttons
  sectionText: "#14344a", // text of the key panels
  dpiText: "#0f3046", // the DPI slider's figures
  navyHover: "#0a3a5a", // a navy button under the pointer
  navyCaption: "rgba(5,39,62,0.6)", // small captions on the lime panels
  navyPlaceholder: "rgba(5,39,62,0.5)", // a placeholder on the lime panels
  navyPlaceholderFaint: "rgba(5,39,62,0.45)", // the large name field's placeholder
  navyRule: "rgba(5,39,62,0.3)", // a thin rule on the lime panels
  red: "#ed1f26", // the checked radio's dot, alerts
  redHover: "#d41a20", // a red button under the pointer
  restoreHover: "#d81b22", // the factory restore's confirming button under the pointer
  focusRed: "#ec2027", // a focused name field
  errorRed: "#E53E3E", // a field's error
  coral: "#EA5E56", // a low battery, the confirming button
  coralHover: "#d65249", // the confirming button under the pointer
  coralPressed: "#c94b43", // the confirming button pressed
  danger: "#ef4444", // delete buttons
  dangerHover: "#dc2626", // delete buttons under the pointer
  deleteRed: "rgb(220, 38, 38)", // the profile dialog's delete button
  dangerDeep: "#c81e1e", // a deep delete button under the pointer
  dangerPressed: "#b91c1c", // delete buttons pressed
  blue: "#006BEE", // the move dialog's confirming button
  blueHover: "#005ed1", // it under the pointer
  bluePressed: "#0052b8", // it pressed
  black: "#000000",
  white: "#ffffff",
  whiteSoft: "rgba(255,255,255,0.65)", // an unselected segment's text
  whiteHover: "rgba(255,255,255,0.08)", // an unselected segment under the pointer
  whitePressed: "rgba(255,255,255,0.12)", // an unselected segment pressed
  whiteFaint: "rgba(255, 255, 255, 0.1)", // a title-bar button under the pointer
  charcoal: "#303134", // dark text and tiles
  darkGrey: "#464646", // a field's border under the pointer or focused
  mutedText: "#888888", // an unset modifier's caption
  mutedLine: "#444444", // an unset modifier's border
  modifierHover: "#e6e6e6", // a set modifier under the pointer
  modifierOffHover: "#f2f2f2", // an unset modifier under the pointer
  coal: "#151515", // the battery drawing
  arrowGrey: "#2b2b2b", // the arrows between macro steps
  slate: "#80949f", // the search field's icon and placeholder
  lineGrey: "#D7DEE3", // light dialog lines
  menuBg: "#f3f4f5", // the profile menu
  menuHover: "#e0e0e0", // a profile menu item under the pointer
  recordingBg: "#e5e7eb", // a field while recording
  dialogBg: "#2b2d31", // dark dialogs
  fieldBg: "#1e1f22", // fields of dark dialogs
  segmentBg: "#1a1c1f", // segmented controls
} as const;

/** Shadows of the pages and the frame, by what casts them. */
export const SHADOWS = {
  titleBar: "0 2px 8px rgba(0, 0, 0, 0.15)", // the title bar
  notice: "0 4px 12px rgba(0,0,0,.2)", // a notice, raised as the menus are: it stands out from a lime panel of its own colour
  menu: "0 4px 12px rgba(0,0,0,.2)", // the profile menu
  keyList: "0 1px 3px rgba(0, 0, 0, 0.12)", // the key lists' panel
  sliderThumb: "0 2px 4px rgba(0, 0, 0, 0.1)", // the DPI slider's thumb
  sliderThumbRaised: "0 4px 8px rgba(0, 0, 0, 0.15)", // it under the pointer, held or focused
} as const;

const OLIVE = PALETTE.olive;
const NAVY = PALETTE.navy;
const RED = PALETTE.red;

type Look = SystemStyleObject;
type LookOf = (props: StyleFunctionProps) => Look;

const lookOf = (look: unknown, props: StyleFunctionProps): Look =>
  typeof look === "function" ? (look as LookOf)(props) : (look as Look);

const toolkitButton = (variant: "solid" | "outline" | "ghost" | "unstyled", props: StyleFunctionProps) =>
  lookOf(toolkitTheme.components.Button.variants?.[variant], props);

const toolkitField = (props: StyleFunctionProps) =>
  lookOf(toolkitTheme.components.Input.variants?.outline, props) as { field: Look; addon: Look };

/**
 * `top` over `base` key by key, each key of `top` after the others: the order in
 * which the toolkit lays a component's own props over its theme look, so that a
 * variant built this way draws as those props did.
 */
function over(base: Look, top: Look): Look {
  const out: Record<string, unknown> = { ...base };
  for (const [key, value] of Object.entries(top)) {
    delete out[key];
    out[key] = value;
  }
  return out as Look;
}

/** A colour under the pointer, kept by a disabled button too (the toolkit's own look would blank it). */
const hoverBg = (bg: string): Look => ({ bg, _disabled: { bg } });

/**
 * Pressed, for a button that has no pressed colour of its own: the toolkit's
 * pressed shade, and the colour under the pointer while the pointer is on it.
 */
const pressedOver = (props: StyleFunctionProps, hover: string): Look => ({
  ...((toolkitButton("solid", props) as Record<string, unknown>)._active as Look),
  _hover: { bg: hover },
});

/**
 * The repeated looks of buttons and fields, used as `variant="…"`. Sizes that
 * differ from place to place stay with the place.
 */
const BUTTON_VARIANTS: Record<string, Look | LookOf> = {
  /** Lime with black text: the profiles' and the device list's buttons and the dialogs' OK. */
  primary: (props) => ({
    bg: PALETTE.lime,
    color: "black",
    _hover: hoverBg(PALETTE.limeGlow),
    _active: pressedOver(props, PALETTE.limeGlow),
  }),
  /** The Save of the fire-key and key-combination tabs. */
  panelSave: (props) => ({
    bg: PALETTE.lime,
    color: "black",
    borderRadius: "8px",
    _hover: hoverBg(PALETTE.limeButtonHover),
    _active: pressedOver(props, PALETTE.limeButtonHover),
  }),
  /** The macro tab's create, export and import. */
  panelTool: {
    bg: PALETTE.lime,
    color: PALETTE.ink,
    borderRadius: "8px",
    fontSize: "14px",
    fontWeight: 500,
    h: "32px",
    px: "12px",
    _hover: hoverBg(PALETTE.limeButtonHover),
    _active: { bg: PALETTE.olive },
  },
  /** The header buttons of the macro editors (save, exit, reset). */
  editorHeader: {
    bg: PALETTE.paleLime,
    color: PALETTE.navy,
    border: "none",
    borderRadius: "8px",
    fontWeight: 500,
    _hover: hoverBg(PALETTE.limeHover),
    _active: { bg: PALETTE.limePressed },
  },
  /** A cancel on the lime panels. */
  outlineNavy: (props) => over(toolkitButton("outline", props), { color: PALETTE.navy, borderColor: PALETTE.navy }),
  /** A cancel in the white profile dialogs. */
  outlineGrey: (props) => over(toolkitButton("outline", props), { color: "black", borderColor: PALETTE.lineGrey }),
  /** A bare icon in navy that turns olive under the pointer. */
  icon: (props) => over(toolkitButton("unstyled", props), { display: "inline-flex", color: PALETTE.navy, _hover: { color: PALETTE.olive } }),
  /** An entry of a pale lime menu. */
  menuItem: {
    justifyContent: "flex-start",
    w: "100%",
    h: "34px",
    px: "12px",
    borderRadius: 0,
    fontWeight: 400,
    fontSize: "14px",
    color: PALETTE.navy,
    _hover: hoverBg(PALETTE.lime),
    _active: { bg: PALETTE.lime },
  },
};

/** A field look: the toolkit's outlined field with `top` over it. */
const field =
  (top: Look, colours: { focusBorderColor?: string; errorBorderColor?: string } = {}): LookOf =>
  (props) => {
    const outline = toolkitField({ ...props, ...colours });
    return { ...outline, field: over(outline.field, top) };
  };

const INPUT_VARIANTS: Record<string, LookOf> = {
  /** The small white fields of the macro editor (delays, repeat count). */
  macroField: field({ bg: "white", color: PALETTE.navy, borderColor: PALETTE.navy }),
  /** The fields of the dark dialogs (the mouse move). */
  darkField: field({
    bg: PALETTE.fieldBg,
    color: "white",
    borderColor: "gray.600",
    _focus: { borderColor: "blue.400", boxShadow: `0 0 0 1px ${PALETTE.olive}` },
    _focusVisible: { borderColor: "blue.400", boxShadow: `0 0 0 1px ${PALETTE.olive}` },
    fontVariantNumeric: "tabular-nums",
  }),
  /** The name field of the profile dialogs. */
  profileName: field(
    { color: "black", borderColor: PALETTE.lineGrey },
    { focusBorderColor: PALETTE.focusRed, errorBorderColor: PALETTE.errorRed },
  ),
  /** A field on a key panel's section background. */
  section: field({ bg: "section.bg", color: PALETTE.navy }),
};

export const APP_THEME = extendTheme({
  config,
  fonts: { heading: FONT_STACK, body: FONT_STACK },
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
    zk: PALETTE,
    button: { bg: PALETTE.lime, text: PALETTE.ink, icon: PALETTE.ink },
    keyLabel: { bg: PALETTE.lime, text: NAVY },
    section: { bg: PALETTE.sectionBg, text: PALETTE.sectionText },
    toggleIcon: { color: "#304c5f" },
    mouseKey: { bg: PALETTE.lime, text: NAVY },
    configItem: { bg: PALETTE.lime, hoverBg: PALETTE.lime, text: "black", selectedText: "#000" },
  },
  semanticTokens: {
    colors: {
      text: { default: "gray.50", _dark: "gray.50" },
      bg: { default: "gray.800", _dark: "gray.800" },
    },
  },
  styles: {
    global: {
      "html, body": { bg: PALETTE.black, color: PALETTE.white },
      "*, *::before, *::after": { borderColor: "white" },
      "div, p, h1, h2, h3, h4, h5, h6, span": { color: "inherit" },
      "body.chakra-ui-dark": { bg: PALETTE.black },
      ".chakra-checkbox__control": { borderColor: `${OLIVE} !important` },
      ".chakra-checkbox__control[data-checked]": { bg: `${OLIVE} !important`, borderColor: `${OLIVE} !important` },
      ".chakra-switch__track[data-checked]": { bg: `${OLIVE} !important` },
      ".chakra-switch__thumb": { bg: "white !important" },
      ".chakra-alert__title, .chakra-alert__desc": { fontSize: "14px !important" },
      "#chakra-toast-manager-top-right .chakra-alert": { maxWidth: "350px" },
    },
  },
  components: {
    Button: {
      // Only the colours fade (hover, press). The busy and disabled looks switch at once: the
      // toolkit's fade of its opacity held every button half drawn for 200 ms after it was busy,
      // the device list's add button after each of its scans.
      baseStyle: { transitionProperty: "colors" },
      variants: BUTTON_VARIANTS,
    },
    Input: { variants: INPUT_VARIANTS },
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
