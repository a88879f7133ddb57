#pragma once
// UTF-8 checks shared by the packaged-file lookup and the second-start hand-over.

#include <string>
#include <string_view>

namespace zkv {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or
// code points above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as valid UTF-8: each maximal ill-formed subsequence becomes one
// U+FFFD, as the Unicode standard recommends.
std::string utf8_lossy(std::string_view bytes);

}  // namespace zkv
