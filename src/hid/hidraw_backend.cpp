// The hidraw backend: every /dev/hidraw* node with its HID parent's ids,
// name, serial number, physical path and report descriptor; plugging and
// unplugging from a udev monitor on the backend's own event loop; reads
// through a socket notifier per open node; writes on one worker thread, since
// a write blocks until the device has taken the report.

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "hid/backend.h"
#include "hid/linux_nodes.h"

namespace zkv::hid {

namespace {

// An open node's file descriptor, shared with writes under way so that a
// close never pulls it from under the worker.
struct NodeFd {
    explicit NodeFd(int f) : fd(f) {}
    // The descriptor closes when the last shared_ptr goes: the one in open_, or one held by a
    // write still queued or running.
    ~NodeFd() {
        if (fd >= 0) ::close(fd);
    }
    // Not copyable, because a second owner of the same number would close it twice.
    NodeFd(const NodeFd&) = delete;
    NodeFd& operator=(const NodeFd&) = delete;
    const int fd;
    // Set on the backend's thread and read on the writer thread, hence atomic. It means that the
    // node was closed for its users; the descriptor itself may stay open a little longer.
    std::atomic<bool> closed{false};
};

std::string property(udev_device* d, const char* name) {
    const char* v = udev_device_get_property_value(d, name);
    return v ? v : "";
}

// An unreadable file and an empty one both give an empty vector.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The node as the service wants it, or nothing for a node without a usable
// HID parent.
std::optional<Node> node_from_udev(udev_device* raw) {
    const char* syspath = udev_device_get_syspath(raw);
    const char* devnode = udev_device_get_devnode(raw);
    // The parent belongs to raw and takes no reference of its own, so it is not unreferenced here
    // and must not be used after raw is released.
    udev_device* parent = udev_device_get_parent_with_subsystem_devtype(raw, "hid", nullptr);
    if (!syspath || !devnode || !parent) return std::nullopt;
    const auto ids = parse_hid_id(property(parent, "HID_ID"));
    if (!ids) return std::nullopt;
    Node node;
    // The syspath is the key throughout: the monitor's remove event carries it too, so a node can
    // be found again when its HID parent can no longer be read.
    node.key = syspath;
    node.node_path = devnode;
    node.vendor_id = ids->vendor_id;
    node.product_id = ids->product_id;
    node.product_name = property(parent, "HID_NAME");
    node.serial_number = property(parent, "HID_UNIQ");
    node.physical_path = physical_device_path(property(parent, "HID_PHYS"));
    // Without HID_PHYS the HID parent's own syspath stands in, so the physical path is not left
    // empty.
    if (node.physical_path.empty()) node.physical_path = udev_device_get_syspath(parent);
    node.report_descriptor = read_file(std::string(udev_device_get_syspath(parent)) + "/report_descriptor");
    return node;
}

// The maps and the listener are used on the backend's thread only. The writer thread gets a shared
// descriptor and copies of what it needs, and posts its outcome back. Completion callbacks go
// through the event loop, so none runs inside the call that asked for it.
class HidrawBackend final : public QObject, public HidBackend {
public:
    HidrawBackend() {
        writer_thread_.setObjectName(QStringLiteral("hidraw-writer"));
        // Has no parent, since Qt does not move an object with a parent to another thread. It
        // exists only as the target that makes queued writes run on writer_thread_; deleteLater
        // frees it when that thread finishes.
        writer_ = new QObject;
        writer_->moveToThread(&writer_thread_);
        QObject::connect(&writer_thread_, &QThread::finished, writer_, &QObject::deleteLater);
        writer_thread_.start();
    }

    ~HidrawBackend() override {
        // Marks each node closed first, so that a write the worker has yet to begin does not reach
        // the device.
        for (auto& [key, open] : open_) open.fd->closed = true;
        open_.clear();
        writer_thread_.quit();
        // The worker's code uses this to post its outcome, so the thread must have ended before
        // the members go. A write that is blocked in the device delays destruction until it
        // returns.
        writer_thread_.wait();
        // The notifier watches the monitor's socket and so goes before the monitor that owns the
        // socket.
        delete monitor_notifier_;
        if (monitor_) udev_monitor_unref(monitor_);
        if (udev_) udev_unref(udev_);
    }

    void start(HidBackendListener* listener) override {
        listener_ = listener;
        udev_ = udev_new();
        if (!udev_) {
            std::fprintf(stderr, "zk-vorsel: HID: libudev is not available; no HID devices can be found\n");
            // The listener still hears that enumeration is over, with no nodes, and hears it only
            // after start() has returned.
            QMetaObject::invokeMethod(this, [this] { listener_->hid_enumerated(); }, Qt::QueuedConnection);
            return;
        }
        start_monitor();

        // Listed after the monitor is running, so nothing plugged in between is missed.
        std::vector<Node> found;
        if (udev_enumerate* e = udev_enumerate_new(udev_)) {
            udev_enumerate_add_match_subsystem(e, "hidraw");
            udev_enumerate_scan_devices(e);
            udev_list_entry* entry;
            udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
                if (udev_device* d = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry))) {
                    if (auto node = node_from_udev(d)) found.push_back(std::move(*node));
                    udev_device_unref(d);
                }
            }
            udev_enumerate_unref(e);
        }
        // Queued so that the listener gets no call from within start(). A node that both the scan
        // and the monitor report goes through add() twice, which the listener sees as added,
        // removed and added again.
        QMetaObject::invokeMethod(
            this,
            [this, found = std::move(found)]() mutable {
                for (auto& node : found) add(std::move(node));
                listener_->hid_enumerated();
            },
            Qt::QueuedConnection);
    }

    void open(const std::string& key, OpenDone done) override {
        // Starts as success, which is also the answer for a node that is already open: its
        // descriptor and notifier are kept.
        Result<void, OpenError> outcome;
        const auto failed = [](std::string message) { return OpenError{OpenError::Kind::Failed, std::move(message)}; };
        const auto it = nodes_.find(key);
        if (it == nodes_.end()) {
            outcome = failed("the device is no longer connected");
        } else if (!open_.count(key)) {
            const Node& node = it->second;
            // O_NONBLOCK lets drain() read until nothing is left without stalling the loop;
            // O_CLOEXEC keeps the descriptor out of programs this process starts.
            const int fd = ::open(node.node_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                // Kept at once, because building the messages below may change errno.
                const int err = errno;
                if (err == EACCES || err == EPERM)
                    outcome = OpenError{OpenError::Kind::PermissionDenied, permission_denied_text(node)};
                else if (err == ENOENT || err == ENODEV || err == ENXIO)
                    outcome = failed("the device is no longer connected");
                else
                    outcome = failed("cannot open " + node.node_path + ": " + std::strerror(err));
            } else {
                OpenNode& open = open_[key];
                open.fd = std::make_shared<NodeFd>(fd);
                open.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
                QObject::connect(open.notifier.get(), &QSocketNotifier::activated, this, [this, key] { drain(key); });
            }
        }
        QMetaObject::invokeMethod(
            this, [done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); },
            Qt::QueuedConnection);
    }

    void close(const std::string& key) override {
        const auto it = open_.find(key);
        if (it == open_.end()) return;
        // The flag comes before the erase, as writes under way share this NodeFd and look at it.
        // The erase ends reading immediately, but the descriptor stays open until the last such
        // write lets go of it.
        it->second.fd->closed = true;
        open_.erase(it);
    }

    void write(const std::string& key, std::vector<std::uint8_t> bytes, std::size_t, Done done) override {
        const auto it = open_.find(key);
        if (it == open_.end()) {
            finish(std::move(done), failure("the device is not open"));
            return;
        }
        std::shared_ptr<NodeFd> fd = it->second.fd;
        // The path serves only the error texts; the key stands in if the node is no longer listed.
        const std::string path = nodes_.count(key) ? nodes_[key].node_path : key;
        QMetaObject::invokeMethod(
            writer_,
            [this, fd, path, bytes = std::move(bytes), done = std::move(done)]() mutable {
                Result<> outcome;
                // A write can wait behind others in the queue, and the node may have been closed
                // meanwhile.
                if (fd->closed) {
                    outcome = failure("the device was closed");
                } else {
                    ssize_t n;
                    // A signal that interrupts the call before anything was written is no failure,
                    // so the same bytes are tried again.
                    do n = ::write(fd->fd, bytes.data(), bytes.size());
                    while (n < 0 && errno == EINTR);
                    if (n < 0) outcome = failure("writing to " + path + " failed: " + std::strerror(errno));
                    else if (std::size_t(n) != bytes.size()) outcome = failure("writing to " + path + " was cut short");
                }
                // Back on the backend's thread; dropped if the backend is gone by then.
                QMetaObject::invokeMethod(
                    this,
                    [fd, done = std::move(done), outcome = std::move(outcome)]() mutable {
                        // A close that came while the write ran turns success into failure; an
                        // error from the write itself is kept as it is.
                        if (outcome && fd->closed) outcome = failure("the device was closed");
                        done(std::move(outcome));
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

private:
    // Members are destroyed in reverse order, so the notifier stops watching before the descriptor
    // can close. Keep fd declared first.
    struct OpenNode {
        std::shared_ptr<NodeFd> fd;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    void finish(Done done, Result<> outcome) {
        QMetaObject::invokeMethod(
            this, [done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); },
            Qt::QueuedConnection);
    }

    void start_monitor() {
        // The "udev" source delivers events after udev has handled its rules, so a new node
        // already has its permissions and properties; the "kernel" source would be too early. The
        // filter is set before receiving is enabled.
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0) {
            std::fprintf(stderr, "zk-vorsel: HID: cannot watch for plugged devices (udev monitor unavailable)\n");
            if (monitor_) udev_monitor_unref(monitor_);
            // Null tells the destructor that there is nothing to release. start() goes on to list
            // the devices already present.
            monitor_ = nullptr;
            return;
        }
        const int fd = udev_monitor_get_fd(monitor_);
        // The monitor's socket must not block the backend's loop.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        monitor_notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(monitor_notifier_, &QSocketNotifier::activated, this, [this] { monitor_event(); });
    }

    void monitor_event() {
        // One activation may stand for several events, so the socket is emptied; the null that
        // ends the loop relies on it being non-blocking.
        while (udev_device* d = udev_monitor_receive_device(monitor_)) {
            const char* action = udev_device_get_action(d);
            const char* syspath = udev_device_get_syspath(d);
            if (action && syspath) {
                // Actions other than add and remove are ignored.
                if (std::strcmp(action, "add") == 0) {
                    if (auto node = node_from_udev(d)) add(std::move(*node));
                } else if (std::strcmp(action, "remove") == 0) {
                    remove(syspath);
                }
            }
            udev_device_unref(d);
        }
    }

    void add(Node node) {
        // A node seen again under the same name (a missed removal) is a new device.
        if (nodes_.count(node.key)) remove(node.key);
        const std::string key = node.key;
        // The map keeps a copy, made before the listener is told, so the listener can already open
        // the node from within its callback.
        nodes_[key] = node;
        listener_->hid_node_added(std::move(node));
    }

    void remove(const std::string& key) {
        // Closed first, so the node is no longer open when the listener hears of its removal.
        // Nodes that were never listed, such as those without a usable HID parent, erase nothing
        // and are not reported.
        close(key);
        if (nodes_.erase(key)) listener_->hid_node_removed(key);
    }

    void drain(const std::string& key) {
        // hidraw hands out one report per read, so each round of the loop passes exactly one
        // report on.
        std::uint8_t buf[16384];
        for (;;) {
            // Looked up again each round, because the listener may close the node while it handles
            // a report.
            const auto it = open_.find(key);
            if (it == open_.end()) return;
            const ssize_t n = ::read(it->second.fd->fd, buf, sizeof buf);
            if (n > 0) {
                listener_->hid_input(key, std::vector<std::uint8_t>(buf, buf + n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n < 0 && errno == EINTR) continue;
            // The text is taken before close(), which may change errno.
            const std::string error = n == 0 ? "the device closed" : std::strerror(errno);
            // Closed before the listener is told, so that it finds the node closed and may open it
            // again.
            close(key);
            listener_->hid_read_failed(key, failure("reading failed: " + error));
            return;
        }
    }

    HidBackendListener* listener_ = nullptr;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* monitor_notifier_ = nullptr;
    // Every node reported to the listener and not yet removed, by syspath.
    std::map<std::string, Node> nodes_;
    // The nodes that are open now, under the same keys.
    std::map<std::string, OpenNode> open_;
    QThread writer_thread_;
    QObject* writer_ = nullptr;
};

}  // namespace

std::unique_ptr<HidBackend> make_hidraw_backend() { return std::make_unique<HidrawBackend>(); }

}  // namespace zkv::hid
