/*
 * Hands over both factories uncalled, so nothing is created here.
 */
#include "hid/parts.h"

#include "hid/backend.h"
#include "hid/chooser_dialog.h"

namespace zkv::hid {

HidParts program_hid_parts() { return {make_hidraw_backend, make_dialog_chooser}; }

}  // namespace zkv::hid
