#pragma once
// PNG decoding into 8-bit RGBA, for the icons compiled into the host.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zkv {

struct RgbaImage {
    std::vector<std::uint8_t> pixels;   // width * height * 4 bytes, rows top to bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Decodes any PNG (palette, grey, 16-bit, with or without alpha, interlaced
// or not) into RGBA with 8 bits per channel; missing alpha becomes opaque.
// Empty when the bytes are not a complete, valid PNG or the image is larger
// than 16384 pixels on a side.
std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png);

}  // namespace zkv
