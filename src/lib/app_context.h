#pragma once
// Everything the running application is built from, assembled once at
// start-up: the packaged configuration and grant set, the asset table, the
// default window icon and the package information.

#include <cstdint>
#include <string>
#include <vector>

#include "app_config.h"
#include "packaged_files.h"

namespace zkv {

struct AppContext {
    AppConfig config;
    const AssetTable* assets = nullptr;
    std::vector<std::uint8_t> window_icon_rgba;   // 32 x 32 RGBA, 4096 bytes
    std::string package_name;                     // the product name
    std::string package_version;                  // "1.5.3"
};

inline constexpr int kWindowIconSize = 32;

// Builds the context from the compiled-in data; throws std::runtime_error
// when any of it does not parse.
AppContext build_app_context();

}  // namespace zkv
