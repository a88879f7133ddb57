// The executable: the host's start function wires the application (src/lib)
// to the Qt desktop shell (src/shell) and its HID access (src/hid); nothing
// in src/lib knows the toolkit.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hid/testing.h"
#include "lib/app_context.h"
#include "lib/startup.h"
#include "shell/application/qt_platform.h"

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The HID access of this start: the kernel's hidraw nodes and the user's
// chooser, unless the whole-app tests start the program with the simulated
// mouse (ZKV_HID_SIM_SOCKET) or a chooser that answers by itself
// (ZKV_HID_CHOOSER). These two switches are read here, where the program is
// put together, and nowhere else.
zkv::hid::HidParts hid_parts() {
    return zkv::hid::hid_parts_for_tests(environment("ZKV_HID_SIM_SOCKET"), environment("ZKV_HID_CHOOSER"));
}

// The host's start function: start-up on the Qt platform with the packaged
// context. Never returns; the process ends with the application's exit code.
[[noreturn]] void run() {
    const auto platform = zkv::shell::make_qt_platform(hid_parts());
    const int code = zkv::run_on(*platform, zkv::build_app_context);
    std::fflush(nullptr);
    std::exit(code);
}

}  // namespace

int main(int argc, char** argv) { return zkv::lang_start(argc, argv, run); }
