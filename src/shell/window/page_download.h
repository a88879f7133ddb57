#pragma once
// Which page downloads the host saves, and under what name the save dialog
// offers them. No toolkit here; the Qt side is qt_downloads.cpp.

#include <string>
#include <string_view>

namespace zkv::shell {

// A download the host takes: started by a packaged page (app://localhost/...),
// of data the page holds itself (a data: or blob: address of that origin) or
// of one of its packaged files.
bool is_page_download(std::string_view page_url, std::string_view download_url);

// The file name the dialog starts with: the last part of the suggestion (never
// a folder from the page), fitted to what file systems take (save_location.h),
// "download" when nothing usable is left.
std::string download_base_name(std::string_view suggested);

}  // namespace zkv::shell
