#pragma once
// Small files compiled into the executable by name (the window icon, ...),
// listed with --embed in cmake/Generated.cmake.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zkv {

// The bytes compiled in under this name, or nothing when no file has it.
std::optional<std::span<const std::uint8_t>> embedded_file(std::string_view name);

}  // namespace zkv
