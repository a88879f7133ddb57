/*
 * Passes reports between pages, which name a device by id, and the backend, which names it by node
 * key. open_ and id_by_key_ are changed together, and each id must keep one key, so that input()
 * can go from key to id to view. Both directions check the view's protected reports before
 * anything is passed on.
 */
#include "hid/reports.h"

#include <QMetaObject>

namespace zkv::hid {

void HidReports::opened(const std::string& id, const std::string& key, PageView view) {
    // A node opened again under a new id leaves no entry for the old one.
    if (const auto it = id_by_key_.find(key); it != id_by_key_.end() && it->second != id) open_.erase(it->second);
    open_[id] = Open{key, std::move(view)};
    id_by_key_[key] = id;
}

void HidReports::close(const std::string& id) {
    const auto it = open_.find(id);
    if (it == open_.end()) return;
    // Copied because the entry that holds it is erased before the backend is called.
    const std::string key = it->second.key;
    id_by_key_.erase(key);
    open_.erase(it);
    backend_.close(key);
}

void HidReports::node_gone(const std::string& key) {
    const auto it = id_by_key_.find(key);
    if (it == id_by_key_.end()) return;
    open_.erase(it->second);
    id_by_key_.erase(it);
}

// Queued, so that a refused write also settles only after write() has returned.
void HidReports::later(Done done, Error error) {
    QMetaObject::invokeMethod(
        this, [done = std::move(done), error = std::move(error)]() mutable { done(std::move(error)); },
        Qt::QueuedConnection);
}

void HidReports::write(const std::string& id, std::uint8_t report_id, std::span<const std::uint8_t> data, Done done) {
    const auto it = open_.find(id);
    if (it == open_.end()) return later(std::move(done), failure("the device is not open"));
    const Open& device = it->second;
    if (device.view.output_protected(report_id)) return later(std::move(done), failure("the report is protected"));
    auto bytes = output_report_bytes(device.view.descriptor, report_id, data);
    if (!bytes) return later(std::move(done), bytes.error());
    // The size of the page's own data goes along, since the padded bytes no longer show it.
    backend_.write(device.key, std::move(*bytes), data.size(), std::move(done));
}

void HidReports::input(const std::string& key, std::span<const std::uint8_t> raw) {
    const auto key_it = id_by_key_.find(key);
    if (key_it == id_by_key_.end()) return;
    const Open& device = open_.at(key_it->second);
    auto report = split_input_report(device.view.descriptor, raw);
    if (!report || device.view.input_protected(report->report_id)) return;
    if (sink_) sink_(key_it->second, report->report_id, std::move(report->data));
}

}  // namespace zkv::hid
