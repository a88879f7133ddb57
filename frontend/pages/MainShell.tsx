// Decides between the device list and the device view, and follows the page
// address, history navigation and the removal of HID devices.
import { Activity, useCallback, useEffect, useRef, useState, type ComponentType } from "react";
import { useDeviceActions, useDeviceNow, useDeviceState } from "../context/DeviceContext";
import { getQueryParam } from "../context/deviceIdentity";
import { DEVICE_FILTERS } from "../device/filters";
import { HidMonitor } from "../device/monitor";
import { replaceAddressQuery } from "./address";
import { whenNavigationFree } from "./common/navigationHold";
import { whenPageIdle } from "./common/whenPageIdle";
import { DeviceSelectPage } from "./DeviceSelectPage";
import { ShellLoading } from "./ShellLoading";
import { warmViewFaces } from "./viewFaces";

/** The start address: the page's origin, no path, no query. */
function startAddress(): string {
  return new URL("/", window.location.href).href;
}

// The device view and its pages load after the start page is drawn: the
// list needs none of them, and by the time a card is clicked they are there.
// The shell renders the loaded component itself: a lazy component suspends on
// its first render even when its scripts are there, and the render that
// follows the suspension gives way to the connect's next change and is then
// done a second time.
let loadedDeviceView: ComponentType | undefined;
let deviceViewLoad: Promise<ComponentType> | undefined;

function loadDeviceView(): Promise<ComponentType> {
  deviceViewLoad ??= import("./DeviceView").then(
    (module) => (loadedDeviceView = module.DeviceView),
    (error: unknown) => {
      deviceViewLoad = undefined; // the next attempt loads again
      throw error;
    },
  );
  return deviceViewLoad;
}

/**
 * The device view's component once its scripts are loaded: loaded when the
 * page is idle once `early` allows it, at once when it is `wanted`. A load
 * that failed is tried again when the view is wanted.
 */
function useDeviceView(early: boolean, wanted: boolean): ComponentType | undefined {
  const [view, setView] = useState(() => loadedDeviceView);
  useEffect(() => {
    if (view || !(early || wanted)) return;
    let live = true;
    const load = () => {
      loadDeviceView().then(
        (loaded) => live && setView(() => loaded),
        (error: unknown) => console.error("Failed to load the device view:", error),
      );
    };
    let cancel: (() => void) | undefined;
    if (wanted) load();
    else cancel = whenPageIdle(load);
    return () => {
      live = false;
      cancel?.();
    };
  }, [early, view, wanted]);
  return view;
}

// Whether the device view has been on screen in this page. Until then the list
// prepares its first frame while it waits for a click: it renders the view once,
// hidden (a component's first render runs its code for the first time and builds
// its styles), and has the view's font faces looked up. Without that the first
// connect's view took three times as long as any later one. A hidden tree runs
// no effects: it reads nothing from the mouse and tells no one of itself.
let viewShownOnce = false;

export function MainShell() {
  const { deviceStatus, currentTab, deviceName } = useDeviceState("deviceStatus", "currentTab", "deviceName");
  const { connectMouse, setDeviceName, setCurrentTab } = useDeviceActions();
  const now = useDeviceNow();
  const [ready, setReady] = useState(false);
  /** A connect of the shell is in flight; the shell never starts a second one. */
  const connecting = useRef(false);
  /** Counts the connects that ended, so that the auto-connect looks again after each. */
  const [ended, setEnded] = useState(0);
  const showDevice = currentTab !== "" && deviceName !== "" && deviceStatus;
  // The device view's scripts and its prepared first frame wait until the list
  // has shown what its first scan found: the start page comes first.
  const [listSettled, setListSettled] = useState(false);
  const onListSettled = useCallback(() => setListSettled(true), []);
  const DeviceView = useDeviceView(ready && listSettled, showDevice);

  /** A product name in the address that differs from the device name becomes the device name. */
  const followAddress = useCallback(() => {
    const name = getQueryParam("productName");
    if (name !== null && name !== now().deviceName) now().setDeviceName(name);
  }, [now]);

  useEffect(() => {
    followAddress();
    setReady(true);
  }, [followAddress]);

  useEffect(() => {
    const onPopState = () =>
      whenNavigationFree(() => {
        if (getQueryParam("productName") === null) {
          const context = now();
          context.disconnectMouse();
          context.setDeviceName("");
          context.setCurrentTab("");
        } else {
          followAddress();
        }
      });
    window.addEventListener("popstate", onPopState);
    return () => window.removeEventListener("popstate", onPopState);
  }, [followAddress, now]);

  // Auto-connect: whenever a device name is chosen but no mouse is connected.
  useEffect(() => {
    if (!ready || !deviceName || deviceStatus || connecting.current) return;
    connecting.current = true;
    const name = deviceName;
    connectMouse(DEVICE_FILTERS, name)
      .then(
        (found) => {
          // Nothing found: the list stays, and a click on a card can start a new attempt.
          if (!found && now().deviceName === name && !now().deviceStatus) {
            setDeviceName("");
            setCurrentTab("");
          }
        },
        (error: unknown) => {
          // The context has raised its notice; back to a fresh device list.
          console.error("The connect attempt failed:", error);
          setDeviceName("");
          setCurrentTab("");
          replaceAddressQuery("");
        },
      )
      .finally(() => {
        connecting.current = false;
        setEnded((n) => n + 1);
      });
  }, [ready, deviceName, deviceStatus, ended, now, connectMouse, setDeviceName, setCurrentTab]);

  // HID removal, on every view: disconnect and start afresh (once a running update
  // has ended). Renewed on every change of what the shell shows: the device list
  // turns the monitoring off when it gives way to the device view.
  useEffect(() => {
    const onRemove = () =>
      whenNavigationFree(() => {
        now().disconnectMouse();
        window.location.assign(startAddress());
      });
    HidMonitor.startMonitoring();
    HidMonitor.on("remove", onRemove);
    return () => {
      HidMonitor.off("remove", onRemove);
      HidMonitor.stopMonitoring();
    };
  }, [deviceStatus, currentTab, deviceName, now]);

  useEffect(() => {
    if (showDevice && DeviceView) viewShownOnce = true;
  }, [showDevice, DeviceView]);

  const preparing = listSettled && !showDevice && DeviceView !== undefined && !viewShownOnce;
  useEffect(() => (preparing ? warmViewFaces() : undefined), [preparing]);

  if (!ready) return <ShellLoading />;
  // Until its scripts are there (a connect right at start), the device view is left empty.
  if (showDevice) return DeviceView ? <DeviceView /> : null;
  return (
    <>
      <DeviceSelectPage onSettled={onListSettled} />
      {preparing && DeviceView && (
        <Activity mode="hidden">
          <DeviceView />
        </Activity>
      )}
    </>
  );
}
