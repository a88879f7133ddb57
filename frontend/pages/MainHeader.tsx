// The device view's header: home button, product name, page tabs, status bar.
import { Box, Flex, HStack, Image, Text } from "@chakra-ui/react";
import { useEffect, useRef, useState } from "react";
import { useDeviceActions, useDeviceState } from "../context/DeviceContext";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { replaceAddressQuery } from "./address";
import { asset } from "./assets";
import { fadeName, useTabStrip } from "./common/useTabStrip";
import { whenNavigationFree } from "./common/navigationHold";
import { DeviceStatusBar } from "./DeviceStatusBar";
import { PAGE_TABS, selectedTabIndex } from "./pageTabs";

/** Delay between a press on the header and what it does, so the pressed look shows. */
export const HEADER_PRESS_DELAY_MS = 100;

export function MainHeader() {
  const { currentTab } = useDeviceState("currentTab");
  const { setCurrentTab, setDeviceName, disconnectMouse } = useDeviceActions();
  const { t } = useAppTranslation();
  const [homeHover, setHomeHover] = useState(false);
  const [homePressed, setHomePressed] = useState(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const later = (action: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      action();
    }, HEADER_PRESS_DELAY_MS);
    timers.current.add(timer);
  };

  const goHome = () => {
    setHomePressed(true);
    later(() => {
      setHomePressed(false);
      whenNavigationFree(() => {
        disconnectMouse();
        setDeviceName("");
        setCurrentTab("");
        replaceAddressQuery("");
      });
    });
  };

  const selected = selectedTabIndex(currentTab);
  const [tabStrip, hiddenTabs] = useTabStrip<HTMLDivElement>(selected);

  return (
    <Flex h="60px" w="100%" align="center" justify="space-between" px={6} py={1} data-testid="main-header">
      <HStack spacing={0}>
        <HStack
          as="button"
          type="button"
          spacing={2}
          cursor="pointer"
          onMouseEnter={() => setHomeHover(true)}
          onMouseLeave={() => setHomeHover(false)}
          onClick={goHome}
          data-testid="home-button"
        >
          <Image
            src={asset(homeHover || homePressed ? "svgs/home_in.svg" : "svgs/home_out.svg")}
            alt="back"
            boxSize="30px"
          />
          <Text as="span" fontSize="20px" fontWeight="bold" color="fg.plain">
            ZK VORSEL
          </Text>
        </HStack>
        <HStack
          ref={tabStrip}
          as="nav"
          spacing={2}
          ml={24}
          role="tablist"
          className="page-tab-strip"
          data-fade={fadeName(hiddenTabs)}
        >
          {PAGE_TABS.map((tab, index) => {
            const isSelected = index === selected;
            return (
              <HStack
                key={tab.key}
                as="button"
                type="button"
                role="tab"
                aria-selected={isSelected}
                spacing={2}
                px={4}
                py={2}
                cursor="pointer"
                flexShrink={0}
                onClick={() => later(() => setCurrentTab(tab.key))}
                data-testid={`tab-${tab.key}`}
              >
                <Image src={asset(isSelected ? tab.selectedIcon : tab.icon)} alt="" boxSize="30px" />
                <Text as="span" fontSize="16px" fontWeight="bold" color={isSelected ? "fg.panel" : "fg.plain"}>
                  {t(tab.labelKey)}
                </Text>
              </HStack>
            );
          })}
        </HStack>
      </HStack>
      <Box>
        <DeviceStatusBar />
      </Box>
    </Flex>
  );
}
