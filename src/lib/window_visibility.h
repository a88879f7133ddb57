#pragma once
// The main window is never closed while the program runs: a close request
// hides it (the tray brings it back). A second start of the program hands
// over to the running instance, which shows and focuses "main".

#include <string>
#include <vector>

#include "shell/shell.h"

namespace zkv {

inline constexpr const char* kMainWindowLabel = "main";

// The close-request listener of "main": refuses the close, then hides the
// window. When the desktop has no notification area, hiding would leave the
// user no way back, so the window is minimised instead. Other events are
// ignored.
void hide_on_close_request(shell::Application& app, shell::Window& window, const shell::WindowEvent& event);

// Attaches hide_on_close_request to "main", when that window exists.
void attach_close_listener(shell::Application& app);

// The single-instance callback: shows "main", then gives it the focus (a
// minimised window stays minimised). Arguments and directory are not used.
void on_second_instance(shell::Application& app, std::vector<std::string> arguments, std::string working_directory);

}  // namespace zkv
