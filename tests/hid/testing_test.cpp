// What the whole-app tests' chooser switch means: a chooser that answers by
// itself must never come with real devices, except one that only cancels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hid/testing.h"

namespace zkv::hid {
namespace {

// Runs a table of switch values, each with and without the simulated mouse, through chooser_switch
// and compares both the chosen answer and the warning text.
TEST(HidTestSwitches, AChooserThatGrantsByItselfNeedsTheSimulatedMouse) {
    using Answer = ChooserSwitch::Answer;
    const std::string kSimulatedOnly = "ZKV_HID_CHOOSER is for the simulated mouse only; ignored";
    struct Case {
        const char* value;
        bool simulated;
        ChooserSwitch expected;
    };
    // The simulated mouse is checked before the spelling: "bogus" without it gets the
    // simulated-only warning, and with it the one that quotes the value. Matching is
    // case-sensitive, so "First" is unknown, and each ignored value falls back to the user's
    // choice.
    const std::vector<Case> cases = {
        {"", false, {Answer::User, ""}},
        {"", true, {Answer::User, ""}},
        {"cancel", false, {Answer::Cancel, ""}},
        {"cancel", true, {Answer::Cancel, ""}},
        {"first", false, {Answer::User, kSimulatedOnly}},
        {"first", true, {Answer::First, ""}},
        {"simulator", false, {Answer::User, kSimulatedOnly}},
        {"simulator", true, {Answer::Simulator, ""}},
        {"bogus", false, {Answer::User, kSimulatedOnly}},
        {"bogus", true, {Answer::User, "ZKV_HID_CHOOSER=bogus is not \"first\", \"cancel\" or \"simulator\"; ignored"}},
        {"First", true, {Answer::User, "ZKV_HID_CHOOSER=First is not \"first\", \"cancel\" or \"simulator\"; ignored"}},
    };
    for (const auto& c : cases) {
        // Names the failing row, since the comparison alone does not show which input it came
        // from.
        SCOPED_TRACE(std::string(c.value) + (c.simulated ? " with" : " without") + " the simulated mouse");
        EXPECT_EQ(chooser_switch(c.value, c.simulated), c.expected);
    }
}

}  // namespace
}  // namespace zkv::hid
