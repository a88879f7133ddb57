#pragma once
// Where a save dialog opens when the page suggests only a file name.

#include <string>
#include <string_view>
#include <vector>

namespace zkv::shell {

// The path a save dialog starts with: an absolute suggestion as it is; a
// bare name (any folder part dropped) in the first of `folders` that is not
// empty (the user's documents, then downloads, then home); the name alone
// when there is none.
std::string suggested_save_path(std::string_view suggested, const std::vector<std::string>& folders);

}  // namespace zkv::shell
