// The creation of a new macro in two steps, a name and then a play mode,
// followed by the settings panel. Save hands the macro to the caller each time.
import { Box, Button, Flex, Input, Text } from "@chakra-ui/react";
import { cloneDeep } from "lodash-es";
import { useState, type ChangeEvent, type KeyboardEvent } from "react";
import { useDeviceState } from "../../context/DeviceContext";
import { MacroType, type Macro } from "../../model/types";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { runSave, type MacroSaveHandler } from "./MacroEditor";
import { MACRO_NAME_MAX, MacroNameEditor } from "./MacroNameEditor";
import { ExitDialog, MacroOverlayFrame, ResetButton, useOverlayExit } from "./MacroOverlay";
import { MacroSettings } from "./MacroSettings";
import { MacroTypeIcon } from "./MacroTypeIcon";
import { showMacroNotice } from "./macroNotices";

/** No play mode chosen yet. */
export const NO_TYPE = -1;

export function MacroNameStep({ onSumbit }: { onSumbit(name: string): void }) {
  const { t } = useAppTranslation();
  const [text, setText] = useState("");
  return (
    <Flex data-testid="macro-name-step" direction="column" align="center" mt="120px" gap="12px">
      <Input
        data-testid="macro-name-step-input"
        autoFocus
        variant="unstyled"
        textAlign="center"
        fontSize="30px"
        fontWeight={700}
        color="fg.panel"
        w="32rem"
        maxLength={MACRO_NAME_MAX}
        placeholder={t("macroName")}
        _placeholder={{ color: "fg.placeholderFaint" }}
        sx={{ caretColor: "highlight.base" }}
        value={text}
        onChange={(event: ChangeEvent<HTMLInputElement>) => {
          if (event.target.value.length <= MACRO_NAME_MAX) setText(event.target.value);
        }}
        onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
          if (event.key === "Enter" && text !== "") onSumbit(text);
        }}
      />
      <Text data-testid="macro-name-step-count" fontWeight={700}>
        {text.length}/{MACRO_NAME_MAX}
      </Text>
      <Text fontSize="14px">{t("pleaseEnter")}</Text>
    </Flex>
  );
}

/** The four play modes of the type step, in their order, with label and tip keys. */
export const TYPE_STEP_CHOICES: readonly { type: number; labelKey: string; tipKey: string }[] = [
  { type: MacroType.CycleWhileHolding, labelKey: "cycleWhileHolding", tipKey: "cycleWhileHoldingTip" },
  { type: MacroType.LoopUntilSameKey, labelKey: "loopSameKeysPressed", tipKey: "loopSameKeysPressedTip" },
  { type: MacroType.LoopUntilOtherKey, labelKey: "loopOtherKeysPressed", tipKey: "loopOtherKeysPressedTip" },
  { type: MacroType.CyclicRepetition, labelKey: "cyclicRepetition", tipKey: "onceMacro" },
];

export function MacroTypeStep({ onChange }: { onChange(type: number): void }) {
  const { t } = useAppTranslation();
  const { hasMacroType4 } = useDeviceState("hasMacroType4");
  const choices = TYPE_STEP_CHOICES.filter((choice) => choice.type !== MacroType.LoopUntilSameKey || hasMacroType4);
  return (
    <Flex data-testid="macro-type-step" direction="column" align="center" mt="80px" gap="40px">
      <Text fontSize="20px" fontWeight={700}>
        {t("selectMacroType")}
      </Text>
      <Flex gap="55px" wrap="wrap" justify="center">
        {choices.map((choice) => (
          <Flex
            key={choice.type}
            as="button"
            data-testid={`macro-type-choice-${choice.type}`}
            direction="column"
            align="center"
            w="160px"
            gap="8px"
            onClick={() => onChange(choice.type)}
          >
            <Box bg="surface.panel" color="fg.panel" p="42px" borderRadius="12px" lineHeight={0}>
              <MacroTypeIcon macroType={choice.type} boxSize="32px" />
            </Box>
            <Text fontSize="14px" fontWeight={700}>
              {t(choice.labelKey)}
            </Text>
            <Text fontSize="13px">{t(choice.tipKey)}</Text>
          </Flex>
        ))}
      </Flex>
    </Flex>
  );
}

export interface MacroCreateEditorProps {
  onClose(): void;
  /** Called by every save; answers false when the macro was not taken (the caller shows why). */
  onSave: MacroSaveHandler;
  /** Checks a name; false refuses it (the checker shows why). */
  acceptName?(name: string): boolean;
}

const newMacro = (): Macro => ({ name: "", type: NO_TYPE, actions: [] });
const isComplete = (macro: Macro) => macro.name !== "" && macro.type !== NO_TYPE;

export function MacroCreateEditor({ onClose, onSave, acceptName }: MacroCreateEditorProps) {
  const { t } = useAppTranslation();
  const [macro, setMacro] = useState<Macro>(newMacro);
  const [recording, setRecording] = useState(false);
  const [saving, setSaving] = useState(false);
  const leave = useOverlayExit(macro, onClose);

  const complete = isComplete(macro);
  const busy = recording || saving;
  const hidden = complete ? "visible" : "hidden";

  const save = async (): Promise<boolean> => {
    if (!complete) return false;
    const handedOver = cloneDeep(macro);
    setSaving(true);
    const taken = await runSave(onSave, handedOver);
    setSaving(false);
    if (!taken) return false;
    leave.saved(handedOver);
    showMacroNotice("saveSuccess", t);
    return true;
  };

  const name = (next: string) => {
    if (!acceptName || acceptName(next)) setMacro((current) => ({ ...current, name: next }));
  };

  return (
    <MacroOverlayFrame
      testId="macro-create-editor"
      header={<MacroNameEditor name={macro.name} isDisabled={busy} visibility={hidden} onChange={name} />}
      actions={
        <>
          <Button
            data-testid="macro-save"
            variant="editorHeader"
            visibility={hidden}
            isDisabled={busy}
            isLoading={saving}
            onClick={() => void save()}
          >
            {t("save")}
          </Button>
          <ResetButton
            visibility={hidden}
            isDisabled={busy}
            onReset={() => {
              setMacro((current) => ({ ...current, actions: [] }));
              showMacroNotice("haveReset", t);
            }}
          />
          <Button
            data-testid="macro-exit"
            variant="editorHeader"
            isDisabled={busy}
            onClick={leave.exit}
          >
            {t("exitMacro")}
          </Button>
        </>
      }
    >
      {macro.name === "" ? (
        <MacroNameStep onSumbit={name} />
      ) : macro.type === NO_TYPE ? (
        <MacroTypeStep onChange={(type) => setMacro((current) => ({ ...current, type }))} />
      ) : (
        <MacroSettings macro={macro} onChange={setMacro} onRecord={setRecording} />
      )}
      <ExitDialog
        isOpen={leave.asking}
        size="lg"
        onCancel={leave.stopAsking}
        onDirectExit={() => {
          leave.stopAsking();
          onClose();
        }}
        onSaveExit={async () => {
          leave.stopAsking();
          if (!complete) {
            showMacroNotice("saveFail", t);
            onClose();
            return;
          }
          // A save that was not taken keeps the overlay open, so that nothing is lost.
          if (await save()) onClose();
        }}
      />
    </MacroOverlayFrame>
  );
}
