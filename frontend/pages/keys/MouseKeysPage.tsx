// The key assignment page: the lists on the left, the picture with one key
// box per button on the right. A button takes an action by a click in a list
// (after selecting its box) or by a drop on its box.
import { Box, Button, Flex } from "@chakra-ui/react";
import { useCallback, useState, type DragEvent } from "react";
import { useDeviceActions, useDeviceState } from "../../context/DeviceContext";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { KeySlotType } from "../../device/mouseConfig";
import { MouseImage } from "../common/MouseImage";
import { KeyAssignPanel } from "./KeyAssignPanel";
import { KeyBox } from "./KeyBox";
import { showKeyNotice } from "./keyNotices";
import { isDefaultKey, KEY_DRAG_TYPE, LEFT_BUTTON_INDEX, parseKeyDragPayload } from "./keyAssignment";
import { RestoreAllDialog } from "./RestoreAllDialog";
import { useKeyAssignment } from "./useKeyAssignment";

export function MouseKeysPage() {
  const { t } = useAppTranslation();
  const { mouseKeys, mouseLayout, selKeyIndex, connectedMouse } = useDeviceState("mouseKeys", "mouseLayout", "selKeyIndex", "connectedMouse");
  const { setSelKeyIndex, resetSingleKey, resetAllMouseKeys } = useDeviceActions();
  const { assign } = useKeyAssignment();
  const [hovered, setHovered] = useState<number | null>(null);
  const [popover, setPopover] = useState<number | null>(null);
  const [confirmOpen, setConfirmOpen] = useState(false);

  const defaultAt = useCallback((index: number) => isDefaultKey(mouseKeys[index], index), [mouseKeys]);

  const selectKey = (index: number) => {
    console.log("选中按键:", index);
    setSelKeyIndex(index);
  };

  const restoreKey = (index: number) => {
    setPopover(null);
    // The popover under the pointer goes away with its button, and the browser reports no
    // leave for what it removed: the box would stay enlarged until the pointer crossed it again.
    setHovered(null);
    setSelKeyIndex(-1);
    console.log("重置按键:", index);
    if (!connectedMouse) return;
    // A restore that did not go out raises its own notice.
    resetSingleKey(connectedMouse, index).catch((error: unknown) => console.error("Restoring the button failed:", error));
  };

  const dropKeyCode = (event: DragEvent<HTMLElement>, index: number) => {
    const text = event.dataTransfer.getData(KEY_DRAG_TYPE);
    console.log("dropKey", text);
    if (index === LEFT_BUTTON_INDEX) {
      showKeyNotice("leftBtnNoChange", t);
      return;
    }
    const payload = parseKeyDragPayload(text);
    if (!payload) return;
    console.log("keyInfo", payload, "index", index);
    const shown = payload.type === KeySlotType.MACRO ? payload.keyName : t(payload.keyName);
    void assign(index, payload, shown);
  };

  const onHover = (index: number | null) => {
    setHovered(index);
    setPopover(index !== null && !defaultAt(index) ? index : null);
  };

  const confirmRestoreAll = () => {
    setConfirmOpen(false);
    setSelKeyIndex(-1);
    if (!connectedMouse) return;
    resetAllMouseKeys(connectedMouse).catch((error: unknown) => console.error("Restoring the buttons failed:", error));
  };

  if (mouseKeys.length === 0) return null;

  const allDefault = mouseKeys.every((key, index) => isDefaultKey(key, index));

  return (
    <Flex data-testid="mouse-keys-page" h="100%" userSelect="none">
      <Box flex="1" minW={0}>
        <KeyAssignPanel />
      </Box>
      <Box flex="3" position="relative" h="100%" overflow="hidden">
        <Box position="absolute" left="50%" top="50%" transform="translate(-50%, -44%)">
          <Flex direction="column">
            <MouseImage />
          </Flex>
          {mouseLayout.map((layout, index) => {
            const key = mouseKeys[index];
            if (!key) return null;
            return (
              <KeyBox
                key={index}
                index={index}
                layout={layout}
                label={t(key.keyName)}
                isSelected={selKeyIndex === index}
                isHovered={hovered === index}
                popoverOpen={popover === index && !defaultAt(index)}
                restoreLabel={t("restoreDefault")}
                onSelect={selectKey}
                onDrop={dropKeyCode}
                onHover={onHover}
                onRestore={restoreKey}
              />
            );
          })}
        </Box>
        <Button
          data-testid="restore-all"
          position="absolute"
          right="20px"
          bottom="20px"
          h="40px"
          borderRadius="20px"
          variant="contrast"
          fontSize="14px"
          fontWeight={400}
          isDisabled={allDefault}
          onClick={() => setConfirmOpen(true)}
        >
          {t("restAllDefault")}
        </Button>
      </Box>
      <RestoreAllDialog isOpen={confirmOpen} onClose={() => setConfirmOpen(false)} onConfirm={confirmRestoreAll} />
    </Flex>
  );
}
