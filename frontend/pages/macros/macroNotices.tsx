// The notices of the macro overlays: at the top, 2 s, an alert as wide as its
// text with a thin lime border, a navy icon and the message as its title. A
// shadow sets it off from the lime overlay, which has its colour.
import { Alert, AlertIcon, AlertTitle, CloseButton } from "@chakra-ui/react";
import { NOTICES, type NoticeKey } from "../../app/notices";
import { showNotice } from "../../app/notify";
import { colorVar, SHADOWS } from "../../app/theme";

export type MacroNoticeKey = Extract<NoticeKey, "saveSuccess" | "haveReset" | "saveFail">;

export function showMacroNotice(key: MacroNoticeKey, t: (key: string) => string): void {
  const title = t(NOTICES[key].text);
  const status = NOTICES[key].status;
  showNotice(key, t, {
    render: ({ onClose }) => (
      <Alert
        status={status}
        variant="solid"
        data-testid="macro-notice"
        data-status={status}
        w="fit-content"
        mx="auto"
        border={`1px solid ${colorVar("highlight.faint")}`}
        borderRadius="4px"
        boxShadow={SHADOWS.notice}
        pr="36px"
        position="relative"
      >
        <AlertIcon color="fg.onAccent" />
        <AlertTitle>{title}</AlertTitle>
        <CloseButton size="sm" position="absolute" right="6px" top="50%" transform="translateY(-50%)" onClick={onClose} />
      </Alert>
    ),
  });
}
