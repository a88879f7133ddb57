// The performance page: lighting effect, polling rate and scroll direction.
// Each choice shows at once and then goes, merged into the whole settings
// record, into the device context, the current profile and the mouse.
import { Box, Button, Flex, Grid, Menu, MenuButton, MenuItem, MenuList, Radio, RadioGroup } from "@chakra-ui/react";
import { useEffect, useRef, useState } from "react";
import { useDeviceActions, useDeviceState } from "../../context/DeviceContext";
import { WIRED_MODE } from "../../device/filters";
import type { MouseConfig } from "../../device/mouseConfig";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { ChevronDownIcon } from "../common/icons";
import { MouseImage } from "../common/MouseImage";
import { radioStyle } from "../common/radioStyle";
import { isNumber } from "../common/settingsRecord";
import { useFocusWhenShown } from "../common/useFocusWhenShown";
import { useLatest } from "../common/useLatest";
import {
  LIGHTING_EFFECT_OPTIONS,
  POLLING_RATE_OPTIONS,
  SCROLL_DIRECTION_OPTIONS,
  UNKNOWN_LIGHTING_LABEL,
  WIRED_POLLING_LABEL,
} from "./options";
import { SettingCard } from "./SettingCard";

const FONT = '"Microsoft YaHei", sans-serif';

export function PerformancePage() {
  const { t } = useAppTranslation();
  const { connectedMouse, mouseConfigInfo, mouseReportRate, connectMode } = useDeviceState(
    "connectedMouse",
    "mouseConfigInfo",
    "mouseReportRate",
    "connectMode",
  );
  const { applyConfig } = useDeviceActions();

  const [lighting, setLighting] = useState(0);
  const [reportRate, setReportRate] = useState(3);
  const [scroll, setScroll] = useState(0);
  const [menuOpen, setMenuOpen] = useState(false);
  const lightingList = useRef<HTMLDivElement>(null);
  useFocusWhenShown(lightingList, menuOpen);

  const record = useLatest(mouseConfigInfo);

  // The controls follow the record (which shows a choice at once, while it is on its way).
  useEffect(() => {
    if (!mouseConfigInfo) return;
    if (isNumber(mouseConfigInfo.lighting_effect)) setLighting(mouseConfigInfo.lighting_effect);
    if (isNumber(mouseConfigInfo.report_rate)) setReportRate(mouseConfigInfo.report_rate);
    if (isNumber(mouseConfigInfo.scroll_flag)) setScroll(mouseConfigInfo.scroll_flag);
  }, [mouseConfigInfo]);

  useEffect(() => {
    setReportRate(mouseReportRate);
  }, [mouseReportRate]);

  /**
   * A choice goes through the device context's one road (without a connected
   * mouse it changes only the control). When it did not go out and there is no
   * record to show, the control goes back to its value before.
   */
  const choose = (change: Partial<MouseConfig>, undo: () => void, lighting = false) => {
    const connected = connectedMouse !== undefined;
    applyConfig(change, { readFirst: true, lighting }).then(
      (written) => {
        if (!written && connected && !record.current) undo();
      },
      (error: unknown) => console.error("Writing the settings failed:", error),
    );
  };

  const pickLightingEffect = (value: number) => {
    const before = lighting;
    setLighting(value);
    choose({ lighting_effect: value }, () => setLighting(before), true);
  };

  const pickReportRate = (text: string) => {
    const value = parseInt(text, 10);
    const before = reportRate;
    setReportRate(value);
    choose({ report_rate: value }, () => setReportRate(before));
  };

  const pickScrollDirection = (text: string) => {
    const value = parseInt(text, 10);
    const before = scroll;
    setScroll(value);
    choose({ scroll_flag: value }, () => setScroll(before));
  };

  const lightingLabel = LIGHTING_EFFECT_OPTIONS.find((option) => option.value === lighting)?.label ?? UNKNOWN_LIGHTING_LABEL;
  const wired = connectMode === WIRED_MODE;

  return (
    <Grid data-testid="performance-page" position="relative" templateColumns="1fr 1fr" gap="48px" h="100%">
      <Flex direction="column" gap="48px">
        <SettingCard title={t("lightSetting")} description={t("lightSettingTip")}>
          <Menu matchWidth autoSelect={false} isOpen={menuOpen} onOpen={() => setMenuOpen(true)} onClose={() => setMenuOpen(false)}>
            <MenuButton
              as={Button}
              data-testid="lighting-menu"
              w="40%"
              minW="120px"
              h="auto"
              variant="menuTrigger"
              borderRadius="6px"
              px="12px"
              py="8px"
              fontFamily={FONT}
              fontSize="13px"
              fontWeight={400}
              textAlign="left"
              rightIcon={
                <ChevronDownIcon
                  boxSize="16px"
                  transition="transform 200ms"
                  transform={menuOpen ? "rotate(180deg)" : "rotate(0deg)"}
                />
              }
            >
              {t(lightingLabel)}
            </MenuButton>
            <MenuList
              ref={lightingList}
              data-testid="lighting-options"
              minW={0}
              bg="surface.panel"
              border="none"
              borderRadius="8px"
              py="4px"
              maxH={menuOpen ? "200px" : "0px"}
              overflowY="auto"
              transition="max-height 400ms"
              sx={{
                "&::-webkit-scrollbar": { width: "6px" },
                "&::-webkit-scrollbar-thumb": { background: "accent.base", borderRadius: "3px" },
              }}
            >
              {LIGHTING_EFFECT_OPTIONS.map((option) => (
                <MenuItem
                  key={option.value}
                  data-value={option.value}
                  data-current={option.value === lighting || undefined}
                  bg="surface.panel"
                  fontFamily={FONT}
                  fontSize="13px"
                  color={option.value === lighting ? "signal.base" : "fg.onAccent"}
                  _hover={{ color: "signal.base", bg: "surface.panel" }}
                  _focus={{ color: "signal.base", bg: "surface.panel" }}
                  onClick={() => pickLightingEffect(option.value)}
                >
                  {t(option.label)}
                </MenuItem>
              ))}
            </MenuList>
          </Menu>
        </SettingCard>

        <SettingCard title={`${t("pollingRateSetting")}（Hz）`} description={t("pollingTip")}>
          {wired ? (
            <Flex gap="4px" sx={radioStyle} data-testid="polling-options">
              <Radio isChecked onChange={() => undefined}>
                {WIRED_POLLING_LABEL}
              </Radio>
            </Flex>
          ) : (
            <RadioGroup value={String(reportRate)} onChange={pickReportRate} data-testid="polling-options">
              <Flex gap="4px" sx={radioStyle}>
                {POLLING_RATE_OPTIONS.map((option) => (
                  <Radio key={option.value} value={String(option.value)}>
                    {option.label}
                  </Radio>
                ))}
              </Flex>
            </RadioGroup>
          )}
        </SettingCard>

        <SettingCard title={t("rollerDirection")} description={t("rollerDirectionTip")}>
          <RadioGroup value={String(scroll)} onChange={pickScrollDirection} data-testid="scroll-options">
            <Flex gap="4px" sx={radioStyle}>
              {SCROLL_DIRECTION_OPTIONS.map((option) => (
                <Radio key={option.value} value={String(option.value)}>
                  {t(option.label)}
                </Radio>
              ))}
            </Flex>
          </RadioGroup>
        </SettingCard>
      </Flex>
      <Box>
        <Box position="absolute" left="65%" top="50%" transform="translate(-50%, -44%)" data-testid="performance-picture">
          <MouseImage />
        </Box>
      </Box>
    </Grid>
  );
}
