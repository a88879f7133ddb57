#pragma once
// What the Linux kernel says about a hidraw node's HID device, and what the
// user must do when a node may not be opened.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hid/access.h"

namespace zkv::hid {

// From the kernel's HID uevent: HID_ID "BBBB:VVVVVVVV:PPPPPPPP" gives the bus,
// vendor and product; nothing when the text is not of that form.
struct HidId {
    std::uint16_t bus = 0;
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
};
std::optional<HidId> parse_hid_id(std::string_view text);
// HID_PHYS names one interface ("usb-0000:00:14.0-2/input1"); the physical
// device is the part before "/input<N>".
std::string physical_device_path(std::string_view hid_phys);

// The udev rule that lets normal users open the mouse, and how to install it.
inline constexpr std::string_view kUdevRuleFile = "70-zk-vorsel.rules";
inline constexpr std::string_view kUdevInstallCommand =
    "sudo install -m 0644 packaging/udev/70-zk-vorsel.rules /etc/udev/rules.d/ && "
    "sudo udevadm control --reload-rules && sudo udevadm trigger --action=add --subsystem-match=hidraw";
// The message for a node that exists but may not be opened by this user.
std::string permission_denied_text(const Node& node);

}  // namespace zkv::hid
