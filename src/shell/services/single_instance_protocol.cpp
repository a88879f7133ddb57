#include "shell/services/single_instance_protocol.h"

#include <algorithm>

namespace zkv::shell {

std::string single_instance_lock_name(std::string_view identifier) { return std::string(identifier) + "-sim"; }
std::string single_instance_socket_name(std::string_view identifier) { return std::string(identifier) + "-siw"; }

std::string handover_payload(std::string_view working_directory, const std::vector<std::string>& arguments) {
    std::string p(working_directory);
    p += '|';
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) p += '|';
        p += arguments[i];
    }
    p += '\0';
    return p;
}

std::vector<std::uint8_t> encode_handover(std::string_view working_directory, const std::vector<std::string>& arguments) {
    const std::string payload = handover_payload(working_directory, arguments);
    std::vector<std::uint8_t> out;
    out.reserve(kHandoverHeaderSize + payload.size());
    for (int i = 0; i < 8; ++i) out.push_back(std::uint8_t(kHandoverTag >> (8 * i)));
    const auto size = std::uint32_t(payload.size());
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(size >> (8 * i)));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::optional<std::uint32_t> handover_payload_size(std::span<const std::uint8_t> header) {
    if (header.size() < kHandoverHeaderSize) return std::nullopt;
    std::uint64_t tag = 0;
    for (int i = 0; i < 8; ++i) tag |= std::uint64_t(header[i]) << (8 * i);
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= std::uint32_t(header[8 + i]) << (8 * i);
    if (tag != kHandoverTag || size == 0 || size > kHandoverMaxPayload) return std::nullopt;
    return size;
}

Handover parse_handover_payload(std::span<const std::uint8_t> payload) {
    const auto nul = std::find(payload.begin(), payload.end(), std::uint8_t(0));
    const std::string text =
        utf8_lossy(std::string_view(reinterpret_cast<const char*>(payload.data()), std::size_t(nul - payload.begin())));
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto bar = text.find('|', start);
        pieces.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    Handover h;
    h.working_directory = pieces.front();
    h.arguments.assign(pieces.begin() + 1, pieces.end());
    return h;
}

}  // namespace zkv::shell
