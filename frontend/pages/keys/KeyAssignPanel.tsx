// The left column of the key page: the search box above the six tabs.
import { Box, Flex, Input, InputGroup, InputLeftElement, Tab, TabList, TabPanel, TabPanels, Tabs } from "@chakra-ui/react";
import { debounce } from "lodash-es";
import { memo, useEffect, useMemo, useState, type ChangeEvent } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { SearchIcon } from "../common/icons";
import { useCreatedPanels } from "../common/useCreatedPanels";
import { fadeName, TAB_STRIP_SCROLL_PADDING_PX, tabStripMask, useTabStrip } from "../common/useTabStrip";
import { FireKeyPanel } from "../macros/FireKeyPanel";
import { MacroTab } from "../macros/MacroTab";
import { ComboKeyPanel } from "./ComboKeyPanel";
import { CommandKeyList } from "./CommandKeyList";
import { KeyboardKeyList } from "./KeyboardKeyList";
import { SystemKeyList } from "./SystemKeyList";
import { colorVar } from "../../app/theme";

/** The keyword follows the search text this long after its last change. */
export const SEARCH_DEBOUNCE_MS = 200;

const listPanelStyle = {
  h: "calc(100vh - 300px)",
  overflowY: "auto",
  px: "16px",
  py: "12px",
} as const;

// No inputs: the panel and its lists render on their own changes only, not with the key boxes beside them.
export const KeyAssignPanel = memo(function KeyAssignPanel() {
  const { t } = useAppTranslation();
  const [text, setText] = useState("");
  const [keyword, setKeyword] = useState("");
  const [tab, setTab] = useState(0);
  const [tabStrip, hiddenTabs] = useTabStrip<HTMLDivElement>(tab);
  const mask = tabStripMask(hiddenTabs);
  const isCreated = useCreatedPanels(tab);

  const scheduleKeyword = useMemo(() => debounce((value: string) => setKeyword(value), SEARCH_DEBOUNCE_MS), []);
  // A pending update is dropped when the panel goes away.
  useEffect(() => () => scheduleKeyword.cancel(), [scheduleKeyword]);

  const onSearch = (event: ChangeEvent<HTMLInputElement>) => {
    setText(event.target.value);
    scheduleKeyword(event.target.value);
  };

  return (
    <Flex
      data-testid="key-assign-panel"
      direction="column"
      maxW="380px"
      h="calc(100vh - 180px)"
      overflow="hidden"
      borderRadius="12px"
      bg="transparent"
      border={`1px solid ${colorVar("border.panel")}`}
    >
      <Box p="16px">
        <InputGroup h="40px">
          <InputLeftElement h="40px" pointerEvents="none">
            <SearchIcon color="fg.hint" boxSize="16px" />
          </InputLeftElement>
          <Input
            data-testid="key-search"
            value={text}
            onChange={onSearch}
            placeholder={t("searchKey")}
            h="40px"
            fontSize="13px"
            color="fg.panel"
            bg="surface.section"
            border="1px solid transparent"
            _placeholder={{ color: "fg.hint" }}
            _hover={{ borderColor: "border.strong" }}
            _focus={{ borderColor: "border.strong", boxShadow: "none" }}
            _focusVisible={{ borderColor: "border.strong", boxShadow: "none" }}
          />
        </InputGroup>
      </Box>
      <Tabs variant="unstyled" flex="1" display="flex" flexDirection="column" minH={0} index={tab} onChange={setTab}>
        <TabList
          ref={tabStrip}
          data-testid="key-tabs"
          data-fade={fadeName(hiddenTabs)}
          borderBottom={`1px solid ${colorVar("border.panel")}`}
          overflowX="auto"
          overflowY="hidden"
          flexWrap="nowrap"
          whiteSpace="nowrap"
          sx={{
            scrollSnapType: "x mandatory",
            scrollPaddingLeft: `${TAB_STRIP_SCROLL_PADDING_PX}px`,
            scrollPaddingRight: `${TAB_STRIP_SCROLL_PADDING_PX}px`,
            // An end fades only while some tab is out of sight behind it.
            WebkitMaskImage: mask,
            maskImage: mask,
            "&::-webkit-scrollbar": { height: "6px" },
            "&::-webkit-scrollbar-track": { background: "accent.base" },
            "&::-webkit-scrollbar-thumb": { background: "surface.inverse", borderRadius: "3px" },
          }}
        >
          {["systemKey", "keyboardKey", "order", "recordMacro", "fireKey", "comboKey"].map((labelKey) => (
            <Tab
              key={labelKey}
              flexShrink={0}
              p="8px"
              fontSize="14px"
              fontWeight={600}
              color="fg.section"
              transition="all 200ms"
              sx={{ scrollSnapAlign: "start" }}
              _selected={{ color: "signal.base" }}
            >
              {t(labelKey)}
            </Tab>
          ))}
        </TabList>
        <TabPanels flex="1" minH={0}>
          <TabPanel {...listPanelStyle}>
            {isCreated(0) && <SystemKeyList keyword={keyword} />}
          </TabPanel>
          <TabPanel {...listPanelStyle}>
            {isCreated(1) && <KeyboardKeyList keyword={keyword} />}
          </TabPanel>
          <TabPanel {...listPanelStyle}>
            {isCreated(2) && <CommandKeyList keyword={keyword} />}
          </TabPanel>
          <TabPanel p={0} data-testid="macro-tab-panel">
            {isCreated(3) && <MacroTab keyword={keyword} />}
          </TabPanel>
          <TabPanel p={0} data-testid="fire-key-tab-panel">
            {isCreated(4) && <FireKeyPanel />}
          </TabPanel>
          <TabPanel p={0} data-testid="combo-key-tab-panel">
            {isCreated(5) && <ComboKeyPanel />}
          </TabPanel>
        </TabPanels>
      </Tabs>
    </Flex>
  );
});
