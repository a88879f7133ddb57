#pragma once
// The host's own bridge commands.

#include "shell/shell.h"

namespace zkv {

// The application's command dispatcher: takes the calls it knows (byte for
// byte "update_tray_language") and answers whether it took the call.
bool dispatch_command(shell::Invoke& call);

}  // namespace zkv
