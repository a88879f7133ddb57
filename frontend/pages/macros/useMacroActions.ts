// The macro tab's operations. What each does to the macro list and the
// buttons, and the writes to the mouse, are the device context's (its one
// road for every change of the list): the tab checks what the user typed or
// chose, reads files, and shows the notices of its own refusals.
import { cloneDeep } from "lodash-es";
import { useCallback } from "react";
import { useDeviceNow, useMacros } from "../../context/DeviceContext";
import { isFireKeyMacro } from "../../context/macroStore";
import { MACRO_SLOTS } from "../../device/macroArea";
import type { Macro } from "../../model/types";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { useLatest } from "../common/useLatest";
import { showKeyNotice } from "../keys/keyNotices";
import { LEFT_BUTTON_INDEX } from "../keys/keyAssignment";
import { isReservedName, macroFileName, macroFileText, MAX_MACRO_FILE_BYTES, normalizeImportedMacro } from "./macroFile";
import { showNotice } from "../../app/notify";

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
  saveNewMacro(macro: Macro, creation: MacroCreation): Promise<boolean>;
  importMacroFile(file: File): Promise<boolean>;
  exportActiveMacro(): void;
  /** False, after a notice, for a name that only generated macros may carry. */
  acceptName(name: string): boolean;
}

/** One creation of a macro: whether its first save stored it, and the entry that save (or the last one) stored. */
export interface MacroCreation {
  stored: boolean;
  entry?: Macro;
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

  const acceptName = useCallback(
    (name: string): boolean => {
      const { t } = latest.current;
      if (!isReservedName(name, t("fireKey"))) return true;
      showNotice("macroNameReserved", t);
      return false;
    },
    [latest],
  );

  const assignMacroToKey = useCallback(
    async (position: number): Promise<boolean> => {
      const { context, t } = latest.current;
      if (context.selKeyIndex === LEFT_BUTTON_INDEX) {
        showKeyNotice("leftBtnNoChange", t);
        return false;
      }
      return context.bindMacroToSelected(position);
    },
    [latest],
  );

  const applyMacroEdit = useCallback(
    async (position: number, edited: Macro): Promise<boolean> => {
      if (!acceptName(edited.name)) return false;
      return latest.current.context.editMacro(position, edited);
    },
    [latest, acceptName],
  );

  const removeMacroAndRestoreKeys = useCallback(
    (position: number): Promise<boolean> => latest.current.context.removeMacro(position),
    [latest],
  );

  const saveNewMacro = useCallback(
    async (made: Macro, creation: MacroCreation): Promise<boolean> => {
      if (!acceptName(made.name)) return false;
      const entry = { ...cloneDeep(made), active: true };
      if (!(await latest.current.context.addMacro(entry, creation.stored ? creation.entry : undefined))) return false;
      creation.stored = true;
      creation.entry = entry;
      return true;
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
        showNotice(result.notice === "fireKeyName" ? "macroNameReserved" : result.notice, t);
        return false;
      }
      return latest.current.context.addMacro(result.macro);
    },
    [latest],
  );

  const exportActiveMacro = useCallback(() => {
    const { context } = latest.current;
    const list = context.macro.macroList;
    const label = latest.current.t("fireKey");
    const users = list.map((macro, position) => ({ macro, position })).filter((entry) => !isFireKeyMacro(entry.macro.name, label));
    if (users.length === 0) return;
    let chosen = users.find((entry) => entry.macro.active === true);
    if (!chosen) {
      chosen = users[0];
      // Marking it is a change of the list: while another change is being written, the file is saved unmarked.
      if (!context.macroListBusy) void context.markMacroActive(chosen.position);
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
