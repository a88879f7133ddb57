#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hid/access.h"

namespace zkv::hid {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::vector<Collection> kConfigCollections = {{0xFF01, 0x10, 0x01, {{0, 512}}, {{0, 512}}, {}}};
const std::vector<Collection> kUpdateCollections = {{0xFF06, 0x02, 0x01, {{11, 504}}, {{11, 504}}, {}}};
const std::vector<Collection> kKeyboardCollections = {{0x01, 0x06, 0x01, {{1, 64}}, {{1, 8}}, {}}, {0x0C, 0x01, 0x01, {}, {}, {}}};

// ---------------------------------------------------------------- filters --

TEST(HidFilters, ParsesTheFiltersThePagesSend) {
    const auto filters = parse_filters(json::parse(R"([
        {"usagePage": 65281, "usage": 16, "vendorId": 43172, "productId": 8789},
        {"usagePage": 65281, "usage": 16, "vendorId": 43173, "productId": 8789},
        {"usagePage": 65281}
    ])")).value();
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0], (DeviceFilter{0xA8A4, 0x2255, 0xFF01, 0x10}));
    EXPECT_EQ(filters[1], (DeviceFilter{0xA8A5, 0x2255, 0xFF01, 0x10}));
    EXPECT_EQ(filters[2], (DeviceFilter{std::nullopt, std::nullopt, 0xFF01, std::nullopt}));
    EXPECT_TRUE(parse_filters(json::array()).value().empty());
}

TEST(HidFilters, RefusesMalformedFilters) {
    const std::vector<const char*> bad = {
        R"({"usagePage": 1})",             // not a list
        R"([5])",                          // not an object
        R"([{}])",                         // filters nothing
        R"([{"productId": 8789}])",        // product without vendor
        R"([{"usage": 16}])",              // usage without page
        R"([{"vendorId": 65536}])",        // out of range
        R"([{"vendorId": -1}])",
        R"([{"vendorId": 1.5}])",
        R"([{"vendorId": "43172"}])",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_filters(json::parse(text)).ok());
    }
}

struct MatchCase {
    const char* name;
    const char* filters;
    std::uint16_t vendor_id, product_id;
    const std::vector<Collection>* collections;
    bool matches;
};

TEST(HidFilters, MatchesVendorProductAndAnyTopLevelCollection) {
    const char* kDeviceFilters =
        R"([{"usagePage":65281,"usage":16,"vendorId":43172,"productId":8789},
            {"usagePage":65281,"usage":16,"vendorId":43173,"productId":8789}])";
    const std::vector<MatchCase> cases = {
        {"cable, configuration collection", kDeviceFilters, 0xA8A4, 0x2255, &kConfigCollections, true},
        {"receiver", kDeviceFilters, 0xA8A5, 0x2255, &kConfigCollections, true},
        {"second receiver id is not in the filters", kDeviceFilters, 0xA8A5, 0x2266, &kConfigCollections, false},
        {"bluetooth is not in the filters", kDeviceFilters, 0xA8A4, 0x2265, &kConfigCollections, false},
        {"cable, update collection only", kDeviceFilters, 0xA8A4, 0x2255, &kUpdateCollections, false},
        {"usage page and usage alone", R"([{"usagePage":65281,"usage":16}])", 0xA8A5, 0x2266, &kConfigCollections, true},
        {"usage page alone", R"([{"usagePage":65286}])", 0xA8A4, 0x2255, &kUpdateCollections, true},
        {"usage differs", R"([{"usagePage":65281,"usage":17}])", 0xA8A4, 0x2255, &kConfigCollections, false},
        {"any collection counts", R"([{"usagePage":12}])", 0x258A, 0x002A, &kKeyboardCollections, true},
        {"vendor alone", R"([{"vendorId":9610}])", 0x258A, 0x002A, &kKeyboardCollections, true},
        {"vendor differs", R"([{"vendorId":9611}])", 0x258A, 0x002A, &kKeyboardCollections, false},
        {"no filters: everything", R"([])", 0x258A, 0x002A, &kKeyboardCollections, true},
        {"usage page on a device without collections", R"([{"usagePage":65281}])", 0xA8A4, 0x2255, nullptr, false},
    };
    const std::vector<Collection> none;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto filters = parse_filters(json::parse(c.filters)).value();
        EXPECT_EQ(any_filter_matches(filters, c.vendor_id, c.product_id, c.collections ? *c.collections : none),
                  c.matches);
    }
}

TEST(HidFilters, OnlyTheMousePairsCanBeGranted) {
    for (const auto& p : usb_identities()) EXPECT_TRUE(is_grantable(p.vendor_id, p.product_id));
    EXPECT_FALSE(is_grantable(0xA8A4, 0x2266));
    EXPECT_FALSE(is_grantable(0xA8A5, 0x2265));
    EXPECT_FALSE(is_grantable(0xA8A6, 0x2255));
    EXPECT_FALSE(is_grantable(0x1050, 0x0407));   // a security key
    EXPECT_FALSE(is_grantable(0, 0));
}

// The compiled-in table is the list in config/ as the build read it: the
// same pairs, connections and filter flags, in the list's order.
TEST(UsbIdsTest, TheHostsTableIsTheList) {
    std::ifstream in(std::string(ZKV_SOURCE_DIR) + "/config/usb-ids.json");
    ASSERT_TRUE(in) << "config/usb-ids.json";
    const json list = json::parse(in);
    const auto hex = [](std::uint16_t v) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "0x%04X", v);
        return std::string(buf);
    };
    const auto connection = [](Connection c) {
        switch (c) {
        case Connection::Cable: return "cable";
        case Connection::Receiver: return "receiver";
        case Connection::Bluetooth: return "bluetooth";
        }
        return "?";
    };
    json table = json::array();
    for (const auto& d : usb_identities())
        table.push_back({{"vendorId", hex(d.vendor_id)},
                         {"productId", hex(d.product_id)},
                         {"connection", connection(d.connection)},
                         {"deviceFilter", d.device_filter}});
    EXPECT_EQ(table, list["identities"]);

    for (const auto& d : usb_identities()) {
        const auto found = usb_identity(d.vendor_id, d.product_id);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->connection, d.connection);
    }
    // The receiver's vendor with a product the list does not hold is not the mouse.
    EXPECT_FALSE(usb_identity(0xA8A5, 0x2265).has_value());
}

}  // namespace
}  // namespace zkv::hid
