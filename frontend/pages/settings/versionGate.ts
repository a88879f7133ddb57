// The settings page's two rows: the firmware version with its update button, which
// is offered only over the cable and only below the reference version, and the
// factory restore.
import { WIRED_MODE, type ConnectMode } from "../../device/filters";
import { REFERENCE_FIRMWARE_VERSION, compareFirmwareVersion, isCurrentFirmware } from "../../firmware/version";

export type SettingRowKey = "mouseVersion" | "restoreFactorySetting";

export interface SettingRow {
  key: SettingRowKey;
  name: string;
  tips: string;
  btn: string;
  status: "normal" | "disable";
}

type Translate = (key: string) => string;

/** "The firmware is already up to date…", or "Detected latest version：V1.0.0，Please update". */
export function versionTip(t: Translate, deviceVersion: string, reference = REFERENCE_FIRMWARE_VERSION): string {
  if (compareFirmwareVersion(deviceVersion, reference) <= 0) return t("noNeedUpdate");
  return `${t("latestVersion")}：V${reference}，${t("pleaseUpdate")}`;
}

export function settingRows(t: Translate, deviceVersion: string, connectMode: ConnectMode | string): SettingRow[] {
  const wired = connectMode === WIRED_MODE;
  const current = isCurrentFirmware(deviceVersion);
  return [
    {
      key: "mouseVersion",
      name: t("mouseFirmwareVersion") + deviceVersion,
      tips: versionTip(t, deviceVersion),
      btn: wired ? t(current ? "latest" : "upgradeNow") : t("toBeConnected"),
      status: current || !wired ? "disable" : "normal",
    },
    {
      key: "restoreFactorySetting",
      name: t("restoreFactorySetting"),
      tips: t("restoreFactoryTip"),
      btn: t("factoryRecovery"),
      status: "normal",
    },
  ];
}

/**
 * The note of a build that packs only the placeholder image, shown while the row
 * invites an update: such an update writes nothing to the mouse. Null otherwise.
 */
export function missingImageNote(t: Translate, deviceVersion: string, placeholder: boolean, reference = REFERENCE_FIRMWARE_VERSION): string | null {
  if (!placeholder || compareFirmwareVersion(deviceVersion, reference) <= 0) return null;
  return t("firmwareNotIncludedTip");
}
