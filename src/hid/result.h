#pragma once
// Every failure on the HID road is a value: a Result, whose error is an
// Error with the text for the page or the log (OpenError where the caller
// must tell a missing permission apart, backend.h).

#include "shell/result.h"

namespace zkv::hid {

using shell::Error;
using shell::failure;
using shell::Result;
using shell::success;

}  // namespace zkv::hid
