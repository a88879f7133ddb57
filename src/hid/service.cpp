/*
 * Keeps the list of present devices on the main thread and steers the backend and the open
 * devices' reports on the I/O thread. Work crosses over as queued tasks, on_io() one way and
 * on_main() the other, with ids, keys and views copied into them so that devices_ stays with the
 * main thread. IoListener receives the backend's events, updates HidReports at once and forwards
 * device changes to the service. An open makes the round trip: checks here, the backend's open
 * there, then the result back here, where the device is looked up again.
 */
#include "hid/service.h"

#include <QMetaObject>

#include <algorithm>
#include <cstdio>

#include "hid/report_pipe.h"
#include "hid/reports.h"

namespace zkv::hid {

namespace {

void log_line(const std::string& text) { std::fprintf(stderr, "zk-vorsel: HID: %s\n", text.c_str()); }

// Vendor 0x1A2 and product 7 start the text with "01A2:0007".
std::string describe(const Node& node) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04X:%04X", node.vendor_id, node.product_id);
    return std::string(ids) + " \"" + node.product_name + "\" (" + node.node_path + ")";
}

}  // namespace

// Where the backend reports: input goes to the open devices' reports at once,
// on the backend's thread; the rest to the service on the main thread.
class HidService::IoListener final : public HidBackendListener {
public:
    explicit IoListener(HidService& service) : service_(service) {}

    void hid_enumerated() override {
        service_.on_main([s = &service_] { s->hid_enumerated(); });
    }
    void hid_node_added(Node node) override {
        service_.on_main([s = &service_, node = std::move(node)]() mutable { s->hid_node_added(std::move(node)); });
    }
    void hid_node_removed(const std::string& key) override {
        // The reports are cut off here at once; the main thread may take a while to reach its own
        // part.
        service_.reports_->node_gone(key);
        service_.on_main([s = &service_, key] { s->hid_node_removed(key); });
    }
    void hid_input(const std::string& key, std::vector<std::uint8_t> raw) override { service_.reports_->input(key, raw); }
    void hid_read_failed(const std::string& key, const Error& error) override {
        service_.reports_->node_gone(key);
        service_.on_main([s = &service_, key, error] { s->hid_read_failed(key, error); });
    }

private:
    HidService& service_;
};

HidService::HidService(std::unique_ptr<HidBackend> backend, PermissionStore permissions, std::unique_ptr<QThread> io,
                       QObject* parent)
    : QObject(parent),
      io_(std::move(io)),
      backend_(std::move(backend)),
      reports_(std::make_unique<HidReports>(*backend_)),
      io_listener_(std::make_unique<IoListener>(*this)),
      permissions_(std::move(permissions)) {
    // on_io() uses this object to choose the thread, so it has to move before the first task is
    // queued.
    if (io_) reports_->moveToThread(io_.get());
}

HidService::~HidService() {
    // Where they live, the backend first: it may still hold callbacks into the rest.
    run_on_io_now([this] {
        pipe_.reset();
        backend_.reset();
        reports_.reset();
    });
    if (io_) {
        // quit() ends the event loop and wait() returns once the thread has finished; Qt does not
        // allow a running QThread to be destroyed.
        io_->quit();
        io_->wait();
    }
}

void HidService::on_io(std::function<void()> task) {
    // Tasks run in the order they were queued, so a close queued after an open reaches the I/O
    // side after it. Without an I/O thread they wait in the main thread's event loop instead.
    QMetaObject::invokeMethod(reports_.get(), std::move(task), Qt::QueuedConnection);
}

void HidService::on_main(std::function<void()> task) {
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void HidService::run_on_io_now(const std::function<void()>& task) {
    // A blocking call to one's own thread would wait forever, hence the direct call when there is
    // no I/O thread. For the same reason this must not be called from the I/O thread.
    if (io_) QMetaObject::invokeMethod(reports_.get(), task, Qt::BlockingQueuedConnection);
    else task();
}

void HidService::start() {
    if (started_) return;
    started_ = true;
    // Grants that cannot be read are only logged: the service starts all the same, with an empty
    // store.
    if (auto loaded = permissions_.load(); !loaded) log_line("granted devices not read: " + loaded.error().message);
    on_io([this] { backend_->start(io_listener_.get()); });
}

std::vector<const HidDevice*> HidService::devices() const {
    std::vector<const HidDevice*> out;
    for (const auto& d : devices_) out.push_back(d.get());
    return out;
}

const HidDevice* HidService::device(const std::string& id) const {
    for (const auto& d : devices_)
        if (d->id == id) return d.get();
    return nullptr;
}

HidDevice* HidService::find(const std::string& id) { return const_cast<HidDevice*>(device(id)); }

HidDevice* HidService::find_by_key(const std::string& key) {
    const auto it = id_by_key_.find(key);
    return it == id_by_key_.end() ? nullptr : find(it->second);
}

// The pair is tested again here, so a stored grant alone is not enough.
bool HidService::is_granted(const HidDevice& device) const {
    return is_grantable(device.node.vendor_id, device.node.product_id) &&
           permissions_.is_granted(device.node.identity());
}

std::vector<const HidDevice*> HidService::granted_devices() const {
    std::vector<const HidDevice*> out;
    for (const auto& d : devices_)
        if (is_granted(*d)) out.push_back(d.get());
    return out;
}

std::vector<const HidDevice*> HidService::choosable_devices(std::span<const DeviceFilter> filters) const {
    std::vector<const HidDevice*> out;
    for (const auto& d : devices_) {
        if (!is_grantable(d->node.vendor_id, d->node.product_id)) continue;
        if (!any_filter_matches(filters, d->node.vendor_id, d->node.product_id, d->descriptor().collections))
            continue;
        out.push_back(d.get());
    }
    return out;
}

Result<> HidService::grant(const std::string& id) {
    const HidDevice* d = device(id);
    if (!d) return failure("the device is no longer connected");
    // Two results are nested: the outer one fails when the pair cannot be granted, the inner one
    // when only the saving failed, which still counts as success here.
    auto granted = permissions_.grant(d->node.identity());
    if (!granted) return granted.error();
    if (!granted->saved) log_line("the grant holds until the program ends only: " + granted->saved.error().message);
    return success();
}

// The outcome reaches `done` through on_main() on each path, also for an immediate refusal, so it
// does not run inside this call. A device that is already open succeeds without asking the backend
// again.
void HidService::open(const std::string& id, OpenDone done) {
    // Moves `done` away, so the caller must return right after it.
    const auto fail = [this, &done](std::string message) {
        on_main([done = std::move(done), message = std::move(message)] { done(OpenError{OpenError::Kind::Failed, message}); });
    };
    HidDevice* d = find(id);
    if (!d) return fail("the device is no longer connected");
    if (!is_granted(*d)) return fail("access to the device was not granted");
    if (d->opened) return on_main([done = std::move(done)] { done({}); });
    // Key and view are copied because the device may be removed from devices_ while the backend is
    // opening it.
    on_io([this, id, key = d->node.key, view = d->view, done = std::move(done)] {
        backend_->open(key, [this, id, key, view, done](Result<void, OpenError> outcome) {
            // Open for its reports before the page can learn of it.
            if (outcome) reports_->opened(id, key, view);
            on_main([this, id, outcome, done] {
                // Looked up by id, not by a kept pointer, which could dangle after an unplug.
                HidDevice* now = find(id);
                if (!now) {
                    // Unplugged while opening: a late success leaves nothing open.
                    if (outcome) on_io([this, id] { reports_->close(id); });
                    done(OpenError{OpenError::Kind::Failed, "the device is no longer connected"});
                    return;
                }
                if (!outcome) {
                    log_line("cannot open " + describe(now->node) + ": " + outcome.error().message);
                } else {
                    // Set before `done` runs, so that the callback already sees the device as
                    // open.
                    now->opened = true;
                }
                done(outcome);
            });
        });
    });
}

void HidService::close(const std::string& id) {
    HidDevice* d = find(id);
    if (!d || !d->opened) return;
    // Marked closed at once, so a second close returns early; the node itself is closed later on
    // the I/O thread.
    d->opened = false;
    on_io([this, id] { reports_->close(id); });
}

void HidService::close_all() {
    for (auto& d : devices_) {
        if (!d->opened) continue;
        d->opened = false;
        on_io([this, id = d->id] { reports_->close(id); });
    }
}

std::string HidService::report_pipe_address(const std::string& key) {
    if (!pipe_started_) {
        // Set before the attempt, so there is only one: after a failed listen, later calls return
        // an empty address too.
        pipe_started_ = true;
        // The pipe is made on the I/O thread because its sockets belong to the thread that creates
        // them. Waiting for it lets pipe_ be read right below.
        run_on_io_now([this] {
            auto pipe = std::make_unique<HidReportPipe>(*reports_);
            if (auto listening = pipe->listen(); !listening) log_line(listening.error().message);
            else pipe_ = std::move(pipe);
        });
        if (pipe_) pipe_port_ = pipe_->port();
    }
    if (!pipe_) return {};
    // The key is in force before the address is handed out, so a client that connects at once is
    // admitted.
    pipe_->admit(key);
    return "ws://127.0.0.1:" + std::to_string(pipe_port_) + "/" + key;
}

// ------------------------------------------------------- backend callbacks --

void HidService::hid_enumerated() {
    if (enumerated_) return;
    enumerated_ = true;
    emit enumerationDone();
}

void HidService::hid_node_added(Node node) {
    // A key still in the list means the node came back before its removal was seen. The old device
    // is removed first, with its signal, and the new one gets its own id.
    if (find_by_key(node.key)) hid_node_removed(node.key);
    const auto descriptor = parse_report_descriptor(node.report_descriptor);
    if (!descriptor) {
        log_line("skipping " + describe(node) + ": its report descriptor is malformed (" + descriptor.error().message + ")");
        // A skipped node is not entered in id_by_key_, so its later removal is ignored.
        return;
    }
    PageView view = page_view(*descriptor);
    if (!view.offered) return;   // a security key, a keyboard: nothing a page may use

    auto d = std::make_unique<HidDevice>();
    // The counter only rises: after "hid-1" is unplugged, the same node returns as "hid-2", and an
    // old id held by a page does not reach it.
    d->id = "hid-" + std::to_string(next_id_++);
    d->node = std::move(node);
    d->view = std::move(view);
    // Taken before the device is moved into the list, because `d` is empty afterwards.
    const QString id = QString::fromStdString(d->id);
    id_by_key_[d->node.key] = d->id;
    devices_.push_back(std::move(d));
    // Emitted last, so that a slot can already look the device up.
    emit deviceAdded(id);
}

void HidService::hid_node_removed(const std::string& key) {
    const auto it = id_by_key_.find(key);
    if (it == id_by_key_.end()) return;
    const std::string id = it->second;
    id_by_key_.erase(it);
    // Cleared before the signal, so that slots find the device closed.
    if (HidDevice* d = find(id)) d->opened = false;
    emit deviceRemoved(QString::fromStdString(id));
    std::erase_if(devices_, [&](const auto& d) { return d->id == id; });
}

// The device stays listed and can be opened again; only its open state ends. A failure that
// arrives after the page closed it is not logged.
void HidService::hid_read_failed(const std::string& key, const Error& error) {
    HidDevice* d = find_by_key(key);
    if (!d) return;
    if (d->opened) log_line(describe(d->node) + ": " + error.message);
    d->opened = false;
}

// ---------------------------------------------------------------- factory --

std::unique_ptr<HidService> make_threaded_hid_service(const std::function<std::unique_ptr<HidBackend>()>& make_backend,
                                                     PermissionStore permissions, QObject* parent) {
    auto io = std::make_unique<QThread>();
    io->setObjectName(QStringLiteral("hid-io"));
    // Must run before the blocking call below, which waits for this thread's event loop.
    io->start();
    // The backend is made where it runs: its sockets and notifiers belong to that thread.
    std::unique_ptr<HidBackend> backend;
    // A throwaway object living on the new thread is what lets a call run there. The call blocks,
    // so capturing the locals by reference holds, and the backend is ready when it returns.
    auto* there = new QObject;
    there->moveToThread(io.get());
    QMetaObject::invokeMethod(there, [&] { backend = make_backend(); }, Qt::BlockingQueuedConnection);
    // Left to the I/O thread's event loop, since the object now belongs to that thread.
    there->deleteLater();
    return std::make_unique<HidService>(std::move(backend), std::move(permissions), std::move(io), parent);
}

}  // namespace zkv::hid
