#pragma once
// The vendor/product pairs the mouse shows itself with. The table is made at
// build time from config/usb-ids.json (tools/gen-usb-ids.mjs), the one list
// that the frontend's filters, the simulated mouse and the udev rule follow.

#include <cstdint>
#include <optional>
#include <span>

namespace zkv::hid {

enum class Connection { Cable, Receiver, Bluetooth };

struct UsbIdentity {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    Connection connection = Connection::Cable;
    bool device_filter = false;   // named by the chooser's default filters
};

// Every pair of the list, in its order.
std::span<const UsbIdentity> usb_identities();

// The list's entry for a pair; nothing for a device that is not the mouse.
std::optional<UsbIdentity> usb_identity(std::uint16_t vendor_id, std::uint16_t product_id);

}  // namespace zkv::hid
