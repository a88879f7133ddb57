// The host's start function on the real desktop (kept apart from startup.cpp
// so that tests of start-up do not pull in the Qt platform).

#include <cstdio>
#include <cstdlib>

#include "lib/startup.h"

namespace zkv {

void run() {
    const int code = run_on(shell::qt_platform(), build_app_context);
    std::fflush(nullptr);
    std::exit(code);
}

}  // namespace zkv
