// The device list: the mice the user has permitted, the add-device chooser,
// and a card per mouse that opens it.
import { Box, Button, Flex, Image, Text, VStack } from "@chakra-ui/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useDeviceActions, useDeviceState } from "../context/DeviceContext";
import { getProductImage } from "../context/deviceIdentity";
import { HidMonitor } from "../device/monitor";
import { requestConfigInterfaces, scanDevices, type ScannedDevice } from "../device/scan";
import { getHid } from "../device/webhid";

import { useAppTranslation } from "../i18n/useAppTranslation";
import { replaceAddressQuery } from "./address";
import { asset } from "./assets";
import { HomeHeader } from "./HomeHeader";
import { whenNavigationFree } from "./common/navigationHold";

/** The second scan after the list is shown, and the wait after a state change. */
export const RESCAN_DELAY_MS = 300;
/** Wait before reloading after a HID device was unplugged. */
export const UNPLUG_RELOAD_DELAY_MS = 300;

export interface DeviceListEntry extends ScannedDevice {
  deviceId: string;
  productImg: string;
}

/** The scanned mice that have a product picture, with the model's id and picture. */
function withPictures(devices: readonly ScannedDevice[], deviceId: string): DeviceListEntry[] {
  const productImg = getProductImage(deviceId) ?? "";
  return productImg === "" ? [] : devices.map((device) => ({ ...device, deviceId, productImg }));
}

function PlusSquareIcon() {
  return (
    <svg width="18" height="18" viewBox="0 0 24 24" fill="none" aria-hidden="true">
      <rect x="3" y="3" width="18" height="18" rx="3" stroke="currentColor" strokeWidth="2" />
      <path d="M12 8v8M8 12h8" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
    </svg>
  );
}

/** `onSettled`: told whenever the list, after a scan, shows what it found. */
export function DeviceSelectPage({ onSettled }: { onSettled?: () => void } = {}) {
  const { deviceStatus, mouseStatus, mouseColor, deviceName, deviceId } = useDeviceState(
    "deviceStatus",
    "mouseStatus",
    "mouseColor",
    "deviceName",
    "deviceId",
  );
  const { setDeviceName, setCurrentTab } = useDeviceActions();
  const { t } = useAppTranslation();
  const [entries, setEntries] = useState<DeviceListEntry[]>([]);
  const [busy, setBusy] = useState(0);
  const [scansEnded, setScansEnded] = useState(0);

  // Once a device is chosen (a card click, or the address after a reload) a
  // connect is under way: the list touches no device until it has ended, so
  // that no scan takes the mouse's reports away from it.
  const chosen = useRef(deviceName !== "");
  chosen.current = chosen.current || deviceName !== "";
  useEffect(() => {
    if (deviceName === "") chosen.current = false;
  }, [deviceName]);

  const mounted = useRef(true);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const rescanTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const work = useCallback(async (task: () => Promise<void>) => {
    setBusy((n) => n + 1);
    try {
      await task();
    } finally {
      if (mounted.current) setBusy((n) => n - 1);
    }
  }, []);

  const scan = useCallback(async () => {
    if (chosen.current) return;
    await work(async () => {
      let found: ScannedDevice[] | undefined;
      try {
        found = await scanDevices(() => chosen.current || !mounted.current);
      } catch (error) {
        console.error("Scanning for devices failed:", error);
        found = [];
      }
      if (found !== undefined && mounted.current) setEntries(withPictures(found, deviceId));
      if (mounted.current) setScansEnded((n) => n + 1);
    });
  }, [work, deviceId]);

  const later = useCallback((ms: number, action: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      action();
    }, ms);
    timers.current.add(timer);
    return timer;
  }, []);

  // Shown: scan now and again shortly after.
  useEffect(() => {
    mounted.current = true;
    const pending = timers.current;
    void scan();
    later(RESCAN_DELAY_MS, () => void scan());
    return () => {
      mounted.current = false;
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, [scan, later]);

  // A change of the connection or online state, or the end of a connect attempt: scan again after a pause.
  const firstChange = useRef(true);
  const idle = deviceName === "";
  useEffect(() => {
    if (firstChange.current) {
      firstChange.current = false;
      return;
    }
    if (rescanTimer.current !== undefined) {
      clearTimeout(rescanTimer.current);
      timers.current.delete(rescanTimer.current);
    }
    rescanTimer.current = later(RESCAN_DELAY_MS, () => {
      rescanTimer.current = undefined;
      void scan();
    });
  }, [deviceStatus, mouseStatus, idle, scan, later]);

  // Plugging reloads the list at once, unplugging after a pause.
  useEffect(() => {
    const reload = () => whenNavigationFree(() => window.location.reload());
    const reloadSoon = () => void later(UNPLUG_RELOAD_DELAY_MS, reload);
    const hid = getHid();
    hid?.addEventListener("connect", reload);
    hid?.addEventListener("disconnect", reloadSoon);
    HidMonitor.startMonitoring();
    HidMonitor.on("connect", reload);
    HidMonitor.on("remove", reloadSoon);
    return () => {
      hid?.removeEventListener("connect", reload);
      hid?.removeEventListener("disconnect", reloadSoon);
      HidMonitor.off("connect", reload);
      HidMonitor.off("remove", reloadSoon);
      HidMonitor.stopMonitoring();
    };
  }, [later]);

  const authorizeDevice = () =>
    work(async () => {
      try {
        if (await requestConfigInterfaces()) await scan();
      } catch (error) {
        console.error("设备授权失败:", error);
      }
    });

  const openDevice = (name: string) => {
    if (!name) return;
    chosen.current = true;
    setDeviceName(name);
    setCurrentTab("home");
    replaceAddressQuery("?productName=" + encodeURIComponent(name), window.history.state);
  };

  const loading = busy > 0 || deviceName !== "";
  useEffect(() => {
    if (!loading && scansEnded > 0) onSettled?.();
  }, [loading, scansEnded, onSettled]);

  return (
    <Box
      minH="100%"
      userSelect="none"
      bgImage={`url(${asset("homepage.png")})`}
      bgRepeat="no-repeat"
      bgPosition="center"
      bgAttachment="fixed"
      data-testid="device-select-page"
    >
      <HomeHeader />
      <VStack spacing={4}>
        <Button
          variant="primaryLit"
          leftIcon={<PlusSquareIcon />}
          borderRadius="8px"
          isLoading={loading}
          loadingText={t("operationing")}
          onClick={() => void authorizeDevice()}
          data-testid="add-device"
        >
          {t("addDevice")}
        </Button>
        <Text fontSize="sm" fontWeight="bold" color="fg.plain" data-testid="device-count">
          {loading ? t("loading") : t("findDevice", { count: entries.length })}
        </Text>
        <Flex wrap="wrap" justify="center" align="flex-start" alignContent="flex-start" minH="500px" data-testid="device-cards">
          {entries.map((entry) => (
            <Box
              key={entry.address}
              className="product-card"
              w="240px"
              borderRadius="8px"
              boxShadow="sm"
              onClick={() => openDevice(entry.productName)}
              data-testid="device-card"
              data-mode={entry.connectMode}
            >
              <Text fontSize="20px" color="fg.plain" textAlign="center" noOfLines={1}>
                {entry.productName}
              </Text>
              <Image
                src={getProductImage(entry.deviceId, mouseColor) ?? entry.productImg}
                alt="Product image"
                w="160px"
                mx="auto"
              />
            </Box>
          ))}
        </Flex>
      </VStack>
    </Box>
  );
}
