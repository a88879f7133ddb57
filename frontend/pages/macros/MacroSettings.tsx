// The settings of the macro being edited: play mode, repeat count, standard
// delay and the steps with their recorder.
import { Box, Checkbox, Flex, Input, Text } from "@chakra-ui/react";
import { useState, type ChangeEvent } from "react";
import { useDeviceState } from "../../context/DeviceContext";
import { MacroType, type Macro, type MacroAction } from "../../model/types";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { MacroActionList } from "./MacroActionList";
import { MacroTypeIcon } from "./MacroTypeIcon";
import { cycleFieldValue, cycleOf, standardDelayValue, STANDARD_DELAY_START_MS } from "./settingsFields";
import { colorVar } from "../../app/theme";

export interface MacroSettingsProps {
  macro: Macro;
  onChange(macro: Macro): void;
  onRecord(on: boolean): void;
}

/** The play modes in the order of the tiles, with their label keys (type 4: the same key ends the loop). */
export const MACRO_TYPE_TILES: readonly { type: number; labelKey: string }[] = [
  { type: MacroType.CycleWhileHolding, labelKey: "cycleWhileHolding" },
  { type: MacroType.LoopUntilSameKey, labelKey: "loopSameKeysPressed" },
  { type: MacroType.LoopUntilOtherKey, labelKey: "loopOtherKeysPressed" },
  { type: MacroType.CyclicRepetition, labelKey: "cyclicRepetition" },
];

export function MacroSettings({ macro, onChange, onRecord }: MacroSettingsProps) {
  const { t } = useAppTranslation();
  const { hasMacroType4 } = useDeviceState("hasMacroType4");
  const [recording, setRecording] = useState(false);
  const [useDelay, setUseDelay] = useState(true);
  const [delay, setDelay] = useState(STANDARD_DELAY_START_MS);
  const [cycleText, setCycleText] = useState(() => String(cycleOf(macro.cycle)));

  const greyed = recording ? "fg.disabled" : undefined;
  const tiles = MACRO_TYPE_TILES.filter((tile) => tile.type !== MacroType.LoopUntilSameKey || hasMacroType4);

  const record = (on: boolean) => {
    setRecording(on);
    onRecord(on);
  };

  return (
    <Box data-testid="macro-settings" color="fg.panel">
      <Flex mt="1rem" ml="40px" mr="40px" align="center" justify="space-between" wrap="wrap" gap="12px">
        <Flex align="center" gap="8px" wrap="wrap">
          <Text fontWeight={600} color={greyed}>
            {t("createType")}
          </Text>
          {tiles.map((tile) => {
            const selected = macro.type === tile.type;
            return (
                <Box
                  key={tile.type}
                  as="span"
                  role="radio"
                  aria-checked={selected}
                  aria-label={t(tile.labelKey)}
                  title={t(tile.labelKey)}
                  data-testid={`macro-type-${tile.type}`}
                  data-selected={selected || undefined}
                  display="inline-flex"
                  p="0.5rem"
                  borderRadius="4px"
                  cursor={recording ? "not-allowed" : "pointer"}
                  bg={recording ? "surface.recording" : "surface.page"}
                  color={recording ? "fg.disabled" : "fg.panel"}
                  outline={selected ? `2px solid ${colorVar("border.panel")}` : "none"}
                  boxShadow={selected ? `0 0 0 4px ${colorVar("highlight.base")}` : "none"}
                  onClick={() => {
                    if (!recording && macro.type !== tile.type) onChange({ ...macro, type: tile.type });
                  }}
                >
                  <MacroTypeIcon macroType={tile.type} boxSize="24px" />
                </Box>
            );
          })}
          {macro.type === MacroType.CyclicRepetition ? (
            <Flex align="center" gap="6px" ml="8px">
              <Text color={greyed}>{t("cyclicRepetition")}</Text>
              <Input
                data-testid="macro-cycle"
                type="number"
                variant="macroField"
                size="xs"
                w="50px"
                min={1}
                max={255}
                maxLength={3}
                value={cycleText}
                onChange={(event: ChangeEvent<HTMLInputElement>) => {
                  const cycle = cycleFieldValue(event.target.value.slice(0, 3));
                  setCycleText(String(cycle));
                  onChange({ ...macro, cycle });
                }}
              />
              <Text color={greyed}>{t("fireKeyText3")}</Text>
            </Flex>
          ) : null}
        </Flex>
        <Flex align="center" gap="8px">
          <Checkbox
            data-testid="standard-delay-switch"
            isChecked={useDelay}
            isDisabled={recording}
            onChange={(event) => setUseDelay(event.target.checked)}
            borderColor="border.panel"
          >
            <Text as="span" color={greyed ?? "fg.panel"}>
              {t("standardDelay")}
            </Text>
          </Checkbox>
          {useDelay ? (
            <Input
              data-testid="standard-delay"
              type="number"
              variant="macroField"
              size="xs"
              w="70px"
              min={1}
              maxLength={5}
              value={String(delay)}
              onChange={(event: ChangeEvent<HTMLInputElement>) => setDelay(standardDelayValue(event.target.value.slice(0, 5)))}
            />
          ) : (
            <Text data-testid="standard-delay-fixed" color={greyed}>
              50
            </Text>
          )}
          <Text color={greyed}>ms</Text>
        </Flex>
      </Flex>
      <MacroActionList
        actions={macro.actions}
        delay={delay}
        useDelay={useDelay}
        onChange={(actions: MacroAction[]) => onChange({ ...macro, actions })}
        onRecord={record}
      />
    </Box>
  );
}
