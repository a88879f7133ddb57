#pragma once
// The report pipe: the page's output and input reports, carried between the
// page and the HID service's I/O thread over a WebSocket on the loopback
// interface, as bytes. The web channel carries everything else (listing,
// choosing, opening, closing, plugging), but it runs on the main thread,
// which the web engine shares: while it draws, an answer can wait there for
// hundreds of milliseconds on a loaded computer, longer than a device's reply
// window.
//
// Only the client that presents the current key may connect: the address
// carries it as its path ("ws://127.0.0.1:<port>/<key>"), and a new key (a
// new page document) shuts out the previous one's client. Anyone on the
// machine can reach the port; without the key nothing is read or written.
//
// Frames are binary messages, numbers little-endian:
//   page to host  01, call (u32), report id (u8), id length (u8), device id, data
//   host to page  02, call (u32), ok (u8: 1 or 0), on failure the reason (UTF-8)
//                 03, report id (u8), id length (u8), device id, data
// A frame of any other form ends the connection.
//
// Lives on the I/O thread, except where a member says otherwise.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "hid/result.h"

class QTcpServer;
class QWebSocket;
class QWebSocketServer;

namespace zkv::hid {

class HidReports;

class HidReportPipe final : public QObject {
public:
    // The largest message a page may send: a report's data is at most 4096 bytes here.
    static constexpr std::size_t kMaxMessage = 4096 + 7 + 255;

    explicit HidReportPipe(HidReports& reports);
    ~HidReportPipe() override;

    // Starts listening on a free loopback port; an error when none could be had.
    Result<> listen();
    std::uint16_t port() const { return port_; }   // any thread, once listen() returned

    // Any thread: from now on only the client presenting `key` may connect;
    // a client of another key is disconnected.
    void admit(const std::string& key);

private:
    void connected();
    void received(QWebSocket* client, const QByteArray& message);
    void send(const std::vector<std::uint8_t>& frame);
    void drop(QWebSocket* client);
    void shut_out_others();
    bool admitted(const std::string& path_key) const;

    HidReports& reports_;
    QTcpServer* tcp_ = nullptr;
    QWebSocketServer* server_ = nullptr;
    QPointer<QWebSocket> client_;   // the current key's client, if connected
    std::string client_key_;
    std::uint16_t port_ = 0;
    mutable std::mutex key_mutex_;
    std::string key_;               // guarded by key_mutex_
};

}  // namespace zkv::hid
