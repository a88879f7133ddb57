#pragma once
// The host's HID access for the web view: the devices of one backend, which
// of them the user granted, and open / close / output reports / input
// reports for the granted ones. Pages reach it through the HID bridge; it
// knows nothing of pages itself.
//
// Every device seen is a new HidDevice with a new id, also when the same
// node comes back after an unplug. The web platform's protected usages (FIDO,
// keyboards, system controls; see is_protected) are kept from pages:
// their collections are not listed, their input reports never delivered and
// their output reports refused, also on a node that mixes them with others;
// a node with nothing else is not listed at all. Only granted devices can be
// opened, and only the mouse's own vendor/product pairs can be granted.
//
// The service's own calls and signals are the main thread's. The backend,
// the reports of open devices (HidReports) and the report pipe run on the
// service's I/O thread when it has one (the program), so that reports never
// wait for the main thread; without one (the tests) everything runs on the
// main thread, in the same order.

#include <QObject>
#include <QString>
#include <QThread>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hid/access.h"
#include "hid/descriptor.h"
#include "hid/backend.h"
#include "hid/permissions.h"

namespace zkv::hid {

struct HidDevice {
    std::string id;
    Node node;
    PageView view;   // what a page may see and use of the node
    const Descriptor& descriptor() const { return view.descriptor; }
    bool opened = false;
};

class HidReports;
class HidReportPipe;

class HidService final : public QObject {
    Q_OBJECT
public:
    using Done = HidBackend::Done;
    using OpenDone = HidBackend::OpenDone;

    // `io`, when given, is the running thread on which `backend` was made:
    // the service takes it over and ends it with itself.
    HidService(std::unique_ptr<HidBackend> backend, PermissionStore permissions,
               std::unique_ptr<QThread> io = nullptr, QObject* parent = nullptr);
    ~HidService() override;

    // Loads the grants and starts the backend (once).
    void start();
    // True once the backend's first listing is in.
    bool enumerated() const { return enumerated_; }

    // Present devices, in the order they appeared.
    std::vector<const HidDevice*> devices() const;
    const HidDevice* device(const std::string& id) const;
    bool is_granted(const HidDevice& device) const;
    std::vector<const HidDevice*> granted_devices() const;
    // What the chooser may offer for these filters: present devices of a
    // grantable pair that match one of the filters.
    std::vector<const HidDevice*> choosable_devices(std::span<const DeviceFilter> filters) const;

    // Grants the physical device that this device belongs to (all its
    // interfaces) and remembers it. An error for an unknown or ungrantable
    // device; a grant that could not be saved still holds for this run and
    // is reported on the error output only.
    Result<> grant(const std::string& id);

    void open(const std::string& id, OpenDone done);
    void close(const std::string& id);
    // Closes every open device (the page that opened them went away).
    void close_all();

    // The report pipe's address for the client that presents `key`, which
    // shuts out any other key's client (report_pipe.h); empty when the pipe
    // cannot listen. The pipe starts with the first call.
    std::string report_pipe_address(const std::string& key);

    // The open devices' reports: on the I/O thread only (on this thread
    // when the service has none, as in the tests).
    HidReports& reports() { return *reports_; }

    const PermissionStore& permissions() const { return permissions_; }

signals:
    void enumerationDone();
    void deviceAdded(const QString& id);
    // Emitted while the device can still be looked up; it is gone afterwards.
    void deviceRemoved(const QString& id);

private:
    class IoListener;
    friend class IoListener;

    // What the backend reports, on the main thread.
    void hid_enumerated();
    void hid_node_added(Node node);
    void hid_node_removed(const std::string& key);
    void hid_read_failed(const std::string& key, const Error& error);

    HidDevice* find(const std::string& id);
    HidDevice* find_by_key(const std::string& key);
    // Runs `task` where the backend runs, later.
    void on_io(std::function<void()> task);
    // Runs `task` on the main thread, later; dropped once the service is gone.
    void on_main(std::function<void()> task);
    // Runs `task` where the backend runs and waits for it.
    void run_on_io_now(const std::function<void()>& task);

    std::unique_ptr<QThread> io_;
    std::unique_ptr<HidBackend> backend_;
    std::unique_ptr<HidReports> reports_;
    std::unique_ptr<IoListener> io_listener_;
    std::unique_ptr<HidReportPipe> pipe_;
    bool pipe_started_ = false;
    std::uint16_t pipe_port_ = 0;
    PermissionStore permissions_;
    bool started_ = false;
    bool enumerated_ = false;
    std::uint64_t next_id_ = 1;
    std::vector<std::unique_ptr<HidDevice>> devices_;   // in order of appearance
    std::map<std::string, std::string> id_by_key_;
};

// A service whose backend, made by `make_backend`, runs on an I/O thread of
// its own.
std::unique_ptr<HidService> make_threaded_hid_service(const std::function<std::unique_ptr<HidBackend>()>& make_backend,
                                                     PermissionStore permissions, QObject* parent = nullptr);

}  // namespace zkv::hid
