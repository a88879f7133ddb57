#pragma once
// The configuration as compiled in from config/: plain text values, written
// by tools/gen-config.mjs at build time. Nothing here is checked yet;
// parse_config() in app_config.h turns it into an AppConfig or refuses it.

#include <span>
#include <string_view>

namespace zkv {

struct RawWindow {
    std::string_view label;
    bool create;
    std::string_view url;
    std::string_view title;
    int width, height;
    int min_width, min_height;
    bool center;
    bool decorations;
    bool drag_drop_enabled;
    std::string_view additional_browser_args;
};

struct RawCapability {
    std::string_view identifier;
    std::string_view description;
    std::span<const std::string_view> windows;
    bool local_only;
    std::span<const std::string_view> permissions;
};

// One bridge command of the resolved grant set.
struct RawGrant {
    std::string_view command;
    std::span<const std::string_view> windows;
    bool local_only;
};

struct RawConfig {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    std::span<const RawWindow> windows;
    std::span<const RawCapability> capabilities;
    std::span<const RawGrant> grants;   // sorted by command
    std::span<const std::string_view> opener_scope;
};

// Defined in the generated source.
const RawConfig& packaged_config_data();

}  // namespace zkv
