#include "hid/usb_ids.h"

#include <algorithm>

namespace zkv::hid {

std::optional<UsbIdentity> usb_identity(std::uint16_t vendor_id, std::uint16_t product_id) {
    const auto ids = usb_identities();
    const auto it = std::find_if(ids.begin(), ids.end(), [&](const UsbIdentity& d) {
        return d.vendor_id == vendor_id && d.product_id == product_id;
    });
    if (it == ids.end()) return std::nullopt;
    return *it;
}

}  // namespace zkv::hid
