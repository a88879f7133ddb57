#pragma once
// What a second start sends to the running instance, and the names both use.
//
// Names, from the application identifier: the lock "<id>-sim" and the local
// socket "<id>-siw", both in the user's runtime directory.
//
// Message: a tag (64-bit, little-endian, 1542), the payload's byte count
// (32-bit, little-endian, the final NUL included) and the payload: UTF-8
// text, the working directory, "|", all arguments (program path first)
// joined with "|", then a NUL. Nothing is escaped, so a "|" inside a piece
// cannot be told from a separator. The running instance answers one byte
// once it has brought its window back.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/utf8.h"

namespace zkv::shell {

inline constexpr std::uint64_t kHandoverTag = 1542;
inline constexpr std::size_t kHandoverHeaderSize = 12;
inline constexpr std::uint32_t kHandoverMaxPayload = 1 << 20;

struct Handover {
    std::string working_directory;
    std::vector<std::string> arguments;
    friend bool operator==(const Handover&, const Handover&) = default;
};

std::string single_instance_lock_name(std::string_view identifier);
std::string single_instance_socket_name(std::string_view identifier);

// The payload: "<cwd>|<arg0>|<arg1>...\0".
std::string handover_payload(std::string_view working_directory, const std::vector<std::string>& arguments);
// The whole message: header and payload.
std::vector<std::uint8_t> encode_handover(std::string_view working_directory, const std::vector<std::string>& arguments);

// Reads the header: the payload's byte count, or nothing when the tag is not
// 1542 or the count is 0 or too large.
std::optional<std::uint32_t> handover_payload_size(std::span<const std::uint8_t> header);
// The payload up to its first NUL, as UTF-8 (invalid sequences replaced by
// U+FFFD), split at every "|": the first piece is the working directory.
Handover parse_handover_payload(std::span<const std::uint8_t> payload);

using zkv::is_valid_utf8;
using zkv::utf8_lossy;

}  // namespace zkv::shell
