#pragma once
// The host's own bridge command, `update_tray_language`: relabels the tray's
// Quit item in the page's language.

#include <string_view>

#include "shell/shell.h"

namespace zkv {

inline constexpr std::string_view kUpdateTrayLanguage = "update_tray_language";

// The application's command dispatcher: takes "update_tray_language" (byte
// for byte) and runs it as a task on the async runtime; answers whether it
// took the call.
bool dispatch_command(shell::Invoke& call);

// The task: puts a new one-item menu on the tray whose Quit item reads
// quit_label(lang); answers null, or rejects with null when changing the
// tray failed (the old menu stays). A missing or non-text `lang` is the
// bridge's argument error.
void update_tray_language(shell::Invoke& call);

// The Quit item's text for a language code: exact byte match, else "退出".
std::string_view quit_label(std::string_view lang);

}  // namespace zkv
