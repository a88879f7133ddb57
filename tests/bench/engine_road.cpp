// The web engine's own road between a page and its host, with nothing of the
// program on it: a bare web view whose page sends 64-byte binary frames over a
// loopback WebSocket to an echo server on a thread of its own (as the host's
// HID reports travel), and times each round trip until the echo's message
// event. What one exchange of the program costs above the device's latency
// cannot go below this. Prints the figures and exits.
//
//   engine_road [ROUNDS]   rounds of 60 round trips (default 9)

#include <unistd.h>

#include <QApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Runs on its own thread: answers every binary frame with the same bytes.
class Echo : public QObject {
public:
    void start() {
        server_ = new QWebSocketServer(QStringLiteral("echo"), QWebSocketServer::NonSecureMode, this);
        QObject::connect(server_, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* socket = server_->nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                                 [socket](const QByteArray& bytes) { socket->sendBinaryMessage(bytes); });
            }
        });
        // Accepted here, as the host's pipe does, to switch Nagle's algorithm off first.
        tcp_ = new QTcpServer(this);
        QObject::connect(tcp_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = tcp_->nextPendingConnection()) {
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                server_->handleConnection(socket);
            }
        });
        if (tcp_->listen(QHostAddress::LocalHost, 0)) port_.store(tcp_->serverPort());
    }
    int port() const { return port_.load(); }

private:
    QWebSocketServer* server_ = nullptr;
    QTcpServer* tcp_ = nullptr;
    std::atomic<int> port_{0};
};

QString page_html(int port, int rounds) {
    return QStringLiteral(R"(<!doctype html><html><body style="margin:0;background:#2a6f97"><script>
(async () => {
  const socket = new WebSocket("ws://127.0.0.1:%1/");
  socket.binaryType = "arraybuffer";
  await new Promise((open) => socket.addEventListener("open", open, { once: true }));
  const frame = new Uint8Array(64);
  const trip = () => new Promise((back) => {
    socket.addEventListener("message", back, { once: true });
    socket.send(frame);
  });
  for (let i = 0; i < 20; i++) await trip();
  const times = [];
  for (let round = 0; round < %2; round++) {
    for (let i = 0; i < 60; i++) {
      const t0 = performance.now();
      await trip();
      times.push(performance.now() - t0);
    }
    await new Promise((pause) => setTimeout(pause, 100));
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  const ms = (v) => v.toFixed(2);
  document.title = "result " + times.length + " round trips page -> host thread -> page over a loopback WebSocket (ms): " +
    "median " + ms(at(0.5)) + ", 90th percentile " + ms(at(0.9)) + ", fastest " + ms(times[0]);
})().catch((e) => { document.title = "failed " + e; });
</script></body></html>)")
        .arg(port)
        .arg(rounds);
}

}  // namespace

int main(int argc, char** argv) {
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QThread io;
    io.setObjectName(QStringLiteral("echo"));
    auto* echo = new Echo;
    echo->moveToThread(&io);
    QObject::connect(&io, &QThread::finished, echo, &QObject::deleteLater);
    io.start();
    QMetaObject::invokeMethod(echo, [echo] { echo->start(); }, Qt::BlockingQueuedConnection);
    if (echo->port() == 0) {
        std::fprintf(stderr, "engine_road: the echo server did not start\n");
        io.quit();
        io.wait();
        return 1;
    }

    QWebEngineView view;
    view.resize(800, 600);
    int code = 1;
    QObject::connect(view.page(), &QWebEnginePage::titleChanged, &app, [&](const QString& title) {
        if (title.startsWith(QStringLiteral("result "))) {
            QTextStream(stdout) << title.mid(7) << Qt::endl;
            code = 0;
            app.quit();
        } else if (title.startsWith(QStringLiteral("failed "))) {
            QTextStream(stderr) << "engine_road: " << title << Qt::endl;
            app.quit();
        }
    });
    view.setHtml(page_html(echo->port(), rounds), QUrl(QStringLiteral("http://localhost/")));
    view.show();
    const int result = QApplication::exec();
    io.quit();
    io.wait();
    return result != 0 ? result : code;
}
