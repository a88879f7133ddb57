#pragma once
// Which HID devices a page may reach: the devices that can be granted at all
// (the mouse's own vendor/product pairs) and the chooser's filters. Where
// grants are kept is permissions.h; how nodes are found, the backends'.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "hid/descriptor.h"
#include "hid/result.h"
#include "hid/usb_ids.h"

namespace zkv::hid {

// Only the mouse's own vendor/product pairs (hid/usb_ids.h: over its cable,
// through its receiver, over Bluetooth) can be granted; no other device can
// ever reach a page.
bool is_grantable(std::uint16_t vendor_id, std::uint16_t product_id);

// What tells one physical device from another of the same model: its serial
// number where it reports one, else where it is plugged in. Every HID
// interface of one physical device has the same identity.
struct DeviceIdentity {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::string serial_number;   // empty when the device reports none
    std::string physical_path;   // bus location of the physical device
    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

// One HID node as a backend finds it: a hidraw node, or a simulated one.
struct Node {
    std::string key;         // the backend's name for it while it is plugged in
    std::string node_path;   // "/dev/hidraw3", for messages
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::string product_name;
    std::string serial_number;
    std::string physical_path;
    std::vector<std::uint8_t> report_descriptor;
    // Set only by the simulated backend of the tests. The page sees it as the
    // device's `simulated` mark, the one thing that lets the firmware update
    // write the program's placeholder image.
    bool simulated = false;

    DeviceIdentity identity() const { return {vendor_id, product_id, serial_number, physical_path}; }
};

// One chooser filter: every field that is set must match; usage page and
// usage match any one top-level collection.
struct DeviceFilter {
    std::optional<std::uint16_t> vendor_id;
    std::optional<std::uint16_t> product_id;
    std::optional<std::uint16_t> usage_page;
    std::optional<std::uint16_t> usage;
    friend bool operator==(const DeviceFilter&, const DeviceFilter&) = default;
};

// Reads the page's filter list (an array of objects with the optional
// numeric members vendorId, productId, usagePage, usage). An error with the
// page-facing text when the list is not an array, a filter is not an object
// or sets nothing, a number is not an integer in 0..65535, a productId comes
// without vendorId or a usage without usagePage.
Result<std::vector<DeviceFilter>> parse_filters(const nlohmann::json& filters);

bool filter_matches(const DeviceFilter& filter, std::uint16_t vendor_id, std::uint16_t product_id,
                    std::span<const Collection> collections);
// An empty filter list matches every device.
bool any_filter_matches(std::span<const DeviceFilter> filters, std::uint16_t vendor_id, std::uint16_t product_id,
                        std::span<const Collection> collections);

}  // namespace zkv::hid
