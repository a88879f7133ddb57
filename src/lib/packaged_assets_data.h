#pragma once
// The asset table as compiled in by tools/pack-assets.mjs: one blob of
// Brotli streams and the entries that say where each file's stream lies.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zkv {

struct RawAsset {
    std::string_view path;   // "/index.html"
    std::size_t offset;      // into the blob
    std::size_t size;        // stored (compressed) bytes
};

struct RawAssetTable {
    const unsigned char* blob;
    std::size_t blob_size;
    std::span<const RawAsset> entries;
    std::span<const std::string_view> script_digests;
};

// Defined in the generated source.
const RawAssetTable& packaged_assets_data();

}  // namespace zkv
