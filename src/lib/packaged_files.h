#pragma once
// The frontend's files, compiled into the executable as Brotli streams, and
// the lookup that answers the web view's requests from them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zkv {

// One entry of the table: its path key ("/index.html") and its bytes, compressed.
struct PackagedFile {
    std::string_view path;
    std::span<const std::uint8_t> brotli;
};

// What a request is answered with.
struct ServedFile {
    std::string key;                  // the entry that answered ("/index.html")
    std::vector<std::uint8_t> body;   // the plain bytes, decompressed for this request
    std::string content_type;
};

class AssetTable {
public:
    AssetTable(std::span<const PackagedFile> entries, std::span<const std::string_view> script_digests);

    // The table generated from the frontend build at compile time.
    static const AssetTable& packaged();

    // Exact lookup by path key.
    const PackagedFile* find(std::string_view key) const;

    // Answers a request path (query and fragment already removed) by the
    // fallback rules; empty only when the table has no "/index.html".
    std::optional<ServedFile> serve(std::string_view request_path) const;

    std::span<const PackagedFile> entries() const;
    std::span<const std::string_view> script_digests() const;

private:
    std::span<const PackagedFile> entries_;
    std::span<const std::string_view> script_digests_;
    // index built once; see packaged_files.cpp
    std::vector<std::pair<std::string_view, std::size_t>> index_;
};

// The content type for a served body: its signature first (except for
// ".svg" requests), then the request path's extension.
std::string content_type_for(std::string_view request_path, std::span<const std::uint8_t> body);

}  // namespace zkv
