#pragma once
// What the HID tests share: the Qt application they run in, results as they
// compare them, nodes of the mouse, and a scripted backend that records what
// reaches the nodes.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hid/backend.h"
#include "hid/result.h"

namespace zkv::hid::testing {

using Bytes = std::vector<std::uint8_t>;

// The HID service, its backends and the pipe need an event loop's application object.
inline void ensure_application() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "host_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Runs the event loop until the condition holds; false if it still does not
// after `safety_ms`, which only a hung peer ever reaches.
inline bool wait_for(const std::function<bool()>& condition, int safety_ms) {
    QDeadlineTimer deadline(safety_ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// A result as the tests compare it: nothing for success, else the error's text.
template <class T, class E>
std::optional<std::string> error_of(const Result<T, E>& result) {
    if (result) return std::nullopt;
    return result.error().message;
}

// The configuration collection of the mouse (64-byte reports, no ids).
inline const Bytes kConfigDescriptor = {0x06, 0x01, 0xFF, 0x09, 0x10, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                                        0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};
// Its firmware-update collection (report 11, 63 bytes each way).
inline const Bytes kUpdateDescriptor = {0x06, 0x06, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x0B, 0x15,
                                        0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F, 0x09, 0x01,
                                        0x81, 0x02, 0x95, 0x3F, 0x09, 0x01, 0x91, 0x02, 0xC0};

inline Node node(std::string key, std::uint16_t vid, std::uint16_t pid, Bytes descriptor, std::string serial = "SN1") {
    Node n;
    n.key = key;
    n.node_path = "/dev/" + key;
    n.vendor_id = vid;
    n.product_id = pid;
    n.product_name = "ZK Vorsel Q5";
    n.serial_number = std::move(serial);
    n.physical_path = "usb-1";
    n.report_descriptor = std::move(descriptor);
    return n;
}

// Lists the nodes it is given, opens what it is asked to (or fails as told)
// and records opens, closes and writes. With `echo`, each write is answered
// by an input report of the same node: 0xAA, then the written data's first byte.
class FakeBackend final : public QObject, public HidBackend {
public:
    explicit FakeBackend(std::vector<Node> present, bool echo = false) : present_(std::move(present)), echo_(echo) {}

    void start(HidBackendListener* listener) override {
        listener_ = listener;
        QMetaObject::invokeMethod(
            this,
            [this] {
                for (auto& n : present_) listener_->hid_node_added(n);
                listener_->hid_enumerated();
            },
            Qt::QueuedConnection);
    }
    void open(const std::string& key, OpenDone done) override {
        opened.push_back(key);
        Result<void, OpenError> outcome;
        if (auto it = open_errors.find(key); it != open_errors.end()) outcome = it->second;
        QMetaObject::invokeMethod(this, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
    }
    void close(const std::string& key) override { closed.push_back(key); }
    void write(const std::string& key, Bytes bytes, std::size_t, Done done) override {
        written.push_back({key, bytes});
        QMetaObject::invokeMethod(
            this,
            [this, key, bytes, done] {
                done(success());
                if (!echo_) return;
                Bytes reply(64, 0);
                reply[0] = 0xAA;
                reply[1] = bytes.size() > 1 ? bytes[1] : 0;
                listener_->hid_input(key, reply);
            },
            Qt::QueuedConnection);
    }

    HidBackendListener* listener_ = nullptr;
    std::map<std::string, OpenError> open_errors;
    std::vector<std::string> opened, closed;
    std::vector<std::pair<std::string, Bytes>> written;

private:
    std::vector<Node> present_;
    bool echo_;
};

}  // namespace zkv::hid::testing
