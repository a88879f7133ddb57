#include "hid/testing.h"

#include <cstdio>
#include <memory>

#include "hid/backend.h"
#include "hid/service.h"
#include "hid/simulated.h"

namespace zkv::hid {

void CancellingChooser::choose(std::vector<DeviceFilter>, Done done) { done(std::nullopt); }

void FirstEntryChooser::choose(std::vector<DeviceFilter> filters, Done done) {
    const auto entries = chooser_entries(service_, filters);
    if (entries.empty()) return done(std::nullopt);
    done(entries.front().identity);
}

ChooserSwitch chooser_switch(const std::string& value, bool simulated) {
    using Answer = ChooserSwitch::Answer;
    if (value.empty()) return {};
    // Cancelling grants nothing, so it is honoured with real devices too.
    if (value == "cancel") return {Answer::Cancel, {}};
    if (!simulated) return {Answer::User, "ZKV_HID_CHOOSER is for the simulated mouse only; ignored"};
    if (value == "first") return {Answer::First, {}};
    if (value == "simulator") return {Answer::Simulator, {}};
    return {Answer::User, "ZKV_HID_CHOOSER=" + value + " is not \"first\", \"cancel\" or \"simulator\"; ignored"};
}

HidParts hid_parts_for_tests(const std::string& simulator_socket, const std::string& chooser) {
    HidParts parts = program_hid_parts();
    std::shared_ptr<SimulatedHid> simulated;
    if (!simulator_socket.empty()) {
        simulated = std::make_shared<SimulatedHid>(simulator_socket);
        parts.make_backend = [simulated, simulator_socket] {
            std::fprintf(stderr, "zk-vorsel: HID: devices come from the simulated mouse at %s (ZKV_HID_SIM_SOCKET)\n",
                         simulator_socket.c_str());
            return simulated->make_backend();
        };
    }
    const ChooserSwitch choice = chooser_switch(chooser, simulated != nullptr);
    auto make_user_chooser = std::move(parts.make_chooser);
    parts.make_chooser = [choice, simulated, make_user_chooser](HidService& service, std::function<QWidget*()> window)
        -> std::unique_ptr<HidChooser> {
        if (!choice.ignored.empty()) std::fprintf(stderr, "zk-vorsel: HID: %s\n", choice.ignored.c_str());
        switch (choice.answer) {
            case ChooserSwitch::Answer::Cancel: return std::make_unique<CancellingChooser>();
            case ChooserSwitch::Answer::First: return std::make_unique<FirstEntryChooser>(service);
            case ChooserSwitch::Answer::Simulator: return simulated->make_chooser(service);
            case ChooserSwitch::Answer::User: break;
        }
        return make_user_chooser(service, std::move(window));
    };
    return parts;
}

}  // namespace zkv::hid
