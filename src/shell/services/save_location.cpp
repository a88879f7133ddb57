/*
 * Works out the path a save dialog starts with from text the page suggests. suggested_save_path
 * replaces control characters in the whole suggestion, has fit_file_name shorten the last part,
 * then joins that name to the suggestion's own folder or to a fallback folder. The disk is not
 * touched: paths are handled as text alone.
 */
#include "shell/services/save_location.h"

#include <filesystem>

namespace zkv::shell {

namespace {

// Control characters of UTF-8 text, C0 (one byte) and C1 (0xC2 0x80..0x9F),
// each replaced by "_".
std::string without_control_characters(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A C1 character takes two bytes and both are consumed here, so 0xC2 0x85 becomes a single
        // "_".
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) {
            clean += '_';
            if (c1) ++i;
        } else {
            clean += text[i];
        }
    }
    return clean;
}

// An extension kept when a name is cut: the last dot's part, not a leading
// dot's, and short.
constexpr std::size_t kMaxKeptExtensionBytes = 16;

}  // namespace

std::string fit_file_name(std::string_view name) {
    std::string clean = without_control_characters(name);
    if (clean.size() <= kMaxFileNameBytes) return clean;
    const auto dot = clean.rfind('.');
    const std::string extension = dot != std::string::npos && dot > 0 && clean.size() - dot <= kMaxKeptExtensionBytes
                                      ? clean.substr(dot)
                                      : std::string();
    // With ".txt" kept, cut starts at 251. While the byte there continues a character, it moves
    // back, so that character is dropped whole.
    std::size_t cut = kMaxFileNameBytes - extension.size();
    while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
    return clean.substr(0, cut) + extension;
}

std::string suggested_save_path(std::string_view suggested, const std::vector<std::string>& folders) {
    const std::filesystem::path path{without_control_characters(suggested)};
    std::string name = fit_file_name(path.filename().string());
    // Either one names a folder, not a file; a relative suggestion then yields the fallback folder
    // alone.
    if (name == "." || name == "..") name.clear();
    if (path.is_absolute()) return name.empty() ? path.string() : (path.parent_path() / name).string();
    for (const auto& folder : folders)
        if (!folder.empty()) return name.empty() ? folder : (std::filesystem::path(folder) / name).string();
    return name;
}

}  // namespace zkv::shell
