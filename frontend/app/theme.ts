import { extendTheme, theme as toolkitTheme, type StyleFunctionProps, type SystemStyleObject, type ThemeConfig } from "@chakra-ui/react";

const config: ThemeConfig = {
  initialColorMode: "dark",
  useSystemColorMode: false,
};

/** The frame's font stack; the frame's style sheet gives the root element the same. */
const FONT_STACK = '"Microsoft YaHei", -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif';

/**
 * The program's colours, one entry per colour, named by the colour itself. Nothing outside
 * the theme reads them: pages and components name a colour by its role (`ROLES`). The
 * frame's style sheet keeps a copy of those it draws with (`--zk-navy`), which the layering
 * test holds to these.
 */
export const PALETTE = {
  // navy and its translucent forms
  navy: "#05273e",
  ink: "#07293e",
  slateNavy: "#0f3046",
  duskNavy: "#14344a",
  brightNavy: "#0a3a5a",
  steel: "#304c5f",
  navyMist: "rgba(5,39,62,0.6)",
  navyHaze: "rgba(5,39,62,0.5)",
  navyFog: "rgba(5,39,62,0.45)",
  navyVeil: "rgba(5,39,62,0.3)",
  // lime, olive and the pale limes
  lime: "#d5df41",
  limeDeep: "#c9d33a",
  limeVivid: "#cfda25",
  limeGlow: "rgba(207,218,37,.9)",
  limeVeil: "rgba(213,223,65,.9)",
  limeMist: "rgba(213,223,65,.7)",
  olive: "#bac421",
  oliveFaint: "#bac42133",
  paleLime: "#ecf0b2",
  cream: "#eef2b9",
  limeWash: "#f4f7cf",
  paleLimeShade: "#e2e79c",
  paleLimeDim: "#e2e79a",
  // reds, corals and the blue
  red: "#ed1f26",
  scarlet: "#ec2027",
  crimson: "#d81b22",
  redDeep: "#d41a20",
  cherry: "#E53E3E",
  tomato: "#ef4444",
  brick: "#dc2626",
  brickDeep: "#c81e1e",
  brickDark: "#b91c1c",
  coral: "#EA5E56",
  coralDeep: "#d65249",
  coralDark: "#c94b43",
  azure: "#006BEE",
  azureDeep: "#005ed1",
  azureDark: "#0052b8",
  // black, white and the greys
  black: "#000000",
  white: "#ffffff",
  whiteMist: "rgba(255,255,255,0.65)",
  whiteVeil: "rgba(255,255,255,0.12)",
  whiteFaint: "rgba(255, 255, 255, 0.1)",
  whiteHaze: "rgba(255,255,255,0.08)",
  snow: "#f3f4f5",
  smoke: "#f2f2f2",
  silver: "#e6e6e6",
  pearl: "#e5e7eb",
  platinum: "#e0e0e0",
  frost: "#D7DEE3",
  slate: "#80949f",
  grey: "#888888",
  graphite: "#464646",
  iron: "#444444",
  charcoal: "#303134",
  night: "#2b2d31",
  soot: "#2b2b2b",
  pitch: "#1e1f22",
  onyx: "#1a1c1f",
  coal: "#151515",
} as const;

type PaletteName = keyof typeof PALETTE;

/**
 * The colours by role: what a page or a component asks for (`bg="surface.panel"`,
 * `color="fg.onAccent"`). Each role is a colour token of the theme; hover and pressed
 * shades sit beside the role they belong to.
 */
const ROLE_TABLE = {
  surface: {
    page: "white", // the pages' ground, white dialogs
    panel: "paleLime", // the pale lime panels, cards and menus
    panelHover: "limeWash", // a pale lime row or card under the pointer
    panelPressed: "paleLimeShade", // a pale lime button pressed
    panelHoverDeep: "paleLimeDim", // a pale lime button of the settings page under the pointer
    section: "cream", // the sections of the key panels
    menu: "snow", // the profile menu, a light button under the pointer
    menuHover: "platinum", // an entry of the profile menu under the pointer
    recording: "pearl", // a field while recording
    keyHover: "silver", // a set modifier key under the pointer
    keyOffHover: "smoke", // an unset modifier key under the pointer
    inverse: "navy", // navy fills: buttons, the slider's thumb, the title bar
    inverseHover: "brightNavy", // a navy button under the pointer
    contrast: "black", // black fills: the keys page's reset button
    tile: "charcoal", // dark tiles: the DPI page's reset button
    dark: "night", // the dark dialogs
    darkField: "pitch", // the fields of the dark dialogs
    darkSegment: "onyx", // the segmented controls of the dark dialogs
    darkHover: "whiteHaze", // an unselected segment under the pointer
    darkPressed: "whiteVeil", // an unselected segment pressed
    titleHover: "whiteFaint", // a title-bar button under the pointer
  },
  accent: {
    base: "lime", // lime buttons, key labels, the active profile, the lime panels
    hover: "limeDeep", // a lime button of the key panel under the pointer
    hoverVivid: "limeVivid", // a lime button of the settings page's dialogs under the pointer
    glow: "limeGlow", // a lime button of the profiles and the device list under the pointer
    marked: "limeVeil", // the marked row of a list
    rowHover: "limeMist", // a row of a list under the pointer
  },
  highlight: {
    base: "olive", // checked controls, the selected key, carets
    faint: "oliveFaint", // a faint olive line
  },
  fg: {
    panel: "navy", // text and icons on the lime panels
    onAccent: "ink", // text on lime buttons
    section: "duskNavy", // the titles of the key panels' sections
    figure: "slateNavy", // the DPI slider's figures
    caption: "navyMist", // small captions on the lime panels
    placeholder: "navyHaze", // a placeholder on the lime panels
    placeholderFaint: "navyFog", // the large name field's placeholder
    toggle: "steel", // a key group's fold arrow
    hint: "slate", // the search field's icon and placeholder
    plain: "black", // text on white and light grounds
    onDark: "white", // text on dark and coloured grounds
    onDarkSoft: "whiteMist", // an unselected segment's text
    dark: "charcoal", // dark text on lime
    muted: "grey", // an unset modifier's caption
    drawing: "coal", // the battery drawing
    arrow: "soot", // the arrows between macro steps
  },
  border: {
    panel: "navy", // lines on the lime panels
    rule: "navyVeil", // a thin rule on the lime panels
    light: "frost", // lines of the white dialogs
    muted: "iron", // an unset modifier's border
    strong: "graphite", // a field's border under the pointer or focused
  },
  signal: {
    base: "red", // the current choice, the checked radio's dot, warnings
    focus: "scarlet", // a focused name field, a text button under the pointer
  },
  danger: {
    base: "red", // a confirming red button
    hover: "redDeep", // it under the pointer
    hoverDeep: "crimson", // the factory restore's confirming button under the pointer
    error: "cherry", // a field's error
  },
  destructive: {
    base: "tomato", // delete buttons
    hover: "brick", // delete buttons under the pointer, the profile dialog's delete button
    deep: "brickDeep", // a deep delete button under the pointer
    pressed: "brickDark", // delete buttons pressed
  },
  caution: {
    base: "coral", // a low battery, the restore's confirming button
    hover: "coralDeep", // it under the pointer
    pressed: "coralDark", // it pressed
  },
  confirm: {
    base: "azure", // the dark dialogs' confirming button
    hover: "azureDeep", // it under the pointer
    pressed: "azureDark", // it pressed
  },
} as const satisfies Record<string, Record<string, PaletteName>>;

type RoleTable = typeof ROLE_TABLE;
/** A colour role: `"surface.panel"`, `"fg.onAccent"`… */
export type ColorRole = { [G in keyof RoleTable]: `${G & string}.${keyof RoleTable[G] & string}` }[keyof RoleTable];

const paletteOf = (role: ColorRole): PaletteName => {
  const [group, name] = role.split(".") as [keyof RoleTable, string];
  return (ROLE_TABLE[group] as Record<string, PaletteName>)[name];
};

/**
 * A role as a CSS value, for the places the toolkit does not read tokens in: a shorthand
 * (`border`, `boxShadow`), a caret colour.
 */
export const colorVar = (role: ColorRole): string => `var(--chakra-colors-${role.replace(".", "-")})`;

/** A role's colour itself, for the attributes of a drawing (`fill`, `stroke` of an SVG shape). */
export const roleColor = (role: ColorRole): string => PALETTE[paletteOf(role)];

/** The roles as the theme's semantic tokens, each pointing at its palette entry. */
const SEMANTIC_COLORS = Object.fromEntries(
  Object.entries(ROLE_TABLE).map(([group, roles]) => [
    group,
    Object.fromEntries(Object.entries(roles).map(([name, colour]) => [name, `zk.${colour}`])),
  ]),
);

/** Shadows of the pages and the frame, by what casts them. */
export const SHADOWS = {
  titleBar: "0 2px 8px rgba(0, 0, 0, 0.15)", // the title bar
  notice: "0 4px 12px rgba(0,0,0,.2)", // a notice, raised as the menus are: it stands out from a lime panel of its own colour
  menu: "0 4px 12px rgba(0,0,0,.2)", // the profile menu
  keyList: "0 1px 3px rgba(0, 0, 0, 0.12)", // the key lists' panel
  sliderThumb: "0 2px 4px rgba(0, 0, 0, 0.1)", // the DPI slider's thumb
  sliderThumbRaised: "0 4px 8px rgba(0, 0, 0, 0.15)", // it under the pointer, held or focused
} as const;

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
    bg: "accent.base",
    color: "fg.plain",
    _hover: hoverBg("accent.glow"),
    _active: pressedOver(props, "accent.glow"),
  }),
  /** The Save of the fire-key and key-combination tabs. */
  panelSave: (props) => ({
    bg: "accent.base",
    color: "fg.plain",
    borderRadius: "8px",
    _hover: hoverBg("accent.hover"),
    _active: pressedOver(props, "accent.hover"),
  }),
  /** The macro tab's create, export and import. */
  panelTool: {
    bg: "accent.base",
    color: "fg.onAccent",
    borderRadius: "8px",
    fontSize: "14px",
    fontWeight: 500,
    h: "32px",
    px: "12px",
    _hover: hoverBg("accent.hover"),
    _active: { bg: "highlight.base" },
  },
  /** The header buttons of the macro editors (save, exit, reset). */
  editorHeader: {
    bg: "surface.panel",
    color: "fg.panel",
    border: "none",
    borderRadius: "8px",
    fontWeight: 500,
    _hover: hoverBg("surface.panelHover"),
    _active: { bg: "surface.panelPressed" },
  },
  /** A cancel on the lime panels. */
  outlineNavy: (props) => over(toolkitButton("outline", props), { color: "fg.panel", borderColor: "border.panel" }),
  /** A cancel in the white profile dialogs. */
  outlineGrey: (props) => over(toolkitButton("outline", props), { color: "fg.plain", borderColor: "border.light" }),
  /** A bare icon in navy that turns olive under the pointer. */
  icon: (props) => over(toolkitButton("unstyled", props), { display: "inline-flex", color: "fg.panel", _hover: { color: "highlight.base" } }),
  /** An entry of a pale lime menu. */
  menuItem: {
    justifyContent: "flex-start",
    w: "100%",
    h: "34px",
    px: "12px",
    borderRadius: 0,
    fontWeight: 400,
    fontSize: "14px",
    color: "fg.panel",
    _hover: hoverBg("accent.base"),
    _active: { bg: "accent.base" },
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
  macroField: field({ bg: "surface.page", color: "fg.panel", borderColor: "border.panel" }),
  /** The fields of the dark dialogs (the mouse move). */
  darkField: field({
    bg: "surface.darkField",
    color: "fg.onDark",
    borderColor: "gray.600",
    _focus: { borderColor: "blue.400", boxShadow: `0 0 0 1px ${colorVar("highlight.base")}` },
    _focusVisible: { borderColor: "blue.400", boxShadow: `0 0 0 1px ${colorVar("highlight.base")}` },
    fontVariantNumeric: "tabular-nums",
  }),
  /** The name field of the profile dialogs. */
  profileName: field(
    { color: "fg.plain", borderColor: "border.light" },
    { focusBorderColor: "signal.focus", errorBorderColor: "danger.error" },
  ),
  /** A field on a key panel's section background. */
  section: field({ bg: "surface.section", color: "fg.panel" }),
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
    deepBlue: { 500: PALETTE.olive, 600: "#0052CC" },
    blue: {
      50: "#ebf8ff",
      100: "#bee3f8",
      200: "#90cdf4",
      300: "#63b3ed",
      400: "#4299e1",
      500: PALETTE.olive,
      600: "#0052CC",
      700: "#2b6cb0",
      800: "#2c5282",
      900: "#2a4365",
    },
    zk: PALETTE,
  },
  semanticTokens: {
    colors: SEMANTIC_COLORS,
  },
  styles: {
    global: {
      "html, body": { bg: "surface.contrast", color: "fg.onDark" },
      "*, *::before, *::after": { borderColor: "white" },
      "div, p, h1, h2, h3, h4, h5, h6, span": { color: "inherit" },
      "body.chakra-ui-dark": { bg: "surface.contrast" },
      ".chakra-checkbox__control": { borderColor: "highlight.base !important" },
      ".chakra-checkbox__control[data-checked]": { bg: "highlight.base !important", borderColor: "highlight.base !important" },
      ".chakra-switch__track[data-checked]": { bg: "highlight.base !important" },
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
          borderColor: "highlight.base",
          _checked: {
            bg: "highlight.base",
            borderColor: "highlight.base",
            color: "fg.onDark",
            _hover: { bg: "#0052CC", borderColor: "#0052CC" },
          },
        },
      },
    },
    Radio: {
      defaultProps: { colorScheme: "blue" },
      baseStyle: {
        control: {
          border: `3px solid ${colorVar("border.panel")}`,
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
            bg: "surface.inverse",
            borderColor: "border.panel",
            _before: { bg: "signal.base" },
            _hover: { bg: "surface.inverse", borderColor: "border.panel" },
          },
        },
      },
    },
    Switch: {
      defaultProps: { colorScheme: "blue" },
      baseStyle: {
        track: { _checked: { bg: "highlight.base" } },
        thumb: { bg: "surface.page" },
      },
    },
  },
});
