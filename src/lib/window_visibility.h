#pragma once
// Bringing the main window back: a second start of the program hands over
// to the running instance, which shows and focuses "main".

#include <string>
#include <vector>

#include "shell/shell.h"

namespace zkv {

inline constexpr const char* kMainWindowLabel = "main";

// The single-instance callback: shows "main", then gives it the focus (a
// minimised window stays minimised). Arguments and directory are not used.
void on_second_instance(shell::Application& app, std::vector<std::string> arguments, std::string working_directory);

}  // namespace zkv
