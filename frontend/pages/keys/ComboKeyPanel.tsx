// The key-combination tab: up to four modifiers and a primary key, written to
// the selected button as a keyboard slot (Ctrl+Shift+S and the like).
import { Box, Button, Flex, IconButton, Input, Text } from "@chakra-ui/react";
import { useEffect, useState, type KeyboardEvent } from "react";
import { showNotice } from "../../app/notify";
import { isMac } from "../../app/env";
import { useDeviceActions, useDeviceState } from "../../context/DeviceContext";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { TrashIcon } from "../common/icons";
import { comboSlot, comboStateOf, comboText, EMPTY_COMBO, modifierLabels, primaryKeyOf, type ComboState } from "../macros/comboKey";
import { LEFT_BUTTON_INDEX, withKeyAction } from "./keyAssignment";
import { colorVar } from "../../app/theme";

const FLAGS = ["ctrl", "shift", "alt", "win"] as const;

export function ComboKeyPanel() {
  const { t } = useAppTranslation();
  const { selKeyIndex, mouseKeys } = useDeviceState("selKeyIndex", "mouseKeys");
  const { applyKeys } = useDeviceActions();
  const mac = isMac();
  const labels = modifierLabels(mac);
  const selectedKey = selKeyIndex >= 0 ? mouseKeys[selKeyIndex] : undefined;
  const [state, setState] = useState<ComboState>(() => comboStateOf(selectedKey));
  const [saving, setSaving] = useState(false);

  // The editor follows the selected button's own combination.
  useEffect(() => {
    setState(comboStateOf(selectedKey));
  }, [selectedKey]);

  const none = selKeyIndex < 0;
  const slot = comboSlot(state);
  const text = comboText(state, mac);

  const save = async () => {
    if (!slot || none || selKeyIndex === LEFT_BUTTON_INDEX) return;
    const keys = withKeyAction(mouseKeys, selKeyIndex, { keyName: text, ...slot });
    if (!keys) return;
    setSaving(true);
    try {
      // A key table that did not go out raises its own notice.
      if (await applyKeys(keys)) {
        showNotice("combinedKeySaveTip", t);
      }
    } catch (error) {
      console.error("保存组合键失败:", error);
      showNotice("setFail", t);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Box data-testid="combo-key-panel" px="16px" py="12px">
      <Text fontSize="14px" fontWeight={600} color="fg.section" borderBottom={`1px solid ${colorVar("border.panel")}`} pb="8px" mb="12px">
        {t("combinationKeyTip")}
      </Text>
      <Flex gap="8px" mb="16px">
        {FLAGS.map((flag) => {
          const on = state[flag];
          return (
            <Button
              key={flag}
              data-testid={`combo-${flag}`}
              aria-pressed={on}
              flex="1"
              h="44px"
              borderRadius="6px"
              variant={on ? "modifierOn" : "modifierOff"}
              isDisabled={none}
              onClick={() => setState((s) => ({ ...s, [flag]: !s[flag] }))}
            >
              {labels[flag]}
            </Button>
          );
        })}
      </Flex>
      <Text fontSize="14px" color="fg.panel" mb="6px">
        {t("primarykey")}
      </Text>
      <Input
        data-testid="combo-primary"
        variant="section"
        mb="16px"
        value={state.key}
        readOnly
        isDisabled={none}
        onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
          event.preventDefault();
          const key = primaryKeyOf(event.key);
          if (key !== undefined) setState((s) => ({ ...s, key }));
        }}
      />
      <Flex gap="8px" mb="16px" align="center">
        <Input data-testid="combo-text" variant="section" readOnly value={text} isDisabled={none} />
        <IconButton
          aria-label="clear"
          data-testid="combo-clear"
          icon={<TrashIcon boxSize="18px" />}
          variant="ghostPanel"
          isDisabled={none}
          onClick={() => setState({ ...EMPTY_COMBO })}
        />
      </Flex>
      <Button
        data-testid="combo-save"
        variant="panelSave"
        w="100%"
        h="44px"
        isDisabled={none || selKeyIndex === LEFT_BUTTON_INDEX || !slot || saving}
        onClick={() => void save()}
      >
        {t("save")}
      </Button>
    </Box>
  );
}
