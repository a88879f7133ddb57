// The report pipe: a page's client with the current key writes and reads the
// open devices' reports as frames; any other client, and any frame of no
// known form, gets nothing; and no report waits for the main thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QUrl>
#include <QWebSocket>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hid/report_pipe.h"
#include "hid/reports.h"
#include "hid/service.h"
#include "test_support.h"

namespace zkv::hid {
namespace {

using testing::Bytes;
using testing::error_of;
using testing::FakeBackend;
using testing::kConfigDescriptor;

// Only a hung pipe ever reaches this; every wait ends on its condition.
constexpr int kSafetyMs = 20000;

// The mouse's vendor collection (report 2) beside a FIDO one (report 1).
const Bytes kVendorAndFido = {0x06, 0x01, 0xFF, 0x09, 0x10, 0xA1, 0x01, 0x85, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
                              0x08, 0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0x95, 0x3F, 0x09, 0x01, 0x91, 0x02, 0xC0,
                              0x06, 0xD0, 0xF1, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x20, 0x15, 0x00, 0x26,
                              0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x02, 0x09, 0x21, 0x15, 0x00, 0x26, 0xFF,
                              0x00, 0x75, 0x08, 0x95, 0x3F, 0x91, 0x02, 0xC0};

// Shorthand that gives each node of this file the same vendor and product id, so only the key and
// the descriptor tell two nodes apart. The one grant in SetUp relies on this.
Node node(std::string key, Bytes descriptor) { return testing::node(std::move(key), 0xA8A4, 0x2255, std::move(descriptor)); }

bool wait_for(const std::function<bool()>& condition) { return testing::wait_for(condition, kSafetyMs); }

// Builds a write frame as the page sends it: kind 0x01, the call number in four bytes, the report
// id, the length of the device id, the device id, then the data. Call 7 to report 0 with data 55
// 03 becomes 01 07 00 00 00 00, the length, the id, 55 03. The length has a single byte, so an id
// must stay under 256 characters.
Bytes write_frame(std::uint32_t call, const std::string& id, std::uint8_t report_id, const Bytes& data) {
    Bytes f{0x01};
    // Least significant byte first, whatever the byte order of the machine: call 7 gives 07 00 00
    // 00.
    for (int i = 0; i < 4; ++i) f.push_back(std::uint8_t(call >> (8 * i)));
    f.push_back(report_id);
    f.push_back(std::uint8_t(id.size()));
    f.insert(f.end(), id.begin(), id.end());
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// The QByteArray holds its own copy, so the source may go away before the socket has sent it.
QByteArray bytes(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// A page's end of the pipe.
struct Client {
    QWebSocket socket;
    // One entry for each binary message, in order of arrival. Tests that look at frames[0] after
    // earlier traffic clear this first.
    std::vector<Bytes> frames;
    bool connected = false;
    bool disconnected = false;

    // Connects the handlers before opening, so no signal can be missed. The handlers hold a
    // pointer to this object, which therefore has to stay where it is while the socket lives.
    explicit Client(const std::string& address) {
        QObject::connect(&socket, &QWebSocket::connected, [this] { connected = true; });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { disconnected = true; });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived,
                         [this](const QByteArray& m) { frames.emplace_back(m.begin(), m.end()); });
        // Returns at once. The outcome shows only in the two flags, and only while the event loop
        // runs.
        socket.open(QUrl(QString::fromStdString(address)));
    }
    void send(const Bytes& frame) { socket.sendBinaryMessage(bytes(frame)); }
};

// Replaces whatever follows the last slash, which is where the key stands, and keeps the host and
// port. An empty key leaves an address that ends in the slash.
std::string with_key(const std::string& address, const std::string& key) {
    return address.substr(0, address.rfind('/') + 1) + key;
}

// Runs the service, the pipe and the clients on one thread, so nothing moves unless a test waits
// through wait_for. A failed ASSERT in SetUp keeps the test body from running, so the tests may
// count on both devices being open.
class HidPipeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensure_application(); }

    // The service on this thread, with the mouse's configuration node and a
    // mixed node, both granted and opened.
    void SetUp() override {
        auto backend = std::make_unique<FakeBackend>(
            std::vector<Node>{node("config", kConfigDescriptor), node("mixed", kVendorAndFido)}, false);
        // Taken before the move, which leaves the unique_ptr empty. The service owns the backend;
        // the test only looks into it and feeds it input.
        backend_ = backend.get();
        service_ = std::make_unique<HidService>(std::move(backend), PermissionStore(std::nullopt));
        service_->start();
        ASSERT_TRUE(wait_for([&] { return service_->enumerated(); }));
        // The service hands out its own ids, so the tests look them up by node key.
        for (const HidDevice* d : service_->devices()) ids_[d->node.key] = d->id;
        // Only "config" is granted, yet "mixed" opens below as well: the grant reaches the other
        // node with the same ids.
        ASSERT_EQ(error_of(service_->grant(ids_["config"])), std::nullopt);
        for (const auto& [key, id] : ids_) {
            // The callback writes to this local of the loop, so each open is awaited before the
            // next one starts.
            bool done = false;
            service_->open(id, [&](Result<void, OpenError> outcome) {
                EXPECT_TRUE(outcome.ok());
                done = true;
            });
            ASSERT_TRUE(wait_for([&] { return done; }));
        }
        address_ = service_->report_pipe_address(std::string(64, 'k'));
        // rfind from position 0 is a test for the prefix. The port after it is not fixed, so only
        // the start is compared.
        ASSERT_EQ(address_.rfind("ws://127.0.0.1:", 0), 0u) << address_;
    }

    // A client of the current key, connected.
    std::unique_ptr<Client> connected_client() {
        auto c = std::make_unique<Client>(address_);
        // Waiting for either flag lets a refused client fail at once instead of after the whole
        // safety time. Both are checked next, since connected stays true after a later disconnect.
        EXPECT_TRUE(wait_for([&] { return c->connected || c->disconnected; }));
        EXPECT_TRUE(c->connected && !c->disconnected);
        return c;
    }

    FakeBackend* backend_ = nullptr;
    std::unique_ptr<HidService> service_;
    std::map<std::string, std::string> ids_;
    std::string address_;
};

TEST_F(HidPipeTest, TheCurrentKeysClientWritesAndReads) {
    auto client = connected_client();
    client->send(write_frame(7, ids_["config"], 0, {0x55, 0x03}));
    ASSERT_TRUE(wait_for([&] { return !client->frames.empty(); }));
    EXPECT_EQ(client->frames[0], (Bytes{0x02, 7, 0, 0, 0, 1}));   // settled, call 7, ok
    ASSERT_EQ(backend_->written.size(), 1u);
    // One byte for the report id, 0 here, and 64 for the report. The two data bytes sit at 1 and 2
    // and the other 62 stay zero.
    Bytes padded(65, 0);
    padded[1] = 0x55;
    padded[2] = 0x03;
    EXPECT_EQ(backend_->written[0], (std::pair<std::string, Bytes>{"config", padded}));

    // The node's answer reaches the client as the device's input report.
    Bytes reply(64, 0x11);
    // The reports of this node carry no id, so 0xAA is already data and all 64 bytes must come
    // through. The frame expected below is kind 0x03, report id 0, the id's length, the id and
    // those 64 bytes.
    reply[0] = 0xAA;
    backend_->listener_->hid_input("config", reply);
    ASSERT_TRUE(wait_for([&] { return client->frames.size() == 2; }));
    const std::string& id = ids_["config"];
    Bytes expected{0x03, 0, std::uint8_t(id.size())};
    expected.insert(expected.end(), id.begin(), id.end());
    expected.insert(expected.end(), reply.begin(), reply.end());
    EXPECT_EQ(client->frames[1], expected);
}

TEST_F(HidPipeTest, WritesThatCannotGoOutAreSettledWithTheReason) {
    struct Case {
        const char* name;
        std::string device;
        std::uint8_t report_id;
        Bytes data;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a device that is not open", "hid-999", 0, {0x55}, "the device is not open"},
        {"a protected report", "mixed", 1, {0x01}, "the report is protected"},
        {"longer than the report", "config", 0, Bytes(65, 0x55), "output report 0 takes at most 64 bytes, not 65"},
        {"a report the device does not declare", "config", 4, {0x01}, "only report id 0 can be sent"},
    };
    auto client = connected_client();
    // Grows with each case, so a settled frame is known to answer this write and not an earlier
    // one. It stays below 256, which is why only the low byte is compared.
    std::uint32_t call = 1;
    for (const auto& c : cases) {
        // A name that is no node key is used as the device id itself, which is how the first case
        // gets an id the service does not know.
        const std::string device = ids_.count(c.device) ? ids_[c.device] : c.device;
        client->frames.clear();
        client->send(write_frame(call, device, c.report_id, c.data));
        ASSERT_TRUE(wait_for([&] { return !client->frames.empty(); })) << c.name;
        const Bytes& f = client->frames[0];
        // Guards the iterators below, which step over the six bytes of kind, call number and
        // result. The reason is the text after them.
        ASSERT_GE(f.size(), 6u) << c.name;
        EXPECT_EQ(Bytes(f.begin(), f.begin() + 6), (Bytes{0x02, std::uint8_t(call), 0, 0, 0, 0})) << c.name;
        EXPECT_NE(std::string(f.begin() + 6, f.end()).find(c.reason), std::string::npos)
            << c.name << ": " << std::string(f.begin() + 6, f.end());
        ++call;
    }
    EXPECT_TRUE(backend_->written.empty());
    // The protected report never reaches the client either; the vendor one does.
    Bytes fido(64, 0x11), vendor(64, 0x22);
    fido[0] = 1;
    vendor[0] = 2;
    client->frames.clear();
    // The protected report goes in first, so if it were passed on it would arrive ahead of the
    // vendor one. The extra round of events below gives a second frame the chance to show up
    // before the count is checked.
    backend_->listener_->hid_input("mixed", fido);
    backend_->listener_->hid_input("mixed", vendor);
    ASSERT_TRUE(wait_for([&] { return !client->frames.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(client->frames.size(), 1u);
    EXPECT_EQ(client->frames[0][1], 2);
}

TEST_F(HidPipeTest, OnlyTheCurrentKeysClientIsAdmitted) {
    const std::string key(64, 'k');
    // No key, a wrong one of the right length, one character too many, one too few, and the right
    // key with a slash after it: only an exact match may pass.
    for (const std::string& other : {std::string(), std::string(64, 'x'), key + "k", key.substr(0, 63), key + "/"}) {
        Client intruder(with_key(address_, other));
        // Whether the client saw itself connected first is left open. What counts is that it ends
        // up disconnected without having received a frame.
        ASSERT_TRUE(wait_for([&] { return intruder.disconnected; })) << "key \"" << other << "\"";
        EXPECT_TRUE(intruder.frames.empty());
    }
    // A page of the same document that connects again takes the place of its first connection.
    auto first = connected_client();
    auto second = connected_client();
    ASSERT_TRUE(wait_for([&] { return first->disconnected; }));

    // A new document's key shuts out the old one's client, connected or new.
    const std::string next = service_->report_pipe_address(std::string(64, 'n'));
    // Only the key changes. The pipe keeps its host and port.
    EXPECT_EQ(next, with_key(address_, std::string(64, 'n')));
    ASSERT_TRUE(wait_for([&] { return second->disconnected; }));
    Client late(address_);
    ASSERT_TRUE(wait_for([&] { return late.disconnected; }));
    EXPECT_TRUE(backend_->written.empty());

    Client current(next);
    ASSERT_TRUE(wait_for([&] { return current.connected || current.disconnected; }));
    EXPECT_FALSE(current.disconnected);
    // The devices were opened before the key changed. That this write succeeds shows that a new
    // key ends connections but leaves the devices open.
    current.send(write_frame(1, ids_["config"], 0, {0x55}));
    ASSERT_TRUE(wait_for([&] { return !current.frames.empty(); }));
    EXPECT_EQ(current.frames[0], (Bytes{0x02, 1, 0, 0, 0, 1}));
}

TEST_F(HidPipeTest, FramesOfNoKnownFormEndTheConnection) {
    const std::string& id = ids_["config"];
    Bytes id_too_long = write_frame(1, id, 0, {});
    // Byte 6 is the length of the id. With no data behind the id, a length one higher points one
    // byte past the end of the frame.
    id_too_long[6] = std::uint8_t(id.size() + 1);
    // The data alone has the size of the limit, so the seven bytes of head and the id put the
    // frame over it.
    Bytes oversized = write_frame(1, id, 0, Bytes(HidReportPipe::kMaxMessage, 0x55));
    const std::vector<std::pair<const char*, std::optional<Bytes>>> cases = {
        {"an empty frame", Bytes{}},
        {"a frame of another kind", Bytes{0x09, 1, 0, 0, 0, 0, 0}},
        {"a settled frame from the page", Bytes{0x02, 1, 0, 0, 0, 1}},
        {"a head cut short", Bytes{0x01, 1, 0, 0}},
        {"an id longer than the frame", id_too_long},
        {"larger than a report can be", oversized},
        {"text instead of bytes", std::nullopt},
    };
    for (const auto& [name, frame] : cases) {
        auto client = connected_client();
        // Tests whether there is a frame, not whether it has bytes, so the empty frame is sent as
        // binary and only nullopt becomes text.
        if (frame) client->send(*frame);
        else client->socket.sendTextMessage(QStringLiteral("hello"));
        ASSERT_TRUE(wait_for([&] { return client->disconnected; })) << name;
        EXPECT_TRUE(client->frames.empty()) << name;
    }
    EXPECT_TRUE(backend_->written.empty());
    // The pipe goes on serving the page.
    auto client = connected_client();
    client->send(write_frame(2, id, 0, {0x55}));
    ASSERT_TRUE(wait_for([&] { return !client->frames.empty(); }));
    EXPECT_EQ(client->frames[0], (Bytes{0x02, 2, 0, 0, 0, 1}));
}

// The program's service runs its backend and the pipe on a thread of their
// own. Here the main thread is held while a client on a third thread writes
// and waits for the device's answer: had either passed the main thread, it
// could not arrive before the main thread is let go.
TEST(HidPipeThreadTest, ReportsDoNotWaitForTheMainThread) {
    testing::ensure_application();
    // Takes a function that makes the backend, not a finished one as HidService does. No test code
    // calls hid_input here, so the answer has to come from the backend itself.
    auto service = make_threaded_hid_service(
        [] { return std::make_unique<FakeBackend>(std::vector<Node>{node("config", kConfigDescriptor)}, true); },
        PermissionStore(std::nullopt));
    service->start();
    ASSERT_TRUE(wait_for([&] { return service->enumerated(); }));
    const std::string id = service->devices().at(0)->id;
    ASSERT_EQ(error_of(service->grant(id)), std::nullopt);
    bool opened = false;
    service->open(id, [&](Result<void, OpenError> outcome) { opened = outcome.ok(); });
    ASSERT_TRUE(wait_for([&] { return opened; }));
    const std::string address = service->report_pipe_address(std::string(64, 'k'));

    QThread page;
    page.start();
    // Made without a parent, since Qt does not move an object that has one to another thread.
    // Naming the client as context in the connections below makes their lambdas run on the page's
    // thread.
    auto* client = new QWebSocket;
    client->moveToThread(&page);
    std::promise<std::vector<Bytes>> answered;
    auto frames = std::make_shared<std::vector<Bytes>>();
    QObject::connect(client, &QWebSocket::connected, client,
                     [client, id] { client->sendBinaryMessage(bytes(write_frame(1, id, 0, {0x55, 0x30}))); });
    QObject::connect(client, &QWebSocket::binaryMessageReceived, client, [&answered, frames](const QByteArray& m) {
        frames->emplace_back(m.begin(), m.end());
        // Exactly at the second frame, since setting a promise twice throws. The main thread gets
        // a copy and never touches the vector that the page's thread fills.
        if (frames->size() == 2) answered.set_value(*frames);
    });
    // The client lives on the other thread, so this call is queued there and the socket is opened
    // on its own thread.
    QMetaObject::invokeMethod(client, [client, address] { client->open(QUrl(QString::fromStdString(address))); });

    // Held: nothing of the main thread's event loop runs until the answer is in.
    auto got = answered.get_future();
    // Blocks on the future and not through wait_for, which would run the event loop and let a
    // report pass through the main thread unnoticed.
    ASSERT_EQ(got.wait_for(std::chrono::milliseconds(kSafetyMs)), std::future_status::ready);
    const auto answer = got.get();
    EXPECT_EQ(answer[0], (Bytes{0x02, 1, 0, 0, 0, 1}));
    // Three bytes of head, the id, and at least the two data bytes that are read below.
    ASSERT_GE(answer[1].size(), 3u + id.size() + 2);
    EXPECT_EQ(answer[1][0], 0x03);
    EXPECT_EQ(answer[1][3 + id.size()], 0xAA);
    EXPECT_EQ(answer[1][4 + id.size()], 0x55);

    QMetaObject::invokeMethod(client, [client] { client->deleteLater(); });
    page.quit();
    // The thread has to end before this function returns: its lambdas refer to the local promise,
    // and a QThread must not be destroyed while it runs.
    page.wait();
    service.reset();
}

}  // namespace
}  // namespace zkv::hid
