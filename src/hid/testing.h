#pragma once
// The HID access the whole-app tests start the program with, from the two
// switches src/main.cpp reads: the simulated mouse's socket
// (ZKV_HID_SIM_SOCKET; its backend is simulated.h) and who answers the
// permission chooser (ZKV_HID_CHOOSER):
//   ""           the user, in the dialog
//   "cancel"     a cancel at once, with any backend (so the chooser a start
//                page's scan may open never covers the window under test)
//   "first"      the first offer; with the simulated mouse only
//   "simulator"  the test behind the simulator's socket; with it only
// A value that cannot apply is ignored, with a line on the error output when
// a web view's chooser is made.

#include <string>
#include <vector>

#include "hid/chooser.h"
#include "hid/parts.h"

namespace zkv::hid {

// Cancels every choice at once.
class CancellingChooser final : public HidChooser {
public:
    void choose(std::vector<DeviceFilter> filters, Done done) override;
};

// Picks the first entry the dialog would offer.
class FirstEntryChooser final : public HidChooser {
public:
    explicit FirstEntryChooser(const HidService& service) : service_(service) {}
    void choose(std::vector<DeviceFilter> filters, Done done) override;

private:
    const HidService& service_;
};

struct ChooserSwitch {
    enum class Answer { User, Cancel, First, Simulator };
    Answer answer = Answer::User;
    std::string ignored;   // why the value does not apply; empty when it does
    friend bool operator==(const ChooserSwitch&, const ChooserSwitch&) = default;
};
// What ZKV_HID_CHOOSER's value means, with or without the simulated mouse.
ChooserSwitch chooser_switch(const std::string& value, bool simulated);

// The program's parts with what the switches' values replace (both empty:
// the program's own).
HidParts hid_parts_for_tests(const std::string& simulator_socket, const std::string& chooser);

}  // namespace zkv::hid
