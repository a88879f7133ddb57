// The settings page: the mouse's firmware version with the update (over the
// cable, below the reference version), and the factory restore.
import { colorVar } from "../../app/theme";
import {
  AlertDialog,
  AlertDialogBody,
  AlertDialogContent,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogOverlay,
  Box,
  Button,
  Flex,
  Text,
} from "@chakra-ui/react";
import { useEffect, useMemo, useRef, useState } from "react";
import { getBasePath } from "../../app/env";
import { NOTICES } from "../../app/notices";
import { showNotice } from "../../app/notify";
import { useDeviceActions, useDeviceState } from "../../context/DeviceContext";
import { getQueryParam } from "../../context/deviceIdentity";
import { FirmwareUpdater, IDLE_PROGRESS, type UpdateProgress } from "../../firmware/FirmwareUpdater";
import { FIRMWARE_IMAGE_PATH, FirmwareImageError, PACKAGED_IMAGE } from "../../firmware/packagedImage";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { MouseImage } from "../common/MouseImage";
import { holdNavigation } from "../common/navigationHold";
import { FirmwareUpdateDialog, sameProgressShown } from "./FirmwareUpdateDialog";
import { missingImageNote, settingRows, type SettingRow } from "./versionGate";

/** How long the record of a finished update stays before the dialog's state goes back to idle. */
const PROGRESS_RESET_MS = 3000;

function RowCard({ row, onPress }: { row: SettingRow; onPress(): void }) {
  const faint = row.key === "restoreFactorySetting" || row.status === "disable";
  return (
    <Flex
      h="100px"
      borderRadius="12px"
      bg="accent.base"
      align="center"
      justify="space-between"
      px="24px"
      gap="16px"
      data-testid={`setting-row-${row.key}`}
    >
      <Box minW={0}>
        <Text fontSize="16px" fontWeight="bold" color="fg.onAccent" data-testid="setting-row-name">
          {row.name}
        </Text>
        <Text fontSize="14px" color="fg.onAccent" opacity={faint ? 0.9 : 1} data-testid="setting-row-tips">
          {row.tips}
        </Text>
      </Box>
      <Button
        variant="panel"
        flexShrink={0}
        maxW="160px"
        h="auto"
        minH="36px"
        py="8px"
        whiteSpace="normal"
        fontFamily='"Microsoft YaHei", sans-serif'
        fontSize="13px"
        fontWeight={400}
        isDisabled={row.status === "disable"}
        onClick={onPress}
        data-testid={`setting-button-${row.key}`}
      >
        {row.btn}
      </Button>
    </Flex>
  );
}

function ResetDialog({ isOpen, busy, onClose, onConfirm }: { isOpen: boolean; busy: boolean; onClose(): void; onConfirm(): void }) {
  const { t } = useAppTranslation();
  const restoreRef = useRef<HTMLButtonElement>(null);
  return (
    <AlertDialog isOpen={isOpen} leastDestructiveRef={restoreRef} onClose={onClose} isCentered>
      <AlertDialogOverlay />
      <AlertDialogContent maxW="400px" bg="accent.base" color="fg.onAccent" data-testid="reset-dialog">
        <AlertDialogHeader fontSize="lg" fontWeight="bold" color="fg.onAccent">
          {t("restoreFactorySetting")}
        </AlertDialogHeader>
        <AlertDialogBody color="fg.onAccent">{t("resetConfirm")}</AlertDialogBody>
        <AlertDialogFooter gap="12px">
          <Button variant="panel" onClick={onClose} data-testid="reset-cancel">
            {t("cancel")}
          </Button>
          <Button
            ref={restoreRef}
            variant="dangerRestore"
            borderRadius="8px"
            isLoading={busy}
            onClick={onConfirm}
            data-testid="reset-confirm"
          >
            {t("restore")}
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}

export function MouseSettingPage() {
  const { t } = useAppTranslation();
  const { connectedMouse, connectMode, deviceVersion, deviceName } = useDeviceState("connectedMouse", "connectMode", "deviceVersion", "deviceName");
  const { restoreFactorySettings } = useDeviceActions();

  const [resetOpen, setResetOpen] = useState(false);
  const [resetting, setResetting] = useState(false);
  const [updateOpen, setUpdateOpen] = useState(false);
  const [updating, setUpdating] = useState(false);
  const [progress, setProgress] = useState<UpdateProgress>(IDLE_PROGRESS);
  const [updater, setUpdater] = useState<FirmwareUpdater | null>(null);

  // One updater for the life of the device view, made once the page has first rendered.
  useEffect(() => {
    const made = new FirmwareUpdater();
    // Kept as it is when the new record would show the same: the page then does not draw again.
    made.setProgressCallback((next) => setProgress((shown) => (sameProgressShown(shown, next) ? shown : next)));
    setUpdater(made);
  }, []);

  const rows = useMemo(() => settingRows(t, deviceVersion, connectMode), [t, deviceVersion, connectMode]);
  const imageNote = useMemo(() => missingImageNote(t, deviceVersion, PACKAGED_IMAGE.placeholder), [t, deviceVersion]);

  const pressRow = (row: SettingRow) => {
    if (row.status === "disable") return;
    if (row.key === "mouseVersion") setUpdateOpen(true);
    else setResetOpen(true);
  };

  const onConfirmUpgrade = async () => {
    if (!connectedMouse || !updater || updating) return;
    setUpdating(true);
    setProgress({ percent: 0, message: "", status: "loading" });
    // Reloads and page changes wait for the run and until its notice was seen: after a
    // success the mouse restarts, and its removal takes the page to the device list.
    const release = holdNavigation();
    let releaseLater = false;
    const { vendorId, productId } = connectedMouse;
    const address = getBasePath() + FIRMWARE_IMAGE_PATH;
    const productName = getQueryParam("productName") ?? "";
    console.log("firmwarePath_____", vendorId, productId, productName, deviceName, address);
    try {
      const ok = await updater.startUpdate(vendorId, productId, productName, address);
      const refused = updater.lastError instanceof FirmwareImageError ? updater.lastError.problem : undefined;
      const outcome = ok ? "firmwareUpdateSuccess" : "firmwareUpdateFail";
      const fallback = setTimeout(release, NOTICES[outcome].duration + 1000);
      showNotice(outcome, t, {
        description: refused ? t(refused === "placeholder" ? "firmwareNotIncluded" : "firmwareImageMismatch") : undefined,
        onCloseComplete: () => {
          clearTimeout(fallback);
          release();
        },
      });
      releaseLater = true;
      // A success closes the dialog, its notice stays in view; after a failure the dialog offers another attempt.
      if (ok) setUpdateOpen(false);
    } catch (error) {
      console.error(error);
    } finally {
      if (!releaseLater) release();
      setUpdating(false);
      setTimeout(() => setProgress(IDLE_PROGRESS), PROGRESS_RESET_MS);
    }
  };

  const onConfirmReset = async () => {
    if (!connectedMouse || resetting) return;
    setResetting(true);
    try {
      // The device context shows its failure notice when a write did not go out; the dialog then stays.
      if (!(await restoreFactorySettings(connectedMouse))) return;
      showNotice("factoryRestored", t);
      setResetOpen(false);
    } catch (error) {
      // The device context has shown its failure notice; the dialog stays.
      console.error("Restoring the factory settings failed:", error);
    } finally {
      setResetting(false);
    }
  };

  const [versionRow, resetRow] = rows;
  return (
    <Flex data-testid="mouse-setting-page" h="100%" pl="50px" pt="24px" gap="48px" align="flex-start">
      <Flex direction="column" gap="16px" w="620px" flexShrink={0}>
        <RowCard row={versionRow} onPress={() => pressRow(versionRow)} />
        <Box>
          {imageNote ? (
            <Text
              fontSize="12px"
              fontWeight="bold"
              color="fg.panel"
              borderLeft={`3px solid ${colorVar("signal.base")}`}
              pl="8px"
              mb="8px"
              data-testid="firmware-image-note"
            >
              {imageNote}
            </Text>
          ) : null}
          <Text fontSize="12px" color="fg.panel" data-testid="upgrade-tip">
            {t("upgradeTip")}
          </Text>
        </Box>
        <RowCard row={resetRow} onPress={() => pressRow(resetRow)} />
      </Flex>
      <MouseImage />
      <ResetDialog isOpen={resetOpen} busy={resetting} onClose={() => setResetOpen(false)} onConfirm={() => void onConfirmReset()} />
      <FirmwareUpdateDialog
        isOpen={updateOpen}
        onClose={() => setUpdateOpen(false)}
        onConfirm={() => void onConfirmUpgrade()}
        isUpdating={updating}
        updateProgress={progress}
        title={t("upgrade")}
        confirmText={t("confirmUpgrade")}
        cancelText={t("cancel")}
        description={t("upgradeConfirm")}
        note={imageNote}
      />
    </Flex>
  );
}
