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
  // the toolkit's greys and shade, where the pages draw with them
  mistGrey: "#E2E8F0",
  fogGrey: "#A0AEC0",
  stoneGrey: "#718096",
  ashGrey: "#4A5568",
  sky: "#4299e1",
  shade: "rgba(0, 0, 0, 0.48)",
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
    overlay: "shade", // behind a dark dialog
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
    disabled: "fogGrey", // text and placeholders that cannot be used now
    subtle: "stoneGrey", // a counter beside a field
  },
  border: {
    panel: "navy", // lines on the lime panels
    rule: "navyVeil", // a thin rule on the lime panels
    light: "frost", // lines of the white dialogs
    muted: "iron", // an unset modifier's border
    strong: "graphite", // a field's border under the pointer or focused
    faint: "mistGrey", // the edge of a white popover
    dark: "ashGrey", // lines of the dark dialogs
    focusDark: "sky", // a focused field of the dark dialogs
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

/** Every colour role. */
export const COLOR_ROLES = Object.entries(ROLE_TABLE).flatMap(([group, roles]) =>
  Object.keys(roles).map((name) => `${group}.${name}` as ColorRole),
);

const paletteOf = (role: ColorRole): PaletteName => {
  const [group, name] = role.split(".") as [keyof RoleTable, string];
  return (ROLE_TABLE[group] as Record<string, PaletteName>)[name];
};

/**
 * A role as a CSS value, for the places the toolkit does not read tokens in: a shorthand
 * (`border`, `boxShadow`), a caret colour.
 */
export const colorVar = (role: ColorRole): string => `var(--chakra-colors-${role.replace(".", "-")})`;

/**
 * A role's colour itself, for the attributes of a drawing (`fill`, `stroke` of an SVG shape)
 * and for the toolkit's options that must be colour values (a field's focus colour).
 */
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
const hoverBg = (bg: ColorRole | "transparent"): Look => ({ bg, _disabled: { bg } });

/**
 * Pressed, for a button that has no pressed colour of its own: the toolkit's
 * pressed shade, and the colour under the pointer while the pointer is on it.
 */
const pressedOver = (props: StyleFunctionProps, hover: ColorRole): Look => ({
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

/** The toolkit's `solid` button with `top` over it. */
const solidWith = (props: StyleFunctionProps, top: Look): Look => over(toolkitButton("solid", props), top);

/**
 * Buttons of one colour, named by their role: the ground, the text, the ground under
 * the pointer and, where it differs from the toolkit's, pressed.
 */
const filled =
  (bg: ColorRole, color: ColorRole | undefined, hover: ColorRole, active?: ColorRole): LookOf =>
  (props) =>
    solidWith(props, {
      bg,
      ...(color ? { color } : {}),
      _hover: hoverBg(hover),
      ...(active ? { _active: { bg: active } } : {}),
    });

Object.assign(BUTTON_VARIANTS, {
  /** Lime with black text that stays lit while pressed: the device list's add and the profiles' create. */
  primaryLit: (props: StyleFunctionProps) => ({ ...lookOf(BUTTON_VARIANTS.primary, props), _active: { bg: "accent.glow" } }),
  /** A lime tool button whose text turns red under the pointer: the profiles' import. */
  accentOutline: (props: StyleFunctionProps) =>
    over(toolkitButton("outline", props), {
      bg: "accent.base",
      color: "fg.plain",
      borderColor: "accent.base",
      _hover: { ...hoverBg("accent.base"), color: "signal.focus" },
      _active: { bg: "accent.base", color: "signal.focus" },
      _disabled: { opacity: 0.4, cursor: "not-allowed" },
    }),
  /** The lime buttons of the settings page's dialogs. */
  accentVivid: filled("accent.base", "fg.onAccent", "accent.hoverVivid"),
  /** The pale lime buttons of the settings page and its restore dialog. */
  panel: filled("surface.panel", "fg.onAccent", "surface.panelHoverDeep"),
  /** A pale lime button with a navy outline: the macro editor's insert. */
  panelOutline: (props: StyleFunctionProps) =>
    over(toolkitButton("outline", props), {
      bg: "surface.panel",
      borderColor: "border.panel",
      _hover: hoverBg("surface.panelHover"),
      _active: { bg: "surface.panelHover" },
    }),
  /** A cancel on a key panel's section colour. */
  outlineNavySection: (props: StyleFunctionProps) =>
    over(lookOf(BUTTON_VARIANTS.outlineNavy, props), { bg: "surface.section", _hover: hoverBg("surface.section") }),
  /** A cancel in the white profile dialogs that greys under the pointer. */
  outlineGreyMenu: (props: StyleFunctionProps) => over(lookOf(BUTTON_VARIANTS.outlineGrey, props), { _hover: hoverBg("surface.menu") }),
  /** A cancel in the dark dialogs. */
  outlineOnDark: (props: StyleFunctionProps) => over(toolkitButton("outline", props), { color: "fg.onDark" }),
  /** A bare navy icon button on the lime panels. */
  ghostPanel: (props: StyleFunctionProps) => over(toolkitButton("ghost", props), { color: "fg.panel" }),
  /** A bare icon button in the colour around it, unlit under the pointer: the profile row's menu. */
  ghostPlain: (props: StyleFunctionProps) =>
    over(toolkitButton("ghost", props), { color: "inherit", _hover: hoverBg("transparent"), _active: { bg: "transparent" } }),
  /** Navy with white text: the macro exit's save. */
  inverse: filled("surface.inverse", "fg.onDark", "surface.inverseHover"),
  /** Black with white text, unlit under the pointer: the keys page's reset; disabled it stays nearly whole. */
  contrast: (props: StyleFunctionProps) =>
    solidWith(props, {
      color: "fg.onDark",
      bg: "surface.contrast",
      _hover: hoverBg("surface.contrast"),
      _active: { bg: "surface.contrast" },
      _disabled: { opacity: 0.9, pointerEvents: "none", cursor: "not-allowed" },
    }),
  /** A dark tile with white text, unlit under the pointer: the DPI page's reset. */
  tile: (props: StyleFunctionProps) =>
    solidWith(props, { bg: "surface.tile", color: "fg.onDark", _hover: hoverBg("surface.tile"), _active: { bg: "surface.tile" } }),
  /** The confirming button of the dark dialogs. */
  confirm: filled("confirm.base", "fg.onDark", "confirm.hover", "confirm.pressed"),
  /** A red confirming button: the macro editor's reset. */
  danger: filled("danger.base", "fg.onDark", "danger.hover"),
  /** The factory restore's confirming button. */
  dangerRestore: filled("danger.base", "fg.onDark", "danger.hoverDeep"),
  /** The restore's confirming button of the keys page. */
  caution: filled("caution.base", "fg.onDark", "caution.hover", "caution.pressed"),
  /** A round remove button of a macro step. */
  destructive: filled("destructive.base", undefined, "destructive.hover", "destructive.pressed"),
  /** The profile dialog's delete. */
  destructiveStrong: (props: StyleFunctionProps) =>
    over(toolkitButton("solid", { ...props, colorScheme: "red" }), { bg: "destructive.hover", color: "fg.onDark" }),
  /** The macro editor's record button, idle and recording. */
  record: filled("destructive.hover", "fg.panel", "destructive.deep", "destructive.pressed"),
  recording: filled("destructive.hover", "fg.onDark", "destructive.deep", "destructive.pressed"),
  /** A modifier key of the key combination, set and unset. */
  modifierOn: (props: StyleFunctionProps) =>
    solidWith(props, { border: "1px solid", bg: "accent.base", color: "fg.onDark", borderColor: "accent.base", _hover: hoverBg("surface.keyHover") }),
  modifierOff: (props: StyleFunctionProps) =>
    solidWith(props, { border: "1px solid", bg: "surface.section", color: "fg.muted", borderColor: "border.muted", _hover: hoverBg("surface.keyOffHover") }),
  /** A segment of a segmented control, chosen and not. */
  segmentOn: filled("highlight.base", "fg.onDark", "highlight.base", "highlight.base"),
  segmentOff: (props: StyleFunctionProps) =>
    solidWith(props, { bg: "transparent", color: "fg.onDarkSoft", _hover: hoverBg("surface.darkHover"), _active: { bg: "surface.darkPressed" } }),
  /** A key tile's restore button: faint until the pointer is on it. */
  keyRestore: (props: StyleFunctionProps) =>
    solidWith(props, {
      color: "fg.panel",
      bg: "surface.panel",
      opacity: 0.6,
      _hover: { opacity: 1, px: "8px", py: "4px", ...hoverBg("surface.panel") },
      _active: { bg: "surface.panel" },
    }),
  /** The lighting menu's button: pale lime, unlit under the pointer and pressed. */
  menuTrigger: (props: StyleFunctionProps) =>
    solidWith(props, {
      bg: "surface.panel",
      color: "fg.onAccent",
      border: "none",
      _hover: { ...hoverBg("surface.panel"), color: "fg.onAccent" },
      _active: { bg: "surface.panel", color: "fg.onAccent" },
    }),
});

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
    borderColor: "border.dark",
    _focus: { borderColor: "border.focusDark", boxShadow: `0 0 0 1px ${colorVar("highlight.base")}` },
    _focusVisible: { borderColor: "border.focusDark", boxShadow: `0 0 0 1px ${colorVar("highlight.base")}` },
    fontVariantNumeric: "tabular-nums",
  }),
  /** The name field of the profile dialogs. */
  profileName: field(
    { color: "fg.plain", borderColor: "border.light" },
    // The toolkit checks these two as colour values before it uses them: the roles' colours themselves.
    { focusBorderColor: roleColor("signal.focus"), errorBorderColor: roleColor("danger.error") },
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
