// Every assignment on the key page takes the device context's one road
// (`applyKeys`: key table, then the current profile); "Have set" shows only
// once the key table went out.
import { useCallback } from "react";
import { useDeviceNow } from "../../context/DeviceContext";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { haveSetText, showKeyNotice } from "./keyNotices";
import { LEFT_BUTTON_INDEX, withKeyAction, type KeyDragPayload } from "./keyAssignment";

export interface KeyAssignment {
  /**
   * Gives `action` to button `index`; `shownName` follows "Have set：". True
   * once the change stands (with a connected mouse: the key table went out).
   */
  assign(index: number, action: KeyDragPayload, shownName: string): Promise<boolean>;
  /** Like `assign` for the selected button; refuses (with its notice) when no button or the left button is selected. */
  assignToSelected(action: KeyDragPayload, shownName: string): Promise<boolean>;
}

export function useKeyAssignment(): KeyAssignment {
  // The buttons and the selection are read when an assignment is made, so the
  // key lists do not render again each time the buttons change.
  const now = useDeviceNow();
  const { t } = useAppTranslation();

  const assign = useCallback(
    async (index: number, action: KeyDragPayload, shownName: string): Promise<boolean> => {
      const { mouseKeys, applyKeys } = now();
      const keys = withKeyAction(mouseKeys, index, action);
      if (!keys || !(await applyKeys(keys))) return false;
      showKeyNotice("haveSet", t, haveSetText(t("haveSet"), shownName));
      return true;
    },
    [now, t],
  );

  const assignToSelected = useCallback(
    async (action: KeyDragPayload, shownName: string): Promise<boolean> => {
      const { selKeyIndex } = now();
      if (selKeyIndex === -1) {
        showKeyNotice("keyTip", t);
        return false;
      }
      if (selKeyIndex === LEFT_BUTTON_INDEX) {
        showKeyNotice("leftBtnNoChange", t);
        return false;
      }
      return assign(selKeyIndex, action, shownName);
    },
    [now, assign, t],
  );

  return { assign, assignToSelected };
}
