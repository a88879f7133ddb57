#pragma once
// Where HID devices come from: the interface between the HID service and
// one source of devices (the kernel's hidraw nodes, or the simulated mouse
// of the tests). A backend deals in raw node bytes only: what it writes is
// the report id followed by the report's data, what it reads is what the
// node delivers (report id first when the device numbers its reports).
// Padding, report ids, permissions and FIDO filtering are the service's.
//
// Threads: a backend is made, called and calls back on one thread, its
// own (the HID service's I/O thread in the program). Completion callbacks are
// always invoked later, never inside the call that started the operation.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hid/access.h"
#include "hid/result.h"

namespace zkv::hid {

class HidBackendListener {
public:
    virtual ~HidBackendListener() = default;
    // The backend's first listing is complete (every present node was added).
    virtual void hid_enumerated() = 0;
    virtual void hid_node_added(Node node) = 0;
    // The node is gone; it is closed already.
    virtual void hid_node_removed(const std::string& key) = 0;
    // One read from an open node.
    virtual void hid_input(const std::string& key, std::vector<std::uint8_t> raw) = 0;
    // An open node stopped delivering reports and is closed now (it is
    // usually being unplugged; its removal follows).
    virtual void hid_read_failed(const std::string& key, const Error& error) = 0;
};

// Why a node could not be opened. A node that exists but that this user may
// not open is told apart: the page shows what to do about it.
struct OpenError {
    enum class Kind { Failed, PermissionDenied };
    Kind kind = Kind::Failed;
    std::string message;   // for PermissionDenied, the whole text for the user
    friend bool operator==(const OpenError&, const OpenError&) = default;
};

class HidBackend {
public:
    // Done, or the reason it failed, for the page and the log.
    using Done = std::function<void(Result<> outcome)>;
    using OpenDone = std::function<void(Result<void, OpenError> outcome)>;

    virtual ~HidBackend() = default;

    // Lists the present nodes through the listener, then calls
    // hid_enumerated(), then reports plugging and unplugging. Called once.
    virtual void start(HidBackendListener* listener) = 0;

    virtual void open(const std::string& key, OpenDone done) = 0;
    // Stops reading; pending writes of the node complete with an error.
    virtual void close(const std::string& key) = 0;
    // `bytes` is the report id and the data, already at the report's length;
    // `given` says how many of the data bytes the page gave itself (the rest is
    // padding). A real device never learns it; the simulated mouse checks it.
    virtual void write(const std::string& key, std::vector<std::uint8_t> bytes, std::size_t given, Done done) = 0;
};

// The kernel's hidraw nodes, found and watched through libudev
// (hidraw_backend.cpp). The simulated mouse of the tests is simulated.h.
std::unique_ptr<HidBackend> make_hidraw_backend();

}  // namespace zkv::hid
