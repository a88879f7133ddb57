// Window dragging for packaged pages.
//
// 1. The drag-region attribute: a left press that reaches the page directly on
//    an element carrying `hostDragRegionAttribute` (any value but "false")
//    sends "plugin:window|start_dragging" on a single press and
//    "plugin:window|internal_toggle_maximize" on a double press; the press's
//    default action is prevented and no later listener sees it.
// 2. Draggable regions in style (`app-region: drag`): the web engine has no
//    support for them, so a left press inside such a region that turns into a
//    drag asks the host to move the window with the pointer.
(function () {
  const internals = window.hostBridgeInternals;

  document.addEventListener("mousedown", (e) => {
    const el = e.target;
    if (e.button !== 0 || !el || typeof el.getAttribute !== "function") return;
    const value = el.getAttribute(hostDragRegionAttribute);
    if (value === null || value === "false") return;
    e.preventDefault();
    e.stopImmediatePropagation();
    const cmd = e.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging";
    internals.invoke(cmd).catch(() => {});
  });

  function regionOf(el) {
    for (let n = el; n && n.nodeType === 1; n = n.parentElement) {
      const style = getComputedStyle(n);
      const region = style.getPropertyValue("app-region") || style.getPropertyValue("-webkit-app-region") ||
        style.webkitAppRegion || "";
      if (region === "drag") return true;
      if (region === "no-drag") return false;
    }
    return false;
  }

  const threshold = 3;   // pixels the pointer moves before a press becomes a drag
  let press = null;
  window.addEventListener("mousedown", (e) => {
    press = e.button === 0 && e.detail <= 1 && regionOf(e.target) ? { x: e.screenX, y: e.screenY } : null;
  }, true);
  window.addEventListener("mousemove", (e) => {
    if (!press) return;
    if ((e.buttons & 1) === 0) {
      press = null;
      return;
    }
    if (Math.abs(e.screenX - press.x) < threshold && Math.abs(e.screenY - press.y) < threshold) return;
    press = null;
    internals.startWindowMove();
  }, true);
  window.addEventListener("mouseup", () => { press = null; }, true);
  window.addEventListener("blur", () => { press = null; });
})();
