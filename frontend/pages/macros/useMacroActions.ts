// The macro tab's operations on the macro list and the buttons. Every change of
// the list uploads the whole list, then writes the key table (the device
// context's `applyMacros` and `applyKeys`). A list that would not fit the mouse
// is refused before anything is stored; with a mouse connected, a list is
// stored only once the mouse has taken it, so that a failed upload changes
// nothing. Bindings in the other stored profiles follow the list as the
// current profile's do.
import { cloneDeep } from "lodash-es";
import { useCallback } from "react";
import { useDeviceNow, useMacros } from "../../context/DeviceContext";
import { isFireKeyMacro } from "../../context/macroStore";
import { checkMacroArea, MACRO_SLOTS } from "../../device/macroArea";
import type { Macro, MouseKey } from "../../model/types";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { useLatest } from "../common/useLatest";
import { showKeyNotice } from "../keys/keyNotices";
import { LEFT_BUTTON_INDEX } from "../keys/keyAssignment";
import { isReservedName, macroFileName, macroFileText, MAX_MACRO_FILE_BYTES, normalizeImportedMacro } from "./macroFile";
import { keysAfterEdit, keysAfterRemove, keysWithModes, macroBinding, profilesWithKeys, withActive } from "./macroListOps";
import { notify } from "../../app/notify";

/** The user macros (fire-key macros are hidden), each with its position in the whole list. */
export interface ListedMacro {
  macro: Macro;
  position: number;
}

export interface MacroActions {
  /** The user macros in list order. */
  userMacros: ListedMacro[];
  /** The list holds as many macros as the mouse takes. */
  full: boolean;
  assignMacroToKey(position: number): Promise<boolean>;
  applyMacroEdit(position: number, macro: Macro): Promise<boolean>;
  removeMacroAndRestoreKeys(position: number): Promise<boolean>;
  /**
   * Stores a new macro; later saves of the same creation (`creation.stored`)
   * replace the entry the first one added. True once the mouse has it too.
   */
  saveNewMacro(macro: Macro, creation: { stored: boolean }): Promise<boolean>;
  importMacroFile(file: File): Promise<boolean>;
  exportActiveMacro(): void;
  /** False, after a notice, for a name that only generated macros may carry. */
  acceptName(name: string): boolean;
}

/** The list's refusals: closable, 3 s, at the top. */
export function showListNotice(title: string, status: "error" | "warning"): void {
  notify({ title, status, duration: 3000, isClosable: true, position: "top" });
}

/** Hands `text` to the web view as a download of `fileName`. */
export function downloadText(fileName: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: "application/json" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.style.display = "none";
  document.body.append(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
}

export function useMacroActions(): MacroActions {
  const now = useDeviceNow();
  const { macroList } = useMacros();
  const { t } = useAppTranslation();
  // Handlers read the context as it is when they run.
  const latest = useLatest({
    get context() {
      return now();
    },
    t,
  });

  const fireLabel = t("fireKey");
  const userMacros = macroList
    .map((macro, position) => ({ macro, position }))
    .filter((entry) => !isFireKeyMacro(entry.macro.name, fireLabel));

  /** True when `list` fits the mouse; otherwise its notice, and false. */
  const fits = (list: readonly Macro[]): boolean => {
    const problem = checkMacroArea(list);
    if (!problem) return true;
    showListNotice(latest.current.t(problem.noticeKey), "error");
    return false;
  };

  const acceptName = useCallback(
    (name: string): boolean => {
      const { t } = latest.current;
      if (!isReservedName(name, t("fireKey"))) return true;
      showListNotice(t("macroNameReserved"), "error");
      return false;
    },
    [latest],
  );

  /** Gives every other stored profile its own bindings after a change of the list. */
  const updateOtherProfiles = (edit: (keys: readonly MouseKey[]) => MouseKey[]) => {
    const { profile, profileIndex } = latest.current.context;
    profile.setProfiles((list) => profilesWithKeys(list, profileIndex, list[profileIndex]?.mouseKeys ?? [], edit));
  };

  /**
   * Uploads `list` (with a mouse), then `store`s it, then writes the buttons
   * that `keys` makes of the current ones. An upload that did not go out ends
   * it (with its notice) before anything is stored.
   */
  const change = async (list: Macro[], store: () => void, keys?: (current: MouseKey[]) => MouseKey[]): Promise<boolean> => {
    const { context } = latest.current;
    if (context.connectedMouse && !(await context.applyMacros(list))) return false;
    store();
    if (!keys) return true;
    const now = latest.current.context;
    return now.applyKeys(keys(now.mouseKeys));
  };

  const assignMacroToKey = useCallback(
    async (position: number): Promise<boolean> => {
      const { context, t } = latest.current;
      if (context.selKeyIndex === LEFT_BUTTON_INDEX) {
        showKeyNotice(t("leftBtnNoChange"));
        return false;
      }
      const list = context.macro.macroList;
      const target = list[position];
      if (!target) return false;
      context.macro.setMacroList(withActive(list, position));
      const keys = context.mouseKeys.map((key) => (key.index === context.selKeyIndex ? macroBinding(key, target, position) : key));
      return context.applyKeys(keys);
    },
    [latest],
  );

  const applyMacroEdit = useCallback(
    async (position: number, edited: Macro): Promise<boolean> => {
      const { context } = latest.current;
      const current = context.macro.macroList;
      if (!current[position]) return false;
      const list = current.map((macro, i) => (i === position ? cloneDeep(edited) : macro));
      if (!acceptName(edited.name) || !fits(list)) return false;
      return change(
        list,
        () => {
          latest.current.context.macro.changeMacro(position, edited);
          updateOtherProfiles((keys) => keysAfterEdit(keys, list, position));
        },
        (keys) => keysAfterEdit(keys, list, position),
      );
    },
    [latest, acceptName],
  );

  const removeMacroAndRestoreKeys = useCallback(
    async (position: number): Promise<boolean> => {
      const { context, t } = latest.current;
      const current = context.macro.macroList;
      if (!current[position]) return false;
      const list = current.filter((_macro, i) => i !== position);
      const translate = (key: string) => t(key);
      return change(
        list,
        () => {
          const { profile, macro } = latest.current.context;
          profile.setProfiles((profiles) =>
            profiles.map((entry) => {
              const keys = keysAfterRemove(entry.mouseKeys, position, translate);
              return keys === entry.mouseKeys ? entry : { ...entry, mouseKeys: keys };
            }),
          );
          macro.deleteMacro(position);
        },
        (keys) => keysAfterRemove(keys, position, translate),
      );
    },
    [latest],
  );

  /** A list that grew by one macro at its end; with a mouse the buttons take the play modes again. */
  const storeGrownList = (list: Macro[], before: number, stored?: () => void): Promise<boolean> =>
    change(
      list,
      () => {
        latest.current.context.macro.setMacroList(list);
        stored?.();
      },
      latest.current.context.connectedMouse ? (keys) => keysWithModes(keys, list, before) : undefined,
    );

  const saveNewMacro = useCallback(
    async (made: Macro, creation: { stored: boolean }): Promise<boolean> => {
      const again = creation.stored;
      const current = latest.current.context.macro.macroList;
      const entry = { ...cloneDeep(made), active: true };
      const others = (again ? current.slice(0, -1) : current).map((macro) => ({ ...cloneDeep(macro), active: false }));
      const list = [...others, entry];
      if (!acceptName(made.name) || !fits(list)) return false;
      return storeGrownList(list, current.length, () => (creation.stored = true));
    },
    [latest, acceptName],
  );

  const importMacroFile = useCallback(
    async (file: File): Promise<boolean> => {
      const { context, t } = latest.current;
      if (!file.name.toLowerCase().endsWith(".json") || context.macro.macroList.length >= MACRO_SLOTS) return false;
      // Too large to be a macro: not read at all.
      if (file.size > MAX_MACRO_FILE_BYTES) return false;
      let text: string;
      try {
        text = await file.text();
      } catch (error) {
        console.error("Reading the macro file failed:", error);
        return false;
      }
      const current = latest.current.context.macro.macroList;
      const result = normalizeImportedMacro(file.name, text, { macros: current, fireKeyLabel: t("fireKey"), maxMacros: MACRO_SLOTS });
      if (result.kind === "ignored") {
        console.warn("The macro file was not imported:", result.why);
        return false;
      }
      if (result.kind === "refused") {
        showListNotice(t(result.notice === "fireKeyName" ? "macroNameReserved" : result.notice), "error");
        return false;
      }
      const list = [...current.map((macro) => ({ ...cloneDeep(macro), active: false })), result.macro];
      if (!fits(list)) return false;
      return storeGrownList(list, current.length);
    },
    [latest],
  );

  const exportActiveMacro = useCallback(() => {
    const { context, t } = latest.current;
    const list = context.macro.macroList;
    const label = t("fireKey");
    const users = list.map((macro, position) => ({ macro, position })).filter((entry) => !isFireKeyMacro(entry.macro.name, label));
    if (users.length === 0) return;
    let chosen = users.find((entry) => entry.macro.active === true);
    if (!chosen) {
      chosen = users[0];
      context.macro.setMacroList(withActive(list, chosen.position));
    }
    downloadText(macroFileName(chosen.macro.name), macroFileText(cloneDeep(chosen.macro)));
  }, [latest]);

  return {
    userMacros,
    full: macroList.length >= MACRO_SLOTS,
    assignMacroToKey,
    applyMacroEdit,
    removeMacroAndRestoreKeys,
    saveNewMacro,
    importMacroFile,
    exportActiveMacro,
    acceptName,
  };
}
