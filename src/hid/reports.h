#pragma once
// The reports of open devices, kept where the backend runs (the HID
// service's I/O thread): what a page writes goes to the node zero-padded to
// the report's declared length behind the report id, and what the node
// delivers reaches the page as report id and data. The reports of the web
// platform's protected usages never pass, either way.
//
// The service tells it which devices are open (it knows ids, grants and
// pages); the backend's reads and the report pipe's writes meet here without
// passing the main thread, so a busy main thread (the web engine drawing)
// never delays a device's answer.
//
// Every call happens on the backend's thread; completions come later, never
// inside the call.

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "hid/descriptor.h"
#include "hid/backend.h"

namespace zkv::hid {

class HidReports final : public QObject {
public:
    using Done = HidBackend::Done;
    // One input report of an open device: the service's device id, the
    // report id and the data without it.
    using Sink = std::function<void(const std::string& id, std::uint8_t report_id, std::vector<std::uint8_t> data)>;

    explicit HidReports(HidBackend& backend) : backend_(backend) {}

    // The device `id` (the node `key`) is open; a page may use what `view` shows of it.
    void opened(const std::string& id, const std::string& key, PageView view);
    // Closed by the page: the node is closed too.
    void close(const std::string& id);
    // The node went away or stopped reading (the backend closed it already).
    void node_gone(const std::string& key);
    bool is_open(const std::string& id) const { return open_.count(id) > 0; }

    // Sends one output report of an open device.
    void write(const std::string& id, std::uint8_t report_id, std::span<const std::uint8_t> data, Done done);
    // One read from an open node, as the backend delivers it.
    void input(const std::string& key, std::span<const std::uint8_t> raw);
    // Where input reports go (the report pipe); without one they are dropped.
    void set_sink(Sink sink) { sink_ = std::move(sink); }

private:
    struct Open {
        std::string key;
        PageView view;
    };
    void later(Done done, Error error);

    HidBackend& backend_;
    std::map<std::string, Open> open_;              // by device id
    std::map<std::string, std::string> id_by_key_;  // node key -> device id
    Sink sink_;
};

}  // namespace zkv::hid
