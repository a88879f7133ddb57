/*
 * Decides by plain prefix comparison whether a download belongs to a packaged page, and cuts a
 * suggested name down to its last path part.
 */
#include "shell/window/page_download.h"

#include "shell/services/save_location.h"

namespace zkv::shell {

namespace {
constexpr std::string_view kPackagedRoot = "app://localhost/";

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
}  // namespace

bool is_page_download(std::string_view page_url, std::string_view download_url) {
    if (!starts_with(page_url, kPackagedRoot)) return false;
    if (starts_with(download_url, "data:")) return true;
    if (starts_with(download_url, "blob:")) download_url.remove_prefix(5);
    return starts_with(download_url, kPackagedRoot);
}

std::string download_base_name(std::string_view suggested) {
    const auto cut = suggested.find_last_of("/\\");
    std::string name = fit_file_name(cut == std::string_view::npos ? suggested : suggested.substr(cut + 1));
    if (name.empty() || name == "." || name == "..") return "download";
    return name;
}

}  // namespace zkv::shell
