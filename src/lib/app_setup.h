#pragma once
// The setup hook: runs once, on the main thread, after the window "main" and
// its web view exist.

#include <functional>
#include <optional>

#include "lib/tray.h"
#include "shell/shell.h"

namespace zkv {

// The setup hook: the tray (its Quit item and menu, the icon, the handlers),
// its handle in the state store, and the close listener of "main".
shell::Result<> app_setup(shell::Application& app);

// The same with the tray icon from `load_icon` (app_setup: load_tray_icon).
shell::Result<> app_setup_with(shell::Application& app, const std::function<std::optional<TrayIconImage>()>& load_icon);

}  // namespace zkv
