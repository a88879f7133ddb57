#pragma once
// The devices the user granted in the chooser, remembered across restarts in
// the application's data folder.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hid/access.h"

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
    // malformed one leaves the store empty and returns the reason (the file
    // itself is left alone until the next grant replaces it).
    std::optional<std::string> load();

    bool is_granted(const DeviceIdentity& device) const;
    // Remembers the device. Throws std::invalid_argument for a pair that
    // cannot be granted, and std::runtime_error when the file cannot be
    // written (the grant then holds for this run only).
    void grant(const DeviceIdentity& device);

    std::span<const DeviceIdentity> grants() const { return grants_; }
    const std::optional<std::filesystem::path>& file() const { return file_; }

private:
    void save() const;
    std::optional<std::filesystem::path> file_;
    std::vector<DeviceIdentity> grants_;
};

}  // namespace zkv::hid
