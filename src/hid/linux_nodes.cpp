/*
 * Turns the text properties of a HID device into ids and a device path, and words the message for
 * a refused open. The functions keep no state; malformed ids give nothing, while an unfamiliar
 * path comes back unchanged.
 */
#include "hid/linux_nodes.h"

#include <algorithm>

namespace zkv::hid {

std::optional<HidId> parse_hid_id(std::string_view text) {
    // Three hexadecimal fields separated by colons, e.g. "0003:0000A8A4:00002255".
    std::uint32_t fields[3] = {0, 0, 0};
    // field is the index of the current field, digits its length so far. "0003:0000A8A4:00002255"
    // ends with field 2 and 8 digits, giving 0x0003, 0xA8A4 and 0x2255.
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
        // Eight digits fill 32 bits; a ninth would shift the first one out.
        if (++digits > 8) return std::nullopt;
        fields[field] = (fields[field] << 4) | std::uint32_t(v);
    }
    // Refuses too few fields and an empty last one, as in "3:1:".
    if (field != 2 || digits == 0) return std::nullopt;
    if (fields[0] > 0xFFFF || fields[1] > 0xFFFF || fields[2] > 0xFFFF) return std::nullopt;
    return HidId{std::uint16_t(fields[0]), std::uint16_t(fields[1]), std::uint16_t(fields[2])};
}

std::string physical_device_path(std::string_view hid_phys) {
    const auto slash = hid_phys.rfind('/');
    if (slash != std::string_view::npos) {
        const std::string_view tail = hid_phys.substr(slash + 1);
        // Needs at least one digit after "input", so "a/input1" becomes "a" but "a/input" stays
        // whole.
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

}  // namespace zkv::hid
