// The DPI page: six stage values and the active stage. A committed value goes
// into the selected stage and, while a mouse is connected, through the device
// context into the settings record, the mouse and the current profile.
import { Button, Flex } from "@chakra-ui/react";
import { cloneDeep } from "lodash-es";
import { useEffect, useRef, useState } from "react";
import { useDeviceActions, useDeviceState } from "../../context/DeviceContext";
import type { MouseConfig } from "../../device/mouseConfig";
import type { DpiConfig, DpiStage } from "../../model/types";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { RepeatIcon } from "../common/icons";
import { isNumber } from "../common/settingsRecord";
import { useLatest } from "../common/useLatest";
import { DpiSlider } from "./DpiSlider";
import { DpiStageSelector } from "./DpiStageSelector";
import {
  chooseStage,
  commitDpiValue,
  loadDpiFromConfig,
  restoreDefaultStages,
  selectReportedStage,
  type DpiPageState,
} from "./dpiLogic";

/** The context fields whose changes the DPI page reacts to. */
interface Followed {
  mouseConfigInfo: MouseConfig | undefined;
  mouseDpi: number;
  profileIndex: number;
  mouseDPIInfo: DpiConfig;
  mouseDPIGroups: DpiStage[];
  currentTab: string;
}

export function DpiPage() {
  const { t } = useAppTranslation();
  const { connectedMouse, mouseConfigInfo, mouseDpi, profileIndex, mouseDPIInfo, mouseDPIGroups, dpiSyncData, currentTab, deviceInfo } =
    useDeviceState(
      "connectedMouse",
      "mouseConfigInfo",
      "mouseDpi",
      "profileIndex",
      "mouseDPIInfo",
      "mouseDPIGroups",
      "dpiSyncData",
      "currentTab",
      "deviceInfo",
    );
  const { applyConfig, setDpiSyncData } = useDeviceActions();

  // The page starts from the model's six stages with its default stage selected.
  const [dpiGroups, setDpiGroups] = useState<DpiStage[]>(() => cloneDeep(deviceInfo.dpi) as DpiStage[]);
  const [dpiConfig, setDpiConfig] = useState<DpiConfig>(() => cloneDeep(deviceInfo.dpiConfig) as DpiConfig);
  const [selectedDpi, setSelectedDpi] = useState<number>(() => deviceInfo.dpiConfig.defaultSelected);
  const [curDpiValue, setCurDpiValue] = useState<number>(
    () => deviceInfo.dpi[deviceInfo.dpiConfig.defaultSelected]?.dpiValue ?? deviceInfo.dpiConfig.min,
  );
  const [curDpiEditValue, setCurDpiEditValue] = useState<number>(curDpiValue);

  const record = useLatest(mouseConfigInfo);
  const groupsNow = useLatest(dpiGroups);
  const state: DpiPageState = { dpiGroups, dpiConfig, selectedDpi, curDpiValue, curDpiEditValue };

  const showValue = (value: number) => {
    setCurDpiValue(value);
    setCurDpiEditValue(value);
  };

  const showStages = (groups: DpiStage[]) => {
    setDpiGroups(groups);
    groupsNow.current = groups;
  };

  /**
   * Hands a change to the device context's one road (without a connected mouse
   * only the page changes). A write that did not go out brings back what the
   * mouse holds: the context reloads the page from its record; with no record
   * at all the page goes back to how it was before the change.
   */
  const applyDpiConfig = (change: Partial<MouseConfig>, before: DpiPageState) => {
    if (!connectedMouse) return;
    void applyConfig(change).then((written) => {
      if (written || record.current) return;
      showStages(before.dpiGroups);
      setSelectedDpi(before.selectedDpi);
      setCurDpiValue(before.curDpiValue);
      setCurDpiEditValue(before.curDpiEditValue);
    });
  };

  const commit = (value: unknown) => {
    const result = commitDpiValue(value, state);
    if (!result) return;
    showStages(result.dpiGroups);
    setCurDpiValue(result.curDpiValue);
    setCurDpiEditValue(result.curDpiEditValue);
    if (result.change) applyDpiConfig(result.change, state);
  };

  const onRadioChange = (text: string) => {
    const choice = chooseStage(text, dpiGroups);
    setSelectedDpi(choice.selectedDpi);
    showValue(choice.curDpiValue);
    applyDpiConfig(choice.change, state);
  };

  const restoreDefaultDpi = () => {
    if (!mouseDPIInfo) {
      console.warn("mouseDPIInfo is null");
      return;
    }
    const restored = restoreDefaultStages(mouseDPIInfo, mouseDPIGroups);
    showStages(restored.dpiGroups);
    setSelectedDpi(restored.selectedDpi);
    showValue(restored.curDpiValue);
    applyDpiConfig(restored.change, state);
  };

  // How the page follows the context, in one effect so that the reactions to
  // what changed together in one render come in a fixed order: the stage the
  // mouse reported, the stage table and range, then a reload from the record. A reload is pending (`dpiSyncData`) when the context asks for one,
  // when the page is created, when the profile changes and when another tab
  // is chosen; entering the DPI tab reloads at once.
  const followed = useRef<Followed | null>(null);
  useEffect(() => {
    const now: Followed = { mouseConfigInfo, mouseDpi, profileIndex, mouseDPIInfo, mouseDPIGroups, currentTab };
    const before = followed.current;
    followed.current = now;
    const changed = (field: keyof Followed) => before === null || !Object.is(before[field], now[field]);

    let groups = groupsNow.current;
    let shown: { selectedDpi: number; curDpiValue: number } | undefined;
    // The reported stage is looked up in the table the page showed so far.
    if (changed("mouseDpi") && groups.length > 0) shown = selectReportedStage(mouseDpi, groups);
    if (mouseDPIInfo && (changed("mouseDPIInfo") || changed("mouseDPIGroups"))) {
      groups = cloneDeep(mouseDPIGroups);
      setDpiConfig(cloneDeep(mouseDPIInfo));
    }
    const tabChanged = changed("currentTab");
    const pending = dpiSyncData || before === null || changed("profileIndex") || (tabChanged && currentTab !== "mousedpi");
    if (mouseConfigInfo && (pending || (tabChanged && currentTab === "mousedpi"))) {
      const loaded = loadDpiFromConfig(mouseConfigInfo, groups);
      groups = loaded.dpiGroups;
      shown = loaded;
    }
    if (groups !== groupsNow.current) showStages(groups);
    if (shown) {
      setSelectedDpi(shown.selectedDpi);
      showValue(shown.curDpiValue);
    }
    // A reload from a present record clears the flag; without a record it stays pending.
    const flag = pending && !mouseConfigInfo;
    if (flag !== dpiSyncData) setDpiSyncData(flag);
  }, [mouseConfigInfo, mouseDpi, profileIndex, mouseDPIInfo, mouseDPIGroups, dpiSyncData, currentTab, setDpiSyncData]);

  return (
    <Flex data-testid="dpi-page" direction="column" h="100%" justify="space-between" gap="32px">
      <Flex justify="center" p="16px" mt="64px">
        <DpiStageSelector
          dpiGroups={dpiGroups}
          selectedDpi={selectedDpi}
          curDpiEditValue={curDpiEditValue}
          dpiConfig={dpiConfig}
          onRadioChange={onRadioChange}
          onInputValueChanging={(value, index) => {
            if (index === selectedDpi && isNumber(value)) setCurDpiEditValue(value);
          }}
          onInputValueChange={(value) => commit(value)}
          stageLabel={t("dpi")}
        />
      </Flex>
      <DpiSlider
        curDpiValue={curDpiValue}
        dpiConfig={dpiConfig}
        onDpiValueChanging={(value) => showValue(Math.max(value, dpiConfig.min))}
        onDpiValueChange={(value) => commit(value)}
      />
      <Flex justify="flex-end">
        <Button
          data-testid="dpi-restore"
          leftIcon={<RepeatIcon boxSize="16px" />}
          minW="130px"
          h="40px"
          fontWeight="bold"
          fontSize="13px"
          variant="tile"
          borderRadius="15px"
          onClick={restoreDefaultDpi}
        >
          {t("restDefaultSetting")}
        </Button>
      </Flex>
    </Flex>
  );
}
