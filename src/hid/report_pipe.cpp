/*
 * Carries binary WebSocket frames between one keyed client and HidReports. A TCP connection on the
 * loopback port is handed to the WebSocket server for its handshake, and connected() then keeps or
 * aborts the socket by the key in its path. A kept client's frames go through received() to
 * HidReports::write, whose outcome returns as a settled frame; input reports arrive through the
 * sink set in the constructor. client_ belongs to the pipe's own thread, while key_ is shared with
 * whichever thread calls admit() and is read under its mutex.
 */
#include "hid/report_pipe.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

#include "hid/reports.h"

namespace zkv::hid {

namespace {

constexpr std::uint8_t kWrite = 0x01;
constexpr std::uint8_t kSettled = 0x02;
constexpr std::uint8_t kInput = 0x03;
// The shortest write frame that can be accepted: an empty device id and no data.
constexpr std::size_t kWriteHead = 7;   // kind, call, report id, id length

// Lowest byte first, whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

QByteArray bytes_of(const std::vector<std::uint8_t>& frame) {
    return QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
}

// Compares without leaving the position of the first difference in the time taken.
bool same_key(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // A differing pair leaves a bit in diff that later pairs cannot clear: 'a' ^ 'c' is 0x02, so
    // diff ends nonzero.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Call 5 that succeeded becomes 02 05 00 00 00 01; after a failure the last byte is 00 and the
// message follows, running to the end of the frame.
std::vector<std::uint8_t> settled_frame(std::uint32_t call, const Result<>& outcome) {
    std::vector<std::uint8_t> out{kSettled};
    put_u32(out, call);
    out.push_back(outcome ? 1 : 0);
    if (!outcome) out.insert(out.end(), outcome.error().message.begin(), outcome.error().message.end());
    return out;
}

std::vector<std::uint8_t> input_frame(const std::string& id, std::uint8_t report_id,
                                      const std::vector<std::uint8_t>& data) {
    // The id's length has one byte in the frame, so a longer id is cut to 255 bytes to keep length
    // and content in step.
    const std::size_t id_length = std::min<std::size_t>(id.size(), 255);
    std::vector<std::uint8_t> out{kInput, report_id, std::uint8_t(id_length)};
    out.insert(out.end(), id.begin(), id.begin() + std::ptrdiff_t(id_length));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace

HidReportPipe::HidReportPipe(HidReports& reports) : reports_(reports) {
    server_ = new QWebSocketServer(QStringLiteral("zk-vorsel HID reports"), QWebSocketServer::NonSecureMode, this);
    server_->setMaxPendingConnections(4);
    server_->setHandshakeTimeout(5000);
    QObject::connect(server_, &QWebSocketServer::newConnection, this, [this] { connected(); });
    // Accepted here rather than by the WebSocket server, so that Nagle's algorithm can be
    // switched off first: a settled write and its reply travel back to back, and held
    // for the first one's acknowledgement, the reply would come some 40 ms late.
    tcp_ = new QTcpServer(this);
    QObject::connect(tcp_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = tcp_->nextPendingConnection()) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            server_->handleConnection(socket);
        }
    });
    // With no client connected, input reports are dropped here, not queued for the next one.
    reports_.set_sink([this](const std::string& id, std::uint8_t report_id, std::vector<std::uint8_t> data) {
        if (client_) send(input_frame(id, report_id, data));
    });
}

// The sink captures this pipe, so it must be emptied before the pipe goes. The HidReports object
// has to outlive the pipe for this call.
HidReportPipe::~HidReportPipe() { reports_.set_sink({}); }

Result<> HidReportPipe::listen() {
    // Port 0 lets the system pick a free port, so the number can only be read back after listening
    // succeeded.
    if (!tcp_->listen(QHostAddress::LocalHost, 0))
        return failure("the report pipe cannot listen on the loopback interface: " + tcp_->errorString().toStdString());
    port_ = tcp_->serverPort();
    return success();
}

void HidReportPipe::admit(const std::string& key) {
    {
        std::lock_guard lock(key_mutex_);
        key_ = key;
    }
    // The sockets belong to the pipe's thread, so the check is queued there. It compares with the
    // key current when it runs: a client already connected under the new key stays.
    QMetaObject::invokeMethod(this, [this] { shut_out_others(); }, Qt::QueuedConnection);
}

bool HidReportPipe::admitted(const std::string& path_key) const {
    std::lock_guard lock(key_mutex_);
    // An empty key admits nobody, which is the state before the first admit().
    return !key_.empty() && same_key(path_key, key_);
}

void HidReportPipe::shut_out_others() {
    if (client_ && !admitted(client_key_)) drop(client_);
}

void HidReportPipe::connected() {
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        socket->setMaxAllowedIncomingFrameSize(kMaxMessage);
        // A message may be split over several frames, so the frame limit alone would not bound its
        // total size.
        socket->setMaxAllowedIncomingMessageSize(kMaxMessage);
        // The path starts with a slash: "/abc" gives the key "abc".
        const std::string key = socket->requestUrl().path().mid(1).toStdString();
        if (!admitted(key)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (client_) drop(client_);   // the page connected again: its newest connection counts
        client_ = socket;
        client_key_ = key;
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                         [this, socket](const QByteArray& message) { received(socket, message); });
        QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket] { drop(socket); });
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // A socket already replaced must not clear its successor's place.
            if (client_ == socket) client_ = nullptr;
            socket->deleteLater();
        });
    }
}

void HidReportPipe::drop(QWebSocket* client) {
    // Cleared before abort(), so that a disconnected signal raised by it finds the client already
    // gone.
    if (client_ == client) client_ = nullptr;
    client->abort();
    client->deleteLater();
}

void HidReportPipe::received(QWebSocket* client, const QByteArray& message) {
    // A frame from a replaced socket is ignored.
    if (client != client_) return;
    const auto* p = reinterpret_cast<const std::uint8_t*>(message.constData());
    const std::size_t n = std::size_t(message.size());
    // The length check comes first because p[6] exists only in a frame of at least 7 bytes. With
    // p[6] = 3 the frame needs 10 bytes.
    if (n < kWriteHead || p[0] != kWrite || kWriteHead + p[6] > n) {
        std::fprintf(stderr, "zk-vorsel: HID: a report pipe frame of no known form; the connection ends\n");
        return drop(client);
    }
    const std::uint32_t call = std::uint32_t(p[1]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]) << 16 |
                               std::uint32_t(p[4]) << 24;
    const std::uint8_t report_id = p[5];
    const std::string id(reinterpret_cast<const char*>(p + kWriteHead), p[6]);
    // For n = 11 and an id of 3 bytes, the data starts at offset 10 and is 1 byte long. The span
    // points into message and holds only during this call.
    const std::span<const std::uint8_t> data(p + kWriteHead + p[6], n - kWriteHead - p[6]);
    // The outcome comes later, when the socket may be deleted; the QPointer is null by then.
    QPointer<QWebSocket> asker(client);
    reports_.write(id, report_id, data, [this, asker, call](Result<> outcome) {
        // The answer goes to the client that asked, while it is the current one.
        if (asker && asker == client_) asker->sendBinaryMessage(bytes_of(settled_frame(call, outcome)));
    });
}

// Needs a connected client: callers check client_ first.
void HidReportPipe::send(const std::vector<std::uint8_t>& frame) { client_->sendBinaryMessage(bytes_of(frame)); }

}  // namespace zkv::hid
