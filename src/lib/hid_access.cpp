#include "lib/hid_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace zkv::hid {

namespace {

using nlohmann::json;

std::optional<std::uint16_t> u16_member(const json& filter, const char* key) {
    const auto it = filter.find(key);
    if (it == filter.end() || it->is_null()) return std::nullopt;
    if (it->is_number_unsigned() || it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        if (v >= 0 && v <= 0xFFFF) return std::uint16_t(v);
    } else if (it->is_number_float()) {
        const double d = it->get<double>();
        if (d >= 0 && d <= 0xFFFF && d == double(std::int64_t(d))) return std::uint16_t(d);
    }
    throw FilterError(std::string("Failed to execute 'requestDevice' on 'HID': ") + key +
                      " must be an integer from 0 to 65535.");
}

// Grants as written in the file: the serial number when the device has one,
// else its physical path.
json to_json(const DeviceIdentity& d) {
    json j = {{"vendorId", d.vendor_id}, {"productId", d.product_id}};
    if (!d.serial_number.empty()) j["serialNumber"] = d.serial_number;
    else j["physicalPath"] = d.physical_path;
    return j;
}

DeviceIdentity stored_form(const DeviceIdentity& d) {
    DeviceIdentity s{d.vendor_id, d.product_id, d.serial_number, {}};
    if (d.serial_number.empty()) s.physical_path = d.physical_path;
    return s;
}

void write_all(int fd, const std::string& text, const std::filesystem::path& path) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
        }
        p += n;
        left -= std::size_t(n);
    }
}

}  // namespace

std::optional<HidId> parse_hid_id(std::string_view text) {
    // Three hexadecimal fields separated by colons, e.g. "0003:0000A8A4:00002255".
    std::uint32_t fields[3] = {0, 0, 0};
    std::size_t field = 0, digits = 0;
    for (char c : text) {
        if (c == ':') {
            if (digits == 0 || ++field > 2) return std::nullopt;
            digits = 0;
            continue;
        }
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return std::nullopt;
        if (++digits > 8) return std::nullopt;
        fields[field] = (fields[field] << 4) | std::uint32_t(v);
    }
    if (field != 2 || digits == 0) return std::nullopt;
    if (fields[0] > 0xFFFF || fields[1] > 0xFFFF || fields[2] > 0xFFFF) return std::nullopt;
    return HidId{std::uint16_t(fields[0]), std::uint16_t(fields[1]), std::uint16_t(fields[2])};
}

std::string physical_device_path(std::string_view hid_phys) {
    const auto slash = hid_phys.rfind('/');
    if (slash != std::string_view::npos) {
        const std::string_view tail = hid_phys.substr(slash + 1);
        if (tail.size() > 5 && tail.substr(0, 5) == "input" &&
            std::all_of(tail.begin() + 5, tail.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::string(hid_phys.substr(0, slash));
    }
    return std::string(hid_phys);
}

std::string permission_denied_text(const Node& node) {
    std::string name = node.product_name.empty() ? std::string("the device") : node.product_name;
    return "Cannot open " + name + " (" + node.node_path +
           "): permission denied. This user may not use the mouse until the udev rule " + std::string(kUdevRuleFile) +
           " is installed: " + std::string(kUdevInstallCommand) + " - then unplug the mouse and plug it in again.";
}

bool is_grantable(std::uint16_t vendor_id, std::uint16_t product_id) {
    return std::find(kMousePairs.begin(), kMousePairs.end(), VendorProduct{vendor_id, product_id}) != kMousePairs.end();
}

std::vector<DeviceFilter> parse_filters(const json& filters) {
    if (!filters.is_array())
        throw FilterError("Failed to execute 'requestDevice' on 'HID': The provided value cannot be converted to a sequence.");
    std::vector<DeviceFilter> out;
    for (const auto& f : filters) {
        if (!f.is_object())
            throw FilterError("Failed to execute 'requestDevice' on 'HID': A filter must be an object.");
        DeviceFilter d;
        d.vendor_id = u16_member(f, "vendorId");
        d.product_id = u16_member(f, "productId");
        d.usage_page = u16_member(f, "usagePage");
        d.usage = u16_member(f, "usage");
        if (!d.vendor_id && !d.product_id && !d.usage_page && !d.usage)
            throw FilterError("Failed to execute 'requestDevice' on 'HID': A filter must provide a property to filter by.");
        if (d.product_id && !d.vendor_id)
            throw FilterError("Failed to execute 'requestDevice' on 'HID': A filter containing a productId must also contain a vendorId.");
        if (d.usage && !d.usage_page)
            throw FilterError("Failed to execute 'requestDevice' on 'HID': A filter containing a usage must also contain a usagePage.");
        out.push_back(d);
    }
    return out;
}

bool filter_matches(const DeviceFilter& f, std::uint16_t vendor_id, std::uint16_t product_id,
                    std::span<const Collection> collections) {
    if (f.vendor_id && *f.vendor_id != vendor_id) return false;
    if (f.product_id && *f.product_id != product_id) return false;
    if (!f.usage_page) return true;
    return std::any_of(collections.begin(), collections.end(), [&](const Collection& c) {
        return c.usage_page == *f.usage_page && (!f.usage || c.usage == *f.usage);
    });
}

bool any_filter_matches(std::span<const DeviceFilter> filters, std::uint16_t vendor_id, std::uint16_t product_id,
                        std::span<const Collection> collections) {
    if (filters.empty()) return true;
    return std::any_of(filters.begin(), filters.end(),
                       [&](const DeviceFilter& f) { return filter_matches(f, vendor_id, product_id, collections); });
}

std::optional<std::filesystem::path> default_permissions_file(const std::string& app_identifier) {
    std::filesystem::path home;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        home = xdg;
    } else if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        home = std::filesystem::path(h) / ".local" / "share";
    } else {
        return std::nullopt;
    }
    return home / app_identifier / "hid-permissions.json";
}

PermissionStore::PermissionStore(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

std::optional<std::string> PermissionStore::load() {
    grants_.clear();
    if (!file_) return std::nullopt;
    std::ifstream in(*file_, std::ios::binary);
    if (!in) {
        if (!std::filesystem::exists(*file_)) return std::nullopt;
        return "cannot read " + file_->string();
    }
    std::stringstream text;
    text << in.rdbuf();
    const json doc = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object() || !doc.contains("devices") || !doc["devices"].is_array())
        return file_->string() + " is not a device permission list";
    for (const auto& e : doc["devices"]) {
        if (!e.is_object()) continue;
        const auto vid = e.find("vendorId");
        const auto pid = e.find("productId");
        if (vid == e.end() || pid == e.end() || !vid->is_number_unsigned() || !pid->is_number_unsigned()) continue;
        const auto v = vid->get<std::uint64_t>();
        const auto p = pid->get<std::uint64_t>();
        if (v > 0xFFFF || p > 0xFFFF || !is_grantable(std::uint16_t(v), std::uint16_t(p))) continue;
        DeviceIdentity d{std::uint16_t(v), std::uint16_t(p), {}, {}};
        if (auto s = e.find("serialNumber"); s != e.end() && s->is_string()) d.serial_number = s->get<std::string>();
        if (auto s = e.find("physicalPath"); s != e.end() && s->is_string() && d.serial_number.empty())
            d.physical_path = s->get<std::string>();
        if (std::find(grants_.begin(), grants_.end(), d) == grants_.end()) grants_.push_back(std::move(d));
    }
    return std::nullopt;
}

bool PermissionStore::is_granted(const DeviceIdentity& device) const {
    return std::any_of(grants_.begin(), grants_.end(), [&](const DeviceIdentity& g) {
        if (g.vendor_id != device.vendor_id || g.product_id != device.product_id) return false;
        if (!g.serial_number.empty()) return g.serial_number == device.serial_number;
        return device.serial_number.empty() && g.physical_path == device.physical_path;
    });
}

void PermissionStore::grant(const DeviceIdentity& device) {
    if (!is_grantable(device.vendor_id, device.product_id)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04X:%04X", device.vendor_id, device.product_id);
        throw std::invalid_argument(std::string("the device ") + buf + " is not a ZK Vorsel mouse and cannot be granted");
    }
    if (is_granted(device)) return;
    grants_.push_back(stored_form(device));
    save();
}

void PermissionStore::save() const {
    if (!file_) return;
    json list = json::array();
    for (const auto& g : grants_) list.push_back(to_json(g));
    const std::string text = json{{"version", 1}, {"devices", list}}.dump(2) + "\n";

    const auto dir = file_->parent_path();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());

    const auto tmp = dir / (file_->filename().string() + ".tmp-" + std::to_string(::getpid()));
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + tmp.string() + ": " + std::strerror(errno));
    try {
        write_all(fd, text, tmp);
        if (::fsync(fd) != 0) throw std::runtime_error("cannot write " + tmp.string() + ": " + std::strerror(errno));
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    ::close(fd);
    if (::rename(tmp.c_str(), file_->c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot replace " + file_->string() + ": " + std::strerror(err));
    }
    // The rename itself must reach the disk too.
    if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace zkv::hid
