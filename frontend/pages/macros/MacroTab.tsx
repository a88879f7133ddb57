// The macro tab of the key panel: the tip, the three buttons (create, export,
// import) with the hidden file chooser, the creation overlay and the list.
import { Box, Button, Flex, Input, Text } from "@chakra-ui/react";
import { useCallback, useRef, useState, type ChangeEvent } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { ExportIcon, ImportIcon, PlusIcon } from "../common/icons";
import { MacroCreateEditor } from "./MacroCreateEditor";
import { MacroList } from "./MacroList";
import { useMacroActions } from "./useMacroActions";
import { colorVar } from "../../app/theme";

/**
 * The three tool buttons: the panel's tool look, a little narrower, sharing one
 * row. Where the panel is too narrow for three labels on one line (the window at
 * its smallest, in English), a label of several words takes a second line
 * inside its button; no label is cut and no button leaves the row.
 */
const TOOL = {
  variant: "panelTool",
  flex: "0 1 auto",
  h: "auto",
  minH: "32px",
  px: "8px",
  py: "4px",
  iconSpacing: "4px",
  whiteSpace: "normal",
} as const;
const TOOL_ICON = "14px";

function ToolLabel({ children }: { children: string }) {
  return (
    <Box as="span" textAlign="center" lineHeight="1.2">
      {children}
    </Box>
  );
}

export function MacroTab({ keyword }: { keyword: string }) {
  const { t } = useAppTranslation();
  const actions = useMacroActions();
  const [creating, setCreating] = useState(false);
  const [busy, setBusy] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);
  // The current creation: whether its first save has stored the macro.
  const creation = useRef({ stored: false });

  /** One list operation at a time: the rows and buttons wait until it has ended. */
  const run = useCallback((operation: () => Promise<unknown>) => {
    setBusy(true);
    operation()
      .catch((error: unknown) => console.error("The macro operation failed:", error))
      .finally(() => setBusy(false));
  }, []);

  const onFile = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Cleared at once, so that the same file can be chosen again.
    event.target.value = "";
    if (file) run(() => actions.importMacroFile(file));
  };

  return (
    <Box data-testid="macro-tab" px="16px" py="12px">
      <Text fontSize="14px" fontWeight={600} color="fg.section" pb="8px">
        {t("macroAssignTip")}
      </Text>
      <Text fontSize="14px" fontWeight={600} color="fg.panel" borderTop={`1px solid ${colorVar("border.panel")}`} pt="8px" mb="8px">
        Macro
      </Text>
      <Flex gap="0.75rem" mb="12px" wrap="nowrap" data-testid="macro-tools">
        <Button
          data-testid="macro-new"
          {...TOOL}
          leftIcon={<PlusIcon boxSize={TOOL_ICON} />}
          isDisabled={actions.full || busy}
          onClick={() => {
            creation.current = { stored: false };
            setCreating(true);
          }}
        >
          <ToolLabel>{t("newMacro")}</ToolLabel>
        </Button>
        <Button
          data-testid="macro-export"
          {...TOOL}
          leftIcon={<ExportIcon boxSize={TOOL_ICON} />}
          isDisabled={actions.userMacros.length === 0 || busy}
          onClick={actions.exportActiveMacro}
        >
          <ToolLabel>{t("503_export")}</ToolLabel>
        </Button>
        <Button
          data-testid="macro-import"
          {...TOOL}
          leftIcon={<ImportIcon boxSize={TOOL_ICON} />}
          isDisabled={actions.full || busy}
          onClick={() => chooser.current?.click()}
        >
          <ToolLabel>{t("502_import")}</ToolLabel>
        </Button>
        <Input ref={chooser} data-testid="macro-import-file" type="file" accept=".json,application/json" display="none" onChange={onFile} />
      </Flex>
      <MacroList keyword={keyword} actions={actions} busy={busy} run={run} />
      {creating ? (
        <MacroCreateEditor
          acceptName={actions.acceptName}
          onClose={() => setCreating(false)}
          onSave={(macro) => actions.saveNewMacro(macro, creation.current)}
        />
      ) : null}
    </Box>
  );
}
