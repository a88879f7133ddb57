// The dialog service's page script: the page's alert and confirm go to the
// host's message dialogs. (The window's permissions do not grant them, so in
// this program they show nothing.)
(function () {
  const internals = window.hostBridgeInternals;
  window.alert = function (message) {
    internals.invoke("plugin:dialog|message", { message: String(message) }).catch(() => {});
  };
  window.confirm = function (message) {
    return internals.invoke("plugin:dialog|confirm", { message: String(message) });
  };
  // The engine's own save picker creates the chosen file, but this engine
  // cannot be made to let the page write it (it asks for a fresh user gesture
  // after the dialog, never the host), so an empty file would be left behind.
  // Pages save through this service's dialog instead.
  delete window.showSaveFilePicker;
  delete Window.prototype.showSaveFilePicker;
})();
