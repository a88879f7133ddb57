#pragma once
// Where a save dialog opens when the page suggests only a file name, and the
// names file systems take.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zkv::shell {

// The longest file name the file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// A file name as file systems take it: control characters (a NUL cannot be
// in a name at all) become "_", and a name longer than kMaxFileNameBytes is
// cut, at a whole UTF-8 character, before its extension, which stays.
std::string fit_file_name(std::string_view name);

// The path a save dialog starts with: an absolute suggestion as it is; a
// bare name (any folder part dropped) in the first of `folders` that is not
// empty (the user's documents, then downloads, then home); the name alone
// when there is none. The file's name is fitted as above, and no control
// character is left in any part.
std::string suggested_save_path(std::string_view suggested, const std::vector<std::string>& folders);

}  // namespace zkv::shell
