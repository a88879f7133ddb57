// The link opener's page script: a primary-button click (no Meta or Alt) on a
// link to an http, https, mailto or tel address that opens a new window
// (target "_blank") or is clicked with Ctrl or Shift is taken from the page
// and opened with the system's default handler.
(function () {
  const internals = window.hostBridgeInternals;
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  document.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.composedPath().find((n) => n instanceof Element && n.nodeName.toUpperCase() === "A");
    if (!link || !link.href) return;
    if (!(link.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href);
    } catch (_e) {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    e.preventDefault();
    internals.invoke("plugin:opener|open_url", { url: url.href }).catch((err) => console.error(err));
  });
})();
