// A navigator.hid over the simulated bus, behaving as the browser's WebHID does:
// permitted devices only, the chooser only during a user gesture, one device object
// per plugged interface for the life of the page, input reports only while open,
// connect and disconnect events as tasks, the browser's errors on misuse.
import { bufferSourceBytes } from "./bytes";
import type { SimBus, SimHidPort, SimPortError } from "./bus";
import type { PhysicalName, SimCollection } from "./devices";

export interface ChooserOffer {
  physical: PhysicalName;
  productName: string;
  vendorId: number;
  productId: number;
}

/**
 * What the user picks in the permission chooser: the first device offered, nothing
 * (cancel), the first offered of a list of preferences, or a function of the offers.
 */
export type ChooserChoice = "first" | "cancel" | PhysicalName[] | ((offers: ChooserOffer[]) => PhysicalName | null);

export interface WebHidOptions {
  /** Whether a user gesture is in effect: fixed, or "browser" to read navigator.userActivation. */
  userGesture?: boolean | "browser";
  chooser?: ChooserChoice;
  /**
   * Whose navigator.hid the page sees: a browser's (the default), whose failed
   * open always says "Failed to open the device.", or the desktop host's, whose
   * open refused for want of permission names the udev rule that allows it.
   */
  host?: "browser" | "desktop";
}

/** The udev rule that lets normal users open the mouse on Linux, and how to install it. */
const UDEV_RULE_FILE = "70-zk-vorsel.rules";
const UDEV_INSTALL_COMMAND =
  `sudo install -m 0644 packaging/udev/${UDEV_RULE_FILE} /etc/udev/rules.d/ && ` +
  "sudo udevadm control --reload-rules && sudo udevadm trigger --action=add --subsystem-match=hidraw";

/** The desktop host's text for a node that exists but that this user may not open. */
function permissionDeniedText(port: SimHidPort): string {
  return (
    `Cannot open ${port.spec.productName} (sim:${port.spec.key}): permission denied. ` +
    `This user may not use the mouse until the udev rule ${UDEV_RULE_FILE} is installed: ${UDEV_INSTALL_COMMAND}` +
    " - then unplug the mouse and plug it in again."
  );
}

export interface HIDDeviceFilterLike {
  vendorId?: number;
  productId?: number;
  usagePage?: number;
  usage?: number;
}

function domError(name: string, message: string): Error {
  return new DOMException(message, name);
}

/** The browser's error for a failed port operation: a closed (or gone) device, or a refused one. */
function portError(err: unknown, fallback: string): Error {
  const e = err as SimPortError;
  if (e?.code === "not-open" || (e?.code === "disconnected" && fallback !== "Failed to open the device.")) {
    return domError("InvalidStateError", "The device must be opened first.");
  }
  return domError("NotAllowedError", fallback);
}

/** Deep-frozen copy of the collection list, as HIDCollectionInfo records. */
function collectionInfo(list: SimCollection[]): ReadonlyArray<SimCollection> {
  const copy = (c: SimCollection): SimCollection =>
    Object.freeze({
      ...c,
      children: Object.freeze(c.children.map(copy)) as SimCollection[],
      inputReports: Object.freeze(c.inputReports.map((r) => Object.freeze({ ...r }))) as SimCollection["inputReports"],
      outputReports: Object.freeze(c.outputReports.map((r) => Object.freeze({ ...r }))) as SimCollection["outputReports"],
      featureReports: Object.freeze(c.featureReports.map((r) => Object.freeze({ ...r }))) as SimCollection["featureReports"],
    });
  return Object.freeze(list.map(copy));
}

export class SimInputReportEvent extends Event {
  constructor(
    type: string,
    readonly device: FakeHidDevice,
    readonly reportId: number,
    readonly data: DataView,
  ) {
    super(type);
  }
}

export class SimConnectionEvent extends Event {
  constructor(
    type: string,
    readonly device: FakeHidDevice,
  ) {
    super(type);
  }
}

type Handler = ((this: unknown, ev: Event) => unknown) | null;

/** The DOM's event-handler attribute: one handler, kept at its place among the listeners. */
class HandlerSlot {
  private handler: Handler = null;
  private readonly trampoline = (ev: Event) => {
    if (this.handler) this.handler.call(this.target, ev);
  };
  constructor(
    private readonly target: EventTarget,
    private readonly type: string,
  ) {}
  get(): Handler {
    return this.handler;
  }
  set(value: unknown): void {
    const next = typeof value === "function" ? (value as Handler) : null;
    if (next && !this.handler) this.target.addEventListener(this.type, this.trampoline);
    if (!next && this.handler) this.target.removeEventListener(this.type, this.trampoline);
    this.handler = next;
  }
}

export class FakeHidDevice extends EventTarget {
  private readonly inputSlot = new HandlerSlot(this, "inputreport");
  private readonly info: ReadonlyArray<SimCollection> | undefined;

  constructor(
    /** The bus port behind this object (not part of WebHID). */
    readonly port: SimHidPort,
    private readonly hid: FakeHid,
  ) {
    super();
    this.info = port.spec.collections ? collectionInfo(port.spec.collections) : undefined;
    port.onInput((reportId, data) => {
      const buffer = data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength) as ArrayBuffer;
      this.dispatchEvent(new SimInputReportEvent("inputreport", this, reportId, new DataView(buffer)));
    });
  }

  /**
   * Not part of WebHID: marks a device of this simulation. The firmware update
   * writes the program's placeholder image only to such a device.
   */
  get simulated(): true {
    return true;
  }

  get opened(): boolean {
    return this.port.plugged && this.port.opened;
  }
  get vendorId(): number {
    return this.port.spec.vendorId;
  }
  get productId(): number {
    return this.port.spec.productId;
  }
  get productName(): string {
    return this.port.spec.productName;
  }
  get collections(): ReadonlyArray<SimCollection> {
    return this.info as ReadonlyArray<SimCollection>;
  }
  get oninputreport(): Handler {
    return this.inputSlot.get();
  }
  set oninputreport(value: Handler) {
    this.inputSlot.set(value);
  }

  open(): Promise<void> {
    if (this.opened) return Promise.reject(domError("InvalidStateError", "The device is already open."));
    if (this.port.opening) {
      return Promise.reject(domError("InvalidStateError", "An operation that changes the device state is in progress."));
    }
    return this.port.open().catch((err) => {
      if (this.hid.host === "desktop" && (err as SimPortError)?.code === "permission-denied") {
        throw domError("NotAllowedError", permissionDeniedText(this.port));
      }
      throw portError(err, "Failed to open the device.");
    });
  }

  close(): Promise<void> {
    return this.port.close();
  }

  /** Revokes the permission for this device and closes it. */
  forget(): Promise<void> {
    this.hid.bus.revoke(this.port.spec.physical);
    return this.port.close();
  }

  sendReport(reportId: number, data: ArrayBuffer | ArrayBufferView): Promise<void> {
    let bytes: Uint8Array;
    try {
      bytes = bufferSourceBytes(data);
    } catch (err) {
      return Promise.reject(err);
    }
    const id = (Math.trunc(Number(reportId)) || 0) & 0xff;
    return this.port.write(id, bytes).catch((err) => {
      throw portError(err, "Failed to write the report.");
    });
  }

  sendFeatureReport(reportId: number, _data: ArrayBuffer | ArrayBufferView): Promise<void> {
    this.hid.bus.noteViolation(this.port, "report", `feature report ${reportId} sent to ${this.port.spec.key}, which has none`);
    return Promise.reject(domError("NotAllowedError", "Failed to write the feature report."));
  }

  receiveFeatureReport(reportId: number): Promise<DataView> {
    this.hid.bus.noteViolation(this.port, "report", `feature report ${reportId} asked of ${this.port.spec.key}, which has none`);
    return Promise.reject(domError("NotAllowedError", "Failed to receive the feature report."));
  }
}

function filterProblem(f: HIDDeviceFilterLike): string | null {
  if (f.vendorId === undefined && f.productId === undefined && f.usagePage === undefined && f.usage === undefined) {
    return "A filter must provide a property to filter by.";
  }
  if (f.productId !== undefined && f.vendorId === undefined) return "A filter containing a productId must also contain a vendorId.";
  if (f.usage !== undefined && f.usagePage === undefined) return "A filter containing a usage must also contain a usagePage.";
  return null;
}

export function filterMatches(port: SimHidPort, f: HIDDeviceFilterLike): boolean {
  const s = port.spec;
  if (f.vendorId !== undefined && f.vendorId !== s.vendorId) return false;
  if (f.productId !== undefined && f.productId !== s.productId) return false;
  if (f.usagePage === undefined) return true;
  return (s.collections ?? []).some((c) => c.usagePage === f.usagePage && (f.usage === undefined || c.usage === f.usage));
}

export class FakeHid extends EventTarget {
  private readonly objects = new WeakMap<SimHidPort, FakeHidDevice>();
  private readonly connectSlot = new HandlerSlot(this, "connect");
  private readonly disconnectSlot = new HandlerSlot(this, "disconnect");
  userGesture: boolean | "browser";
  chooser: ChooserChoice;
  readonly host: "browser" | "desktop";
  /** Offers of the last chooser shown (for tests). */
  lastOffers: ChooserOffer[] = [];

  constructor(
    readonly bus: SimBus,
    options: WebHidOptions = {},
  ) {
    super();
    this.userGesture = options.userGesture ?? false;
    this.chooser = options.chooser ?? "first";
    this.host = options.host ?? "browser";
    bus.onPlug((port) => {
      if (!bus.isGranted(port.spec.key)) return;
      setTimeout(() => this.dispatchEvent(new SimConnectionEvent("connect", this.deviceFor(port))), 0);
    });
    bus.onUnplug((port) => {
      if (!bus.isGranted(port.spec.key)) return;
      const device = this.deviceFor(port);
      setTimeout(() => this.dispatchEvent(new SimConnectionEvent("disconnect", device)), 0);
    });
  }

  get onconnect(): Handler {
    return this.connectSlot.get();
  }
  set onconnect(v: Handler) {
    this.connectSlot.set(v);
  }
  get ondisconnect(): Handler {
    return this.disconnectSlot.get();
  }
  set ondisconnect(v: Handler) {
    this.disconnectSlot.set(v);
  }

  /** The one device object of a plugged interface. */
  deviceFor(port: SimHidPort): FakeHidDevice {
    let d = this.objects.get(port);
    if (!d) {
      d = new FakeHidDevice(port, this);
      this.objects.set(port, d);
    }
    return d;
  }

  getDevices(): Promise<FakeHidDevice[]> {
    const list = this.bus
      .list()
      .filter((p) => this.bus.isGranted(p.spec.key))
      .map((p) => this.deviceFor(p));
    return Promise.resolve(list);
  }

  private gestureActive(): boolean {
    if (this.userGesture === "browser") {
      const ua = (globalThis.navigator as { userActivation?: { isActive?: boolean } } | undefined)?.userActivation;
      return ua?.isActive === true;
    }
    return this.userGesture;
  }

  requestDevice(options?: { filters?: HIDDeviceFilterLike[] }): Promise<FakeHidDevice[]> {
    const prefix = "Failed to execute 'requestDevice' on 'HID': ";
    if (!options || options.filters === undefined) {
      return Promise.reject(new TypeError(prefix + "Failed to read the 'filters' property from 'HIDDeviceRequestOptions': Required member is undefined."));
    }
    if (!Array.isArray(options.filters)) {
      return Promise.reject(new TypeError(prefix + "The provided value cannot be converted to a sequence."));
    }
    if (!this.gestureActive()) {
      return Promise.reject(domError("SecurityError", prefix + "Must be handling a user gesture to show a permission request."));
    }
    for (const f of options.filters) {
      const problem = filterProblem(f ?? {});
      if (problem) return Promise.reject(new TypeError(prefix + problem));
    }
    const filters = options.filters;
    const matching = this.bus.list().filter((p) => filters.length === 0 || filters.some((f) => filterMatches(p, f)));
    const offers: ChooserOffer[] = [];
    for (const p of matching) {
      if (offers.some((o) => o.physical === p.spec.physical)) continue;
      offers.push({ physical: p.spec.physical, productName: p.spec.productName, vendorId: p.spec.vendorId, productId: p.spec.productId });
    }
    this.lastOffers = offers;
    let pick: PhysicalName | null = null;
    const c = this.chooser;
    if (c === "first") pick = offers[0]?.physical ?? null;
    else if (c === "cancel") pick = null;
    else if (Array.isArray(c)) pick = c.find((name) => offers.some((o) => o.physical === name)) ?? null;
    else pick = c(offers);
    if (pick === null || !offers.some((o) => o.physical === pick)) return Promise.resolve([]);
    const chosen = matching.filter((p) => p.spec.physical === pick);
    this.bus.grant(pick);
    return Promise.resolve(chosen.map((p) => this.deviceFor(p)));
  }
}
