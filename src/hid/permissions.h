#pragma once
// The devices the user granted in the chooser, remembered across restarts in
// the application's data folder.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hid/access.h"
#include "hid/result.h"

namespace zkv::hid {

// <data folder>/hid-permissions.json (see shell::data_folder); nothing when
// there is no data folder.
std::optional<std::filesystem::path> default_permissions_file(const std::string& app_identifier);

// The file is rewritten whole for every change, atomically (a crash never
// leaves half a file). Entries for pairs that cannot be granted are ignored
// when read.
class PermissionStore {
public:
    // No file: grants are kept for this run only.
    explicit PermissionStore(std::optional<std::filesystem::path> file);

    // Reads the file. A missing file is an empty store; an unreadable or
    // malformed one leaves the store empty and is an error that says why (the
    // file itself is left alone until the next grant replaces it).
    Result<> load();

    bool is_granted(const DeviceIdentity& device) const;
    struct Granted {
        // Whether the grant reached the file; when it could not be written,
        // the grant holds for this run only.
        Result<> saved;
    };
    // Remembers the device. An error for a pair that cannot be granted, which
    // grants nothing.
    Result<Granted> grant(const DeviceIdentity& device);

    std::span<const DeviceIdentity> grants() const { return grants_; }
    const std::optional<std::filesystem::path>& file() const { return file_; }

private:
    Result<> save() const;
    std::optional<std::filesystem::path> file_;
    std::vector<DeviceIdentity> grants_;
};

}  // namespace zkv::hid
