#include "shell/services/save_location.h"

#include <filesystem>

namespace zkv::shell {

std::string suggested_save_path(std::string_view suggested, const std::vector<std::string>& folders) {
    const std::filesystem::path path{std::string(suggested)};
    if (path.is_absolute()) return path.string();
    std::string name = path.filename().string();
    if (name == "." || name == "..") name.clear();
    for (const auto& folder : folders)
        if (!folder.empty()) return name.empty() ? folder : (std::filesystem::path(folder) / name).string();
    return name;
}

}  // namespace zkv::shell
