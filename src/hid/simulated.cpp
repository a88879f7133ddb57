// The simulated backend: the devices of the simulated mouse, served by the
// test's Node process on a local socket (tests/sim/socket.ts). Frames are a
// 4-byte big-endian length and UTF-8 JSON; bytes travel as base64. The host
// side is the same as for hidraw: raw node bytes in, raw node bytes out.
#include "hid/simulated.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocalSocket>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "hid/linux_nodes.h"
#include "hid/service.h"
#include "hid/testing.h"

namespace zkv::hid {

namespace {

using nlohmann::json;

constexpr int kProtocol = 1;
constexpr quint32 kMaxFrame = 1u << 20;

void log_line(const std::string& text) { std::fprintf(stderr, "zk-vorsel: HID (simulated): %s\n", text.c_str()); }

std::string b64(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toBase64().toStdString();
}

std::vector<std::uint8_t> unb64(const json& value) {
    if (!value.is_string()) return {};
    const QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(value.get<std::string>()));
    return {raw.begin(), raw.end()};
}

template <class T>
T member(const json& j, const char* key, T fallback) {
    const auto it = j.find(key);
    if (it == j.end()) return fallback;
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        return fallback;
    }
}

std::optional<Node> node_from_json(const json& j) {
    if (!j.is_object() || !j.contains("key")) return std::nullopt;
    Node n;
    n.key = member<std::string>(j, "key", "");
    if (n.key.empty()) return std::nullopt;
    n.node_path = "sim:" + n.key;
    n.vendor_id = member<std::uint16_t>(j, "vendorId", 0);
    n.product_id = member<std::uint16_t>(j, "productId", 0);
    n.product_name = member<std::string>(j, "productName", "");
    n.serial_number = member<std::string>(j, "serialNumber", "");
    n.physical_path = member<std::string>(j, "physicalPath", "");
    n.report_descriptor = unb64(j.value("reportDescriptor", json()));
    n.simulated = true;
    return n;
}

}  // namespace

class SimulatedBackend final : public QObject, public HidBackend {
public:
    explicit SimulatedBackend(std::string path) : path_(std::move(path)) {}

    ~SimulatedBackend() override {
        socket_.disconnect(this);
        socket_.abort();
    }

    void start(HidBackendListener* listener) override {
        listener_ = listener;
        QObject::connect(&socket_, &QLocalSocket::connected, this, [this] { send({{"type", "hello"}, {"protocol", kProtocol}}); });
        QObject::connect(&socket_, &QLocalSocket::readyRead, this, [this] { receive(); });
        QObject::connect(&socket_, &QLocalSocket::errorOccurred, this,
                         [this](QLocalSocket::LocalSocketError) { lost(socket_.errorString().toStdString()); });
        QObject::connect(&socket_, &QLocalSocket::disconnected, this, [this] { lost("the simulator closed the connection"); });
        socket_.connectToServer(QString::fromStdString(path_));
    }

    void open(const std::string& key, OpenDone done) override {
        const auto failed = [](std::string message) { return OpenError{OpenError::Kind::Failed, std::move(message)}; };
        if (!nodes_.count(key)) {
            QMetaObject::invokeMethod(
                this, [done = std::move(done), e = failed("the device is no longer connected")] { done(e); },
                Qt::QueuedConnection);
            return;
        }
        const std::uint64_t seq = next_seq_;
        request({{"type", "open"}, {"device", key}},
                [this, key, seq, failed, done = std::move(done)](Result<> answered) {
                    Result<void, OpenError> outcome;
                    const bool denied = denied_opens_.erase(seq) > 0;
                    if (!answered && denied && nodes_.count(key)) {
                        // As the kernel's node would answer: the node is there, this user may not open it.
                        outcome = OpenError{OpenError::Kind::PermissionDenied, permission_denied_text(nodes_[key])};
                    } else if (!answered) {
                        outcome = failed(answered.error().message);
                    } else if (nodes_.count(key)) {
                        open_.insert(key);
                    } else {
                        outcome = failed("the device is no longer connected");
                    }
                    done(std::move(outcome));
                });
    }

    // The test on the other end answers the permission chooser: `done` gets
    // the index of the offer picked, or nothing for a cancel.
    void choose(std::vector<Node> offers, std::function<void(std::optional<std::size_t>)> done) {
        json list = json::array();
        for (const auto& n : offers)
            list.push_back({{"vendorId", n.vendor_id},
                            {"productId", n.product_id},
                            {"productName", n.product_name},
                            {"serialNumber", n.serial_number},
                            {"physicalPath", n.physical_path}});
        const std::size_t count = offers.size();
        auto answer = std::make_shared<std::optional<std::size_t>>();
        pending_choices_[next_seq_] = answer;
        request({{"type", "choose"}, {"offers", list}}, [this, answer, count, done = std::move(done)](Result<> answered) {
            std::optional<std::size_t> pick = answered ? *answer : std::nullopt;
            if (pick && *pick >= count) pick.reset();
            done(pick);
        });
    }

    void close(const std::string& key) override {
        if (!open_.erase(key)) return;
        send({{"type", "close"}, {"device", key}});
    }

    void write(const std::string& key, std::vector<std::uint8_t> bytes, std::size_t given, Done done) override {
        if (!open_.count(key)) return finish(std::move(done), failure("the device is not open"));
        request({{"type", "write"}, {"device", key}, {"bytes", b64(bytes)}, {"sent", given}}, std::move(done));
    }

private:
    void finish(Done done, Result<> outcome) {
        QMetaObject::invokeMethod(
            this, [done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); },
            Qt::QueuedConnection);
    }

    void send(const json& message) {
        if (socket_.state() != QLocalSocket::ConnectedState) return;
        const std::string body = message.dump();
        QByteArray frame(4, '\0');
        const quint32 n = quint32(body.size());
        frame[0] = char(n >> 24);
        frame[1] = char(n >> 16);
        frame[2] = char(n >> 8);
        frame[3] = char(n);
        frame.append(body.data(), qsizetype(body.size()));
        socket_.write(frame);
    }

    void request(json message, Done done) {
        if (socket_.state() != QLocalSocket::ConnectedState) return finish(std::move(done), failure("the simulator is not connected"));
        const std::uint64_t seq = next_seq_++;
        message["seq"] = seq;
        pending_[seq] = std::move(done);
        send(message);
    }

    void receive() {
        buffer_.append(socket_.readAll());
        while (buffer_.size() >= 4) {
            const auto* p = reinterpret_cast<const unsigned char*>(buffer_.constData());
            const quint32 n = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
            if (n > kMaxFrame) {
                socket_.abort();
                return;
            }
            if (quint32(buffer_.size()) < 4 + n) return;
            const json message = json::parse(buffer_.constData() + 4, buffer_.constData() + 4 + n, nullptr, false);
            buffer_.remove(0, qsizetype(4 + n));
            if (message.is_object()) handle(message);
        }
    }

    void handle(const json& m) {
        const std::string type = member<std::string>(m, "type", "");
        if (type == "welcome") {
            if (member<int>(m, "protocol", 0) != kProtocol) {
                log_line("the simulator speaks another protocol version");
                socket_.abort();
                return;
            }
            for (const auto& d : m.value("devices", json::array()))
                if (auto node = node_from_json(d)) add(std::move(*node));
            enumerated();
        } else if (type == "added") {
            if (auto node = node_from_json(m.value("device", json()))) add(std::move(*node));
        } else if (type == "removed") {
            remove(member<std::string>(m, "device", ""));
        } else if (type == "input") {
            const std::string key = member<std::string>(m, "device", "");
            if (open_.count(key)) listener_->hid_input(key, unb64(m.value("bytes", json())));
        } else if (type == "done") {
            const auto seq = member<std::uint64_t>(m, "seq", 0);
            if (auto c = pending_choices_.find(seq); c != pending_choices_.end()) {
                if (m.contains("choice") && m["choice"].is_number_unsigned()) *c->second = m["choice"].get<std::size_t>();
                pending_choices_.erase(c);
            }
            const auto it = pending_.find(seq);
            if (it == pending_.end()) return;
            Done done = std::move(it->second);
            pending_.erase(it);
            Result<> outcome;
            if (m.contains("error")) outcome = failure(member<std::string>(m, "error", "failed"));
            if (member<std::string>(m, "code", "") == "EACCES") denied_opens_.insert(seq);
            done(std::move(outcome));
        }
    }

    void add(Node node) {
        const std::string key = node.key;
        if (nodes_.count(key)) remove(key);
        nodes_[key] = node;
        listener_->hid_node_added(std::move(node));
    }

    void remove(const std::string& key) {
        open_.erase(key);
        if (nodes_.erase(key)) listener_->hid_node_removed(key);
    }

    void enumerated() {
        if (enumerated_) return;
        enumerated_ = true;
        listener_->hid_enumerated();
    }

    // The simulator is gone: every device with it.
    void lost(const std::string& why) {
        if (lost_) return;
        lost_ = true;
        log_line("connection to " + path_ + " ended: " + why);
        auto pending = std::move(pending_);
        pending_.clear();
        pending_choices_.clear();
        for (auto& [seq, done] : pending) done(failure("the simulator went away"));
        std::vector<std::string> keys;
        for (const auto& [key, node] : nodes_) keys.push_back(key);
        for (const auto& key : keys) remove(key);
        enumerated();
    }

    std::string path_;
    QLocalSocket socket_;
    HidBackendListener* listener_ = nullptr;
    QByteArray buffer_;
    std::uint64_t next_seq_ = 1;
    std::map<std::uint64_t, Done> pending_;
    std::map<std::uint64_t, std::shared_ptr<std::optional<std::size_t>>> pending_choices_;
    std::map<std::string, Node> nodes_;
    std::set<std::string> open_;
    std::set<std::uint64_t> denied_opens_;   // answers that said "permission denied"
    bool enumerated_ = false;
    bool lost_ = false;
};

namespace {

// Offers the entries the dialog would show, one node of each physical
// device, to the test behind the socket, and takes its pick.
class SimulatorChooser final : public QObject, public HidChooser {
public:
    SimulatorChooser(const HidService& service, SimulatedBackend& backend) : service_(service), backend_(backend) {}

    void choose(std::vector<DeviceFilter> filters, Done done) override {
        auto entries = chooser_entries(service_, filters);
        std::vector<Node> offers;
        for (const auto& e : entries) {
            for (const HidDevice* d : service_.choosable_devices(filters)) {
                if (d->node.identity() != e.identity) continue;
                offers.push_back(d->node);
                break;
            }
        }
        // The backend runs on the service's I/O thread; its answer comes back
        // to this one, and is dropped if this chooser went meanwhile.
        QPointer<SimulatorChooser> self(this);
        SimulatedBackend* backend = &backend_;
        const auto answer = [self, entries = std::move(entries), done = std::move(done)](std::optional<std::size_t> pick) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, entries, done, pick] {
                    if (!self) return;
                    std::optional<DeviceIdentity> chosen;
                    if (pick && *pick < entries.size()) chosen = entries[*pick].identity;
                    done(chosen);
                },
                Qt::QueuedConnection);
        };
        QMetaObject::invokeMethod(
            backend, [backend, offers = std::move(offers), answer] { backend->choose(offers, answer); },
            Qt::QueuedConnection);
    }

private:
    const HidService& service_;
    SimulatedBackend& backend_;
};

}  // namespace

std::unique_ptr<HidBackend> make_simulated_backend(std::string socket_path) {
    return std::make_unique<SimulatedBackend>(std::move(socket_path));
}

std::unique_ptr<HidBackend> SimulatedHid::make_backend() {
    auto backend = std::make_unique<SimulatedBackend>(socket_path_);
    backend_ = backend.get();
    return backend;
}

std::unique_ptr<HidChooser> SimulatedHid::make_chooser(const HidService& service) {
    if (!backend_) return std::make_unique<CancellingChooser>();   // no backend of this run to ask
    return std::make_unique<SimulatorChooser>(service, *backend_);
}

}  // namespace zkv::hid
