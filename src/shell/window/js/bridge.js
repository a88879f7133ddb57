// The command bridge of packaged pages. The host runs this at document
// creation, before any page script, inside one function together with
// qwebchannel.js; `hostLabels`, `hostDragRegionAttribute` and
// `hostWindowResizedEvent` are defined by the host just before it.
//
// window.hostBridgeInternals  invoke(cmd, args) -> Promise, callbacks, metadata
// window.hostApi              the API the frontend uses (core, event, window,
//                             dialog, fs, opener, shell)

const documentKey = Math.random().toString(36).slice(2) + Date.now().toString(36);

let bridge = null;        // the host's channel object, once the channel is up
const waiting = [];       // calls made before that
const pending = new Map(); // call id -> {resolve, reject}
let nextCall = 1;

const callbacks = new Map();
let nextCallback = 1;

function post(id, cmd, args) {
  bridge.invoke(documentKey, id, cmd, JSON.stringify(args));
}

function invoke(cmd, args, _options) {
  return new Promise((resolve, reject) => {
    const id = nextCall++;
    pending.set(id, { resolve, reject });
    const a = args === undefined || args === null ? {} : args;
    if (bridge) post(id, cmd, a);
    else waiting.push([id, cmd, a]);
  });
}

function transformCallback(callback, once) {
  const id = nextCallback++;
  callbacks.set(id, (event) => {
    if (once) callbacks.delete(id);
    if (typeof callback === "function") callback(event);
  });
  return id;
}

function unregisterCallback(id) {
  callbacks.delete(id);
}

// Other page scripts reach their own channel objects through this.
let channelObjects = null;
const channelWaiters = [];
function onHostChannel(callback) {
  if (channelObjects) callback(channelObjects);
  else channelWaiters.push(callback);
}

new QWebChannel(qt.webChannelTransport, (channel) => {
  bridge = channel.objects.hostBridge;
  channelObjects = channel.objects;
  for (const callback of channelWaiters.splice(0)) callback(channelObjects);
  bridge.settled.connect((doc, id, ok, json) => {
    if (doc !== documentKey) return;
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    let value = null;
    try {
      value = JSON.parse(json);
    } catch (_e) {
      value = json;
    }
    if (ok) call.resolve(value);
    else call.reject(value);
  });
  bridge.eventFired.connect((doc, handler, json) => {
    if (doc !== documentKey) return;
    const callback = callbacks.get(handler);
    if (callback) callback(JSON.parse(json));
  });
  for (const [id, cmd, args] of waiting.splice(0)) post(id, cmd, args);
});

const internals = {
  invoke,
  transformCallback,
  unregisterCallback,
  metadata: {
    currentWindow: { label: hostLabels.window },
    currentWebview: { windowLabel: hostLabels.window, label: hostLabels.webview },
  },
  // Asks the host to move the window with the pointer (a drag that began on
  // the window's draggable region).
  startWindowMove() {
    if (bridge) bridge.startWindowMove(documentKey);
  },
};

// ------------------------------------------------------------- events --

function eventTarget(target) {
  if (target === undefined || target === null) return { kind: "Any" };
  if (typeof target === "string") return { kind: "Window", label: target };
  return target;
}

async function unlisten(event, eventId) {
  await invoke("plugin:event|unlisten", { event, eventId });
}

async function listen(event, handler, options) {
  const handlerId = transformCallback(handler);
  let eventId;
  try {
    eventId = await invoke("plugin:event|listen", {
      event,
      target: eventTarget(options && options.target),
      handler: handlerId,
    });
  } catch (e) {
    unregisterCallback(handlerId);
    throw e;
  }
  return () => {
    unregisterCallback(handlerId);
    return unlisten(event, eventId);
  };
}

async function once(event, handler, options) {
  let stop = null;
  stop = await listen(
    event,
    (e) => {
      if (stop) stop();
      handler(e);
    },
    options
  );
  return stop;
}

// ------------------------------------------------------------- window --

function windowApi(label) {
  const call = (op) => invoke("plugin:window|" + op, { label });
  return {
    label,
    minimize: () => call("minimize"),
    maximize: () => call("maximize"),
    unmaximize: () => call("unmaximize"),
    toggleMaximize: () => call("internal_toggle_maximize"),
    close: () => call("close"),
    show: () => call("show"),
    hide: () => call("hide"),
    setFocus: () => call("set_focus"),
    isMaximized: () => call("is_maximized"),
    listen: (event, handler) => listen(event, handler, { target: { kind: "Window", label } }),
    once: (event, handler) => once(event, handler, { target: { kind: "Window", label } }),
    // handler({event, id, payload: {width, height}}), sizes in physical pixels
    onResized: (handler) => listen(hostWindowResizedEvent, handler, { target: { kind: "Window", label } }),
  };
}

// ------------------------------------------------------------ services --

const hostApi = {
  core: { invoke, transformCallback },
  event: { listen, once, windowResizedEvent: hostWindowResizedEvent },
  window: {
    getCurrentWindow: () => windowApi(hostLabels.window),
    hostDragRegionAttribute,
  },
  dialog: {
    // resolves with the chosen path, or null when the user cancels
    save: (options) => invoke("plugin:dialog|save", { options: options || {} }),
    // resolves with a path (an array of them with `multiple`), or null
    open: (options) => invoke("plugin:dialog|open", { options: options || {} }),
  },
  fs: {
    writeTextFile: (path, data) => invoke("plugin:fs|write_text_file", { path: String(path), data: String(data) }),
    readFile: (path) => invoke("plugin:fs|read_file", { path: String(path) }).then((bytes) => new Uint8Array(bytes)),
  },
  opener: {
    openUrl: (url) => invoke("plugin:opener|open_url", { url: String(url) }),
  },
  shell: {
    open: (path) => invoke("plugin:shell|open", { path: String(path) }),
  },
};

Object.defineProperty(window, "hostBridgeInternals", { value: Object.freeze(internals), enumerable: false });
Object.defineProperty(window, "hostApi", { value: Object.freeze(hostApi), enumerable: false });
