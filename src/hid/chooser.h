#pragma once
// The permission chooser as the HID bridge sees it: something that answers a
// page's requestDevice with one physical device or with a cancel. The
// program's chooser is the user's dialog (chooser_dialog.h); the whole-app
// tests give the bridge one that answers by itself (testing.h). Which one a
// bridge gets is decided where the program is put together (hid/parts.h).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hid/access.h"

namespace zkv::hid {

class HidService;

struct ChooserEntry {
    DeviceIdentity identity;
    std::string label;   // "ZK Vorsel Q5 - USB cable (A8A4:2255)"
};

// The choosable devices grouped by physical device, in order of appearance.
std::vector<ChooserEntry> chooser_entries(const HidService& service, const std::vector<DeviceFilter>& filters);

class HidChooser {
public:
    // The device chosen, or nothing for a cancel. It may be called inside
    // choose(), and it is never called once the chooser is gone.
    using Done = std::function<void(std::optional<DeviceIdentity> chosen)>;

    virtual ~HidChooser() = default;
    // Asks which of the devices that match `filters` the page may have.
    virtual void choose(std::vector<DeviceFilter> filters, Done done) = 0;
    // A choice is under way and must end before the next one starts (a
    // dialog is on screen).
    virtual bool busy() const { return false; }
    // Ends the choice under way, if any, as a cancel (its page went away).
    virtual void cancel() {}
};

}  // namespace zkv::hid
