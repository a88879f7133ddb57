// navigator.hid for packaged pages, served by the host's HID service through
// the channel object "hidBridge" (src/hid/bridge.h), and for the reports
// themselves through the host's report pipe, a WebSocket whose address the
// bridge gives this document alone (src/hid/report_pipe.h). The host runs
// this at document creation, before any page script, inside its page script,
// where `onHostChannel(callback)` hands over the channel's objects once it is
// up.
//
// What a page gets is the browser's WebHID as far as this program uses it:
//   navigator.hid.getDevices(), .requestDevice({filters}), "connect" and
//   "disconnect" events carrying `device`;
//   HIDDevice: opened, vendorId, productId, productName, collections, open(),
//   close(), sendReport(reportId, data), "inputreport" events (listeners and
//   the one `oninputreport`) with device, reportId and data (a DataView).
// The same device object stands for the same device for the life of the
// page; a device plugged in again is a new object.

(function installWebHid() {
  if (location.protocol !== "app:" || location.host !== "localhost") return;

  const pageKey = "hid-" + Math.random().toString(36).slice(2) + Date.now().toString(36);
  const construct = Symbol("construct");

  // ------------------------------------------------------------ the channel --

  let hidBridge = null;
  const queued = [];
  const calls = new Map();
  let nextCall = 1;

  function errorFrom(value) {
    const name = value && typeof value.name === "string" ? value.name : "NotAllowedError";
    const message = value && typeof value.message === "string" ? value.message : String(value);
    if (name === "TypeError") return new TypeError(message);
    return new DOMException(message, name);
  }

  function callHost(method, ...args) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      calls.set(id, { resolve, reject });
      if (hidBridge) hidBridge[method](pageKey, id, ...args);
      else queued.push([method, id, args]);
    });
  }

  // ---------------------------------------------------------------- events --

  class HIDConnectionEvent extends Event {
    constructor(type, init) {
      super(type, init);
      this._device = init && init.device;
    }
    get device() {
      return this._device;
    }
  }

  class HIDInputReportEvent extends Event {
    constructor(type, init) {
      super(type, init);
      this._device = init && init.device;
      this._reportId = init && init.reportId;
      this._data = init && init.data;
    }
    get device() {
      return this._device;
    }
    get reportId() {
      return this._reportId;
    }
    get data() {
      return this._data;
    }
  }

  // An event handler attribute: one handler, kept at the place among the
  // listeners where it was first set, as the DOM does.
  function handlerSlot(target, type) {
    let handler = null;
    const trampoline = (event) => {
      if (handler) handler.call(target, event);
    };
    return {
      get: () => handler,
      set(value) {
        const next = typeof value === "function" ? value : null;
        if (next && !handler) target.addEventListener(type, trampoline);
        if (!next && handler) target.removeEventListener(type, trampoline);
        handler = next;
      },
    };
  }

  // ------------------------------------------------------------- the pipe --

  let pipeAddress = null;   // once attach has answered; "" when the host has no pipe
  let pipe = null;          // the WebSocket, open or opening
  const unsent = [];        // frames written before it opened
  const writes = new Map(); // call -> {resolve, reject}
  let nextWrite = 1;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  function writeFailed(reject, reason) {
    reject(new DOMException("Failed to write the report: " + reason, "NotAllowedError"));
  }

  function pipeLost(reason) {
    pipe = null;
    unsent.length = 0;
    for (const { reject } of writes.values()) writeFailed(reject, reason);
    writes.clear();
  }

  function openPipe() {
    if (pipe || !pipeAddress) return;
    const socket = new WebSocket(pipeAddress);
    socket.binaryType = "arraybuffer";
    pipe = socket;
    socket.onopen = () => {
      if (pipe === socket) for (const frame of unsent.splice(0)) socket.send(frame);
    };
    socket.onmessage = (event) => {
      if (pipe === socket && event.data instanceof ArrayBuffer) pipeMessage(new Uint8Array(event.data));
    };
    socket.onclose = () => {
      if (pipe === socket) pipeLost("the connection to the host ended");
    };
  }

  // 01, call (u32 LE), report id, id length, device id, data
  function pipeWrite(id, reportId, bytes) {
    return new Promise((resolve, reject) => {
      if (pipeAddress === "") return writeFailed(reject, "the host has no report pipe");
      const call = nextWrite;
      nextWrite = nextWrite >= 0xffffffff ? 1 : nextWrite + 1;
      const idBytes = encoder.encode(id);
      const frame = new Uint8Array(7 + idBytes.length + bytes.length);
      frame[0] = 0x01;
      new DataView(frame.buffer).setUint32(1, call, true);
      frame[5] = reportId;
      frame[6] = idBytes.length;
      frame.set(idBytes, 7);
      frame.set(bytes, 7 + idBytes.length);
      writes.set(call, { resolve, reject });
      if (pipe && pipe.readyState === WebSocket.OPEN) {
        pipe.send(frame);
      } else {
        unsent.push(frame);
        openPipe();
      }
    });
  }

  // 02, call (u32 LE), ok, reason   |   03, report id, id length, device id, data
  function pipeMessage(frame) {
    if (frame[0] === 0x02 && frame.length >= 6) {
      const call = new DataView(frame.buffer, frame.byteOffset).getUint32(1, true);
      const c = writes.get(call);
      if (!c) return;
      writes.delete(call);
      if (frame[5] === 1) c.resolve();
      else writeFailed(c.reject, decoder.decode(frame.subarray(6)));
    } else if (frame[0] === 0x03 && frame.length >= 3 && frame.length >= 3 + frame[2]) {
      const device = devices.get(decoder.decode(frame.subarray(3, 3 + frame[2])));
      if (!device || !state.get(device).opened) return;
      const data = frame.slice(3 + frame[2]);
      device.dispatchEvent(
        new HIDInputReportEvent("inputreport", { device, reportId: frame[1], data: new DataView(data.buffer) }),
      );
    }
  }

  // --------------------------------------------------------------- devices --

  const state = new WeakMap();   // HIDDevice -> {id, info, opened, busy, slot}
  const devices = new Map();     // host id -> HIDDevice

  function frozenCollections(list) {
    const reports = (r) => Object.freeze((r || []).map((x) => Object.freeze({ reportId: x.reportId })));
    return Object.freeze(
      (list || []).map((c) =>
        Object.freeze({
          usagePage: c.usagePage,
          usage: c.usage,
          type: c.type,
          children: Object.freeze([]),
          inputReports: reports(c.inputReports),
          outputReports: reports(c.outputReports),
          featureReports: reports(c.featureReports),
        }),
      ),
    );
  }

  function octet(value, what) {
    const n = Number(value);
    if (!Number.isFinite(n)) throw new TypeError(what + " is not a finite number.");
    const t = Math.trunc(n);
    if (t < 0 || t > 255) throw new TypeError("Value is outside the 'octet' value range.");
    return t;
  }

  function bytesOf(data) {
    if (data instanceof ArrayBuffer) return new Uint8Array(data.slice(0));
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength));
    throw new TypeError(
      "Failed to execute 'sendReport' on 'HIDDevice': parameter 2 is not of type '(ArrayBuffer or ArrayBufferView)'.",
    );
  }

  class HIDDevice extends EventTarget {
    constructor(token, info) {
      if (token !== construct) throw new TypeError("Illegal constructor");
      super();
      state.set(this, {
        id: info.id,
        info: Object.freeze({
          vendorId: info.vendorId,
          productId: info.productId,
          productName: info.productName,
          collections: frozenCollections(info.collections),
          // Only the tests' simulated backend marks its devices.
          simulated: info.simulated === true,
        }),
        opened: info.opened === true,
        busy: false,
        slot: handlerSlot(this, "inputreport"),
      });
    }
    get opened() {
      return state.get(this).opened;
    }
    get vendorId() {
      return state.get(this).info.vendorId;
    }
    get productId() {
      return state.get(this).info.productId;
    }
    get productName() {
      return state.get(this).info.productName;
    }
    get collections() {
      return state.get(this).info.collections;
    }
    // Not part of WebHID: true only for a device of the tests' simulated mouse.
    get simulated() {
      return state.get(this).info.simulated;
    }
    get oninputreport() {
      return state.get(this).slot.get();
    }
    set oninputreport(value) {
      state.get(this).slot.set(value);
    }

    open() {
      const s = state.get(this);
      if (s.opened) return Promise.reject(new DOMException("The device is already open.", "InvalidStateError"));
      if (s.busy) {
        return Promise.reject(
          new DOMException("An operation that changes the device state is in progress.", "InvalidStateError"),
        );
      }
      s.busy = true;
      return callHost("open", s.id).then(
        () => {
          s.busy = false;
          s.opened = true;
        },
        (e) => {
          s.busy = false;
          throw e;
        },
      );
    }

    close() {
      const s = state.get(this);
      if (s.busy) {
        return Promise.reject(
          new DOMException("An operation that changes the device state is in progress.", "InvalidStateError"),
        );
      }
      s.busy = true;
      s.opened = false;   // no input report is delivered from here on
      return callHost("close", s.id).then(
        () => {
          s.busy = false;
        },
        (e) => {
          s.busy = false;
          throw e;
        },
      );
    }

    sendReport(reportId, data) {
      const s = state.get(this);
      let id;
      let bytes;
      try {
        id = octet(reportId, "reportId");
        bytes = bytesOf(data);
      } catch (e) {
        return Promise.reject(e);
      }
      if (!s.opened) return Promise.reject(new DOMException("The device must be opened first.", "InvalidStateError"));
      return pipeWrite(s.id, id, bytes);
    }
  }

  function deviceFor(info) {
    let d = devices.get(info.id);
    if (!d) {
      d = new HIDDevice(construct, info);
      devices.set(info.id, d);
    }
    return d;
  }

  // ------------------------------------------------------------- the HID --

  const requestPrefix = "Failed to execute 'requestDevice' on 'HID': ";
  const filterKeys = { vendorId: 0xffffffff, productId: 0xffff, usagePage: 0xffff, usage: 0xffff };

  function filterProblem(f) {
    if (f.vendorId === undefined && f.productId === undefined && f.usagePage === undefined && f.usage === undefined) {
      return "A filter must provide a property to filter by.";
    }
    if (f.productId !== undefined && f.vendorId === undefined) return "A filter containing a productId must also contain a vendorId.";
    if (f.usage !== undefined && f.usagePage === undefined) return "A filter containing a usage must also contain a usagePage.";
    return null;
  }

  // A filter as the browser reads it: the known members as integers in range.
  function readFilter(f) {
    if (f === null || (typeof f !== "object" && typeof f !== "function")) f = {};
    const out = {};
    for (const key of Object.keys(filterKeys)) {
      const v = f[key];
      if (v === undefined) continue;
      const n = Number(v);
      if (!Number.isFinite(n) || Math.trunc(n) < 0 || Math.trunc(n) > filterKeys[key]) {
        throw new TypeError(requestPrefix + "Value is outside the '" + key + "' value range.");
      }
      out[key] = Math.trunc(n);
    }
    return out;
  }

  class HID extends EventTarget {
    constructor(token) {
      if (token !== construct) throw new TypeError("Illegal constructor");
      super();
    }

    getDevices() {
      return callHost("getDevices").then((list) => list.map(deviceFor));
    }

    requestDevice(options) {
      if (options === undefined || options === null || options.filters === undefined) {
        return Promise.reject(
          new TypeError(
            requestPrefix + "Failed to read the 'filters' property from 'HIDDeviceRequestOptions': Required member is undefined.",
          ),
        );
      }
      if (!Array.isArray(options.filters)) {
        return Promise.reject(new TypeError(requestPrefix + "The provided value cannot be converted to a sequence."));
      }
      let filters;
      try {
        filters = options.filters.map(readFilter);
      } catch (e) {
        return Promise.reject(e);
      }
      const activation = navigator.userActivation;
      if (!activation || !activation.isActive) {
        return Promise.reject(
          new DOMException(requestPrefix + "Must be handling a user gesture to show a permission request.", "SecurityError"),
        );
      }
      for (const f of filters) {
        const problem = filterProblem(f);
        if (problem) return Promise.reject(new TypeError(requestPrefix + problem));
      }
      return callHost("requestDevice", JSON.stringify(filters)).then((list) => list.map(deviceFor));
    }
  }

  const hid = new HID(construct);

  // --------------------------------------------------- host to page --

  onHostChannel((objects) => {
    hidBridge = objects.hidBridge;
    if (!hidBridge) {
      for (const { reject } of calls.values()) reject(new DOMException("HID access is not available.", "NotSupportedError"));
      calls.clear();
      return;
    }
    hidBridge.settled.connect((doc, id, ok, json) => {
      if (doc !== pageKey) return;
      const c = calls.get(id);
      if (!c) return;
      calls.delete(id);
      const value = JSON.parse(json);
      if (ok) c.resolve(value);
      else c.reject(errorFrom(value));
    });
    hidBridge.deviceConnected.connect((json) => {
      const device = deviceFor(JSON.parse(json));
      hid.dispatchEvent(new HIDConnectionEvent("connect", { device }));
    });
    hidBridge.deviceDisconnected.connect((json) => {
      const info = JSON.parse(json);
      const device = deviceFor(info);
      state.get(device).opened = false;
      devices.delete(info.id);
      hid.dispatchEvent(new HIDConnectionEvent("disconnect", { device }));
    });
    hidBridge.attach(pageKey, (address) => {
      pipeAddress = typeof address === "string" ? address : "";
      if (pipeAddress) openPipe();
      else pipeLost("the host has no report pipe");
    });
    for (const [method, id, args] of queued.splice(0)) hidBridge[method](pageKey, id, ...args);
  });

  for (const [name, value] of [
    ["HID", HID],
    ["HIDDevice", HIDDevice],
    ["HIDConnectionEvent", HIDConnectionEvent],
    ["HIDInputReportEvent", HIDInputReportEvent],
  ]) {
    Object.defineProperty(window, name, { value, configurable: true, writable: true, enumerable: false });
  }
  Object.defineProperty(Navigator.prototype, "hid", { get: () => hid, configurable: true, enumerable: true });
})();
