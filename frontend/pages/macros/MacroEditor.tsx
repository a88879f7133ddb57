// The overlay that edits one stored macro. It works on a deep copy; only Save
// hands the copy to its caller.
import { Button } from "@chakra-ui/react";
import { cloneDeep } from "lodash-es";
import { useState } from "react";
import type { Macro } from "../../model/types";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { MacroNameEditor } from "./MacroNameEditor";
import { ExitDialog, MacroOverlayFrame, ResetButton, useOverlayExit } from "./MacroOverlay";
import { MacroSettings } from "./MacroSettings";
import { showMacroNotice } from "./macroNotices";
import { withUniqueStepIds } from "./steps";

/**
 * What a Save hands over. The caller answers false (or a promise of false)
 * when the macro was not taken; it then shows its own notice, and the overlay
 * stays as it is.
 */
export type MacroSaveHandler = (macro: Macro) => void | boolean | Promise<void | boolean>;

export interface MacroEditorProps {
  macro: Macro;
  isOpen: boolean;
  onChange: MacroSaveHandler;
  onClose(): void;
  /** Checks a committed name; false refuses it (the checker shows why). */
  acceptName?(name: string): boolean;
}

/** The working copy of a macro: deep, and with an id of its own for every step. */
export function editorCopy(macro: Macro): Macro {
  const copy = cloneDeep(macro);
  copy.actions = withUniqueStepIds(Array.isArray(copy.actions) ? copy.actions : []);
  return copy;
}

/** Runs a save handler; true when the macro was taken. */
export async function runSave(handler: MacroSaveHandler, macro: Macro): Promise<boolean> {
  try {
    return (await handler(macro)) !== false;
  } catch (error) {
    console.error("Saving the macro failed:", error);
    return false;
  }
}

export function MacroEditor(props: MacroEditorProps) {
  return props.isOpen ? <OpenMacroEditor {...props} /> : null;
}

function OpenMacroEditor({ macro, onChange, onClose, acceptName }: MacroEditorProps) {
  const { t } = useAppTranslation();
  const [copy, setCopy] = useState(() => editorCopy(macro));
  const [recording, setRecording] = useState(false);
  const [saving, setSaving] = useState(false);
  const leave = useOverlayExit(copy, onClose);

  const save = async (): Promise<boolean> => {
    const handedOver = cloneDeep(copy);
    setSaving(true);
    const taken = await runSave(onChange, handedOver);
    setSaving(false);
    if (!taken) return false;
    leave.saved(handedOver);
    showMacroNotice("saveSuccess", t);
    return true;
  };

  const busy = recording || saving;
  return (
    <MacroOverlayFrame
      testId="macro-editor"
      header={
        <MacroNameEditor
          name={copy.name}
          isDisabled={busy}
          onChange={(name) => {
            if (!acceptName || acceptName(name)) setCopy((current) => ({ ...current, name }));
          }}
        />
      }
      actions={
        <>
          <Button
            data-testid="macro-save"
            variant="editorHeader"
            isDisabled={busy}
            isLoading={saving}
            onClick={() => void save()}
          >
            {t("save")}
          </Button>
          <ResetButton
            isDisabled={busy}
            onReset={() => {
              setCopy((current) => ({ ...current, actions: [] }));
              showMacroNotice("haveReset", t);
            }}
          />
          <Button data-testid="macro-exit" variant="editorHeader" isDisabled={busy} onClick={leave.exit}>
            {t("exitMacro")}
          </Button>
        </>
      }
    >
      <MacroSettings macro={copy} onChange={setCopy} onRecord={setRecording} />
      <ExitDialog
        isOpen={leave.asking}
        onCancel={leave.stopAsking}
        onDirectExit={() => {
          leave.stopAsking();
          onClose();
        }}
        onSaveExit={async () => {
          leave.stopAsking();
          if (await save()) onClose();
        }}
      />
    </MacroOverlayFrame>
  );
}
