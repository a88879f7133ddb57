/*
 * Keeps the list of devices the user has granted, in memory and in a JSON file. load() replaces
 * the list with the file's valid entries, is_granted() searches it, and grant() adds to it and
 * writes the whole list out through save(). Without a file path, loading and saving succeed and
 * grants last only as long as the store.
 */
#include "hid/permissions.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "shell/data_folder.h"
#include "shell/files.h"

namespace zkv::hid {

namespace {

using nlohmann::json;

// Grants as written in the file: the serial number when the device has one,
// else its physical path.
json to_json(const DeviceIdentity& d) {
    json j = {{"vendorId", d.vendor_id}, {"productId", d.product_id}};
    if (!d.serial_number.empty()) j["serialNumber"] = d.serial_number;
    else j["physicalPath"] = d.physical_path;
    return j;
}

// Drops the physical path when there is a serial number, just as to_json() does, so a grant in
// memory equals the one read back later.
DeviceIdentity stored_form(const DeviceIdentity& d) {
    DeviceIdentity s{d.vendor_id, d.product_id, d.serial_number, {}};
    if (d.serial_number.empty()) s.physical_path = d.physical_path;
    return s;
}

}  // namespace

std::optional<std::filesystem::path> default_permissions_file(const std::string& app_identifier) {
    auto folder = shell::data_folder(app_identifier);
    if (!folder) return std::nullopt;
    return *folder / "hid-permissions.json";
}

PermissionStore::PermissionStore(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

Result<> PermissionStore::load() {
    grants_.clear();
    if (!file_) return success();
    std::ifstream in(*file_, std::ios::binary);
    if (!in) {
        std::error_code ec;
        // A file that does not exist yet is an empty list; one that exists but cannot be opened,
        // or cannot be checked, is an error.
        if (!std::filesystem::exists(*file_, ec) && !ec) return success();
        return failure("cannot read " + file_->string());
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, bad JSON gives a discarded value, which is no object and so fails the
    // next test.
    const json doc = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object() || !doc.contains("devices") || !doc["devices"].is_array())
        return failure(file_->string() + " is not a device permission list");
    for (const auto& e : doc["devices"]) {
        if (!e.is_object()) continue;
        const auto vid = e.find("vendorId");
        const auto pid = e.find("productId");
        // An unusable entry is skipped without losing the others. Negative and fractional ids are
        // not unsigned numbers and end here.
        if (vid == e.end() || pid == e.end() || !vid->is_number_unsigned() || !pid->is_number_unsigned()) continue;
        const auto v = vid->get<std::uint64_t>();
        const auto p = pid->get<std::uint64_t>();
        // The range is checked before narrowing, or 0x1A8A4 would pass as 0xA8A4. Grantability is
        // checked again, since the file may have been edited.
        if (v > 0xFFFF || p > 0xFFFF || !is_grantable(std::uint16_t(v), std::uint16_t(p))) continue;
        DeviceIdentity d{std::uint16_t(v), std::uint16_t(p), {}, {}};
        if (auto s = e.find("serialNumber"); s != e.end() && s->is_string()) d.serial_number = s->get<std::string>();
        if (auto s = e.find("physicalPath"); s != e.end() && s->is_string() && d.serial_number.empty())
            d.physical_path = s->get<std::string>();
        if (std::find(grants_.begin(), grants_.end(), d) == grants_.end()) grants_.push_back(std::move(d));
    }
    return success();
}

bool PermissionStore::is_granted(const DeviceIdentity& device) const {
    return std::any_of(grants_.begin(), grants_.end(), [&](const DeviceIdentity& g) {
        if (g.vendor_id != device.vendor_id || g.product_id != device.product_id) return false;
        // A grant with a serial number holds at whichever port the device is plugged in. One
        // without holds only at its physical path, and only for a device that reports no serial
        // number either.
        if (!g.serial_number.empty()) return g.serial_number == device.serial_number;
        return device.serial_number.empty() && g.physical_path == device.physical_path;
    });
}

Result<PermissionStore::Granted> PermissionStore::grant(const DeviceIdentity& device) {
    if (!is_grantable(device.vendor_id, device.product_id)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04X:%04X", device.vendor_id, device.product_id);
        return failure(std::string("the device ") + buf + " is not a ZK Vorsel mouse and cannot be granted");
    }
    // Already covered, so no duplicate is added and the file is not written.
    if (is_granted(device)) return Granted{};
    grants_.push_back(stored_form(device));
    // The grant counts from now on even if saving fails; the outcome of the save travels inside
    // Granted.
    return Granted{save()};
}

Result<> PermissionStore::save() const {
    if (!file_) return success();
    json list = json::array();
    for (const auto& g : grants_) list.push_back(to_json(g));
    std::string text;
    try {
        text = json{{"version", 1}, {"devices", list}}.dump(2) + "\n";
    } catch (const json::type_error& e) {
        // A device's serial number or path that is no UTF-8.
        return failure(std::string("the grants cannot be written as JSON: ") + e.what());
    }

    const auto dir = file_->parent_path();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return failure("cannot create " + dir.string() + ": " + ec.message());
    // Replaced atomically, so an interrupted save does not leave half a list; mode 0600 lets only
    // the owner read or write it.
    return shell::write_file_atomically(*file_, text, 0600);
}

}  // namespace zkv::hid
