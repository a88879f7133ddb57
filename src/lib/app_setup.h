#pragma once
// The setup hook: runs once, on the main thread, after the window "main" and
// its web view exist.

#include "shell/shell.h"

namespace zkv {

shell::Result<> app_setup(shell::Application& app);

}  // namespace zkv
