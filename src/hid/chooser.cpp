/*
 * Builds the rows a device chooser shows. The service supplies the devices that fit the filters,
 * interfaces of one physical device are folded into one entry, and each entry gets a label of
 * name, connection and ids.
 */
#include "hid/chooser.h"

#include <algorithm>
#include <cstdio>

#include "hid/service.h"
#include "hid/usb_ids.h"

namespace zkv::hid {

namespace {

// How the mouse is connected when it shows this pair; nothing for a pair
// that is not one of the mouse's.
std::string connection_of(std::uint16_t vendor_id, std::uint16_t product_id) {
    const auto identity = usb_identity(vendor_id, product_id);
    if (!identity) return {};
    switch (identity->connection) {
    case Connection::Cable: return "USB cable";
    case Connection::Receiver: return "2.4 GHz receiver";
    case Connection::Bluetooth: return "Bluetooth";
    }
    return {};
}

}  // namespace

std::vector<ChooserEntry> chooser_entries(const HidService& service, const std::vector<DeviceFilter>& filters) {
    std::vector<ChooserEntry> out;
    for (const HidDevice* d : service.choosable_devices(filters)) {
        const DeviceIdentity identity = d->node.identity();
        // Interfaces of one mouse share an identity and become one row, named after the first
        // interface met. Two mice of the same model stay apart when their serial number or path
        // differs.
        if (std::any_of(out.begin(), out.end(), [&](const ChooserEntry& e) { return e.identity == identity; })) continue;
        char ids[16];
        // Four padded digits for each id, so 0x000A prints as 000A; with the colon and terminator
        // that takes 10 of the 16 bytes.
        std::snprintf(ids, sizeof ids, "%04X:%04X", identity.vendor_id, identity.product_id);
        std::string label = d->node.product_name.empty() ? std::string("Unknown device") : d->node.product_name;
        const std::string connection = connection_of(identity.vendor_id, identity.product_id);
        if (!connection.empty()) label += " - " + connection;
        label += " (" + std::string(ids) + ")";
        out.push_back({identity, label});
    }
    return out;
}

}  // namespace zkv::hid
