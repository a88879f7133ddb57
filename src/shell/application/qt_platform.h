#pragma once
// The Qt platform of this build: the shell interface on Qt, with the HID
// access its web views get (hid/parts.h).

#include <memory>

#include "hid/parts.h"
#include "shell/shell.h"

namespace zkv::shell {

std::unique_ptr<Platform> make_qt_platform(hid::HidParts hid);

}  // namespace zkv::shell
