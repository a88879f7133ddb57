// The fire-key tab: two settings, and Save, which binds the selected button to
// a macro of left-button clicks built from them.
import { Box, Button, Flex, Input, InputGroup, InputRightElement, Text } from "@chakra-ui/react";
import { useCallback, useState, type ChangeEvent } from "react";
import { showNotice } from "../../app/notify";
import { useDeviceNow, useDeviceState } from "../../context/DeviceContext";
import { readFireKeySettings, type FireKeySettings } from "../../context/fireKeyMacros";
import { pageStorage } from "../../model/storageKeys";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { useLatest } from "../common/useLatest";
import { LEFT_BUTTON_INDEX } from "../keys/keyAssignment";
import { clicksFieldValue, intervalFieldValue } from "./fireKey";
import { colorVar } from "../../app/theme";

function SettingField({ label, unit, value, onChange, testId }: { label: string; unit: string; value: number; onChange(text: string): void; testId: string }) {
  return (
    <Flex align="center" justify="space-between" my="12px" gap="12px">
      <Text fontSize="14px" color="fg.panel">
        {label}
      </Text>
      <InputGroup w="120px" h="2rem">
        <Input
          data-testid={testId}
          h="2rem"
          borderRadius={0}
          bg="surface.section"
          border="none"
          pl="12px"
          color="fg.panel"
          fontSize="14px"
          inputMode="numeric"
          value={String(value)}
          onChange={(event: ChangeEvent<HTMLInputElement>) => onChange(event.target.value)}
        />
        <InputRightElement h="2rem" pointerEvents="none" fontSize="13px" color="fg.panel" w="auto" pr="8px">
          {unit}
        </InputRightElement>
      </InputGroup>
    </Flex>
  );
}

export function FireKeyPanel() {
  const { t } = useAppTranslation();
  const now = useDeviceNow();
  const { selKeyIndex: selected } = useDeviceState("selKeyIndex");
  // Handlers read the context as it is when they run.
  const latest = useLatest({
    get context() {
      return now();
    },
    t,
  });
  // Read once per mount.
  const [settings, setSettings] = useState<FireKeySettings>(() => readFireKeySettings(pageStorage()));
  const latestSettings = useLatest(settings);
  const [busy, setBusy] = useState(false);

  const applyFireKey = useCallback(async (): Promise<boolean> => {
    const { context, t } = latest.current;
    const selected = context.selKeyIndex;
    if (selected < 0 || !context.mouseKeys[selected]) {
      showNotice("fireKeySelectFirst", t);
      return false;
    }
    if (selected === LEFT_BUTTON_INDEX) {
      showNotice("fireKeyNotLeftBtn", t);
      return false;
    }
    try {
      // The device context makes the macro, binds the button and writes both;
      // a change that did not stand has shown its own notice.
      if (!(await context.applyFireKey(latestSettings.current))) return false;
      showNotice("fireKeyConfigSuccess", t);
      return true;
    } catch (error) {
      console.error("配置火力键失败:", error);
      showNotice("fireKeyConfigFail", t);
      return false;
    }
  }, [latest, latestSettings]);

  return (
    <Box data-testid="fire-key-panel" px="16px" py="12px">
      <Text fontSize="14px" fontWeight={600} color="fg.section" borderBottom={`1px solid ${colorVar("border.panel")}`} pb="8px" mb="8px">
        {t("fireKeyTip1")}
      </Text>
      <SettingField
        testId="fire-key-interval"
        label={t("fireKeyText1")}
        unit="ms"
        value={settings.interval}
        onChange={(text) => setSettings((s) => ({ ...s, interval: intervalFieldValue(text) }))}
      />
      <SettingField
        testId="fire-key-clicks"
        label={t("fireKeyText2")}
        unit={t("fireKeyText3")}
        value={settings.clicks}
        onChange={(text) => setSettings((s) => ({ ...s, clicks: clicksFieldValue(text) }))}
      />
      <Text fontSize="13px" color="fg.panel" my="12px">
        {t("fireKeyTip2")}
      </Text>
      <Button
        data-testid="fire-key-save"
        variant="panelSave"
        w="100%"
        isDisabled={selected < 0 || selected === LEFT_BUTTON_INDEX || busy}
        onClick={() => {
          setBusy(true);
          void applyFireKey().finally(() => setBusy(false));
        }}
      >
        {t("fireKeyBtn")}
      </Button>
    </Box>
  );
}
