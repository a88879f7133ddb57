#pragma once
// The simulated mouse of the tests as a HID backend: its devices, served by
// the test's Node process on a local socket (tests/sim/socket.ts), and the
// chooser that the test behind that socket answers. The program runs with
// them only when the whole-app tests start it so (testing.h).

#include <memory>
#include <string>

#include "hid/backend.h"
#include "hid/chooser.h"

namespace zkv::hid {

class HidService;
class SimulatedBackend;

// The simulated mouse's devices at this socket.
std::unique_ptr<HidBackend> make_simulated_backend(std::string socket_path);

// The backend and the chooser of one run, which share the socket.
class SimulatedHid {
public:
    explicit SimulatedHid(std::string socket_path) : socket_path_(std::move(socket_path)) {}

    // The backend; made once, on the thread it runs on.
    std::unique_ptr<HidBackend> make_backend();
    // A chooser whose offers go to the test behind the socket, which picks
    // one or cancels. Made on the service's thread once the backend runs, and
    // used while it does.
    std::unique_ptr<HidChooser> make_chooser(const HidService& service);

private:
    std::string socket_path_;
    SimulatedBackend* backend_ = nullptr;   // owned by the HID service
};

}  // namespace zkv::hid
