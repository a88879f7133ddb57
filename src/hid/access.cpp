/*
 * Turns a page's JSON filter list into typed filters and tests devices against them. Parsing stops
 * at the first bad member or filter, so a caller gets the whole list or an error. Matching has two
 * levels: a list matches when one of its filters does, and a filter matches when the fields it
 * sets agree with the device. No state is kept between calls.
 */
#include "hid/access.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

namespace zkv::hid {

namespace {

using nlohmann::json;

constexpr const char* kRefused = "Failed to execute 'requestDevice' on 'HID': ";

// The member, nothing when it is absent, or an error when it is no 16-bit number.
Result<std::optional<std::uint16_t>> u16_member(const json& filter, const char* key) {
    const auto it = filter.find(key);
    if (it == filter.end() || it->is_null()) return std::optional<std::uint16_t>();
    // An unsigned value too large for the signed type turns negative in the conversion, so the
    // range check refuses it too.
    if (it->is_number_unsigned() || it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        if (v >= 0 && v <= 0xFFFF) return std::optional<std::uint16_t>(v);
    } else if (it->is_number_float()) {
        const double d = it->get<double>();
        // A whole number written as a float is accepted: 5.0 gives 5, while 5.5 truncates to 5,
        // differs and is refused. The range test must come first, because converting a double the
        // integer cannot hold is undefined.
        if (d >= 0 && d <= 0xFFFF && d == double(std::int64_t(d))) return std::optional<std::uint16_t>(d);
    }
    return failure(kRefused + std::string(key) + " must be an integer from 0 to 65535.");
}

}  // namespace

bool is_grantable(std::uint16_t vendor_id, std::uint16_t product_id) {
    return usb_identity(vendor_id, product_id).has_value();
}

Result<std::vector<DeviceFilter>> parse_filters(const json& filters) {
    if (!filters.is_array()) return failure(kRefused + std::string("The provided value cannot be converted to a sequence."));
    std::vector<DeviceFilter> out;
    for (const auto& f : filters) {
        if (!f.is_object()) return failure(kRefused + std::string("A filter must be an object."));
        DeviceFilter d;
        for (const auto& [key, field] : {std::pair{"vendorId", &DeviceFilter::vendor_id},
                                         std::pair{"productId", &DeviceFilter::product_id},
                                         std::pair{"usagePage", &DeviceFilter::usage_page},
                                         std::pair{"usage", &DeviceFilter::usage}}) {
            auto value = u16_member(f, key);
            if (!value) return value.error();
            d.*field = *value;
        }
        // These checks look at presence, not value: a vendorId of 0 counts as set.
        if (!d.vendor_id && !d.product_id && !d.usage_page && !d.usage)
            return failure(kRefused + std::string("A filter must provide a property to filter by."));
        if (d.product_id && !d.vendor_id)
            return failure(kRefused + std::string("A filter containing a productId must also contain a vendorId."));
        if (d.usage && !d.usage_page)
            return failure(kRefused + std::string("A filter containing a usage must also contain a usagePage."));
        out.push_back(d);
    }
    return out;
}

bool filter_matches(const DeviceFilter& f, std::uint16_t vendor_id, std::uint16_t product_id,
                    std::span<const Collection> collections) {
    if (f.vendor_id && *f.vendor_id != vendor_id) return false;
    if (f.product_id && *f.product_id != product_id) return false;
    if (!f.usage_page) return true;
    // Page and usage must agree within the same collection. A filter for page 0xFF00, usage 1 does
    // not match a device whose collections are 0xFF00/2 and 0x01/1.
    return std::any_of(collections.begin(), collections.end(), [&](const Collection& c) {
        return c.usage_page == *f.usage_page && (!f.usage || c.usage == *f.usage);
    });
}

bool any_filter_matches(std::span<const DeviceFilter> filters, std::uint16_t vendor_id, std::uint16_t product_id,
                        std::span<const Collection> collections) {
    // any_of over an empty range is false, so the empty list needs its own answer.
    if (filters.empty()) return true;
    return std::any_of(filters.begin(), filters.end(),
                       [&](const DeviceFilter& f) { return filter_matches(f, vendor_id, product_id, collections); });
}

}  // namespace zkv::hid
