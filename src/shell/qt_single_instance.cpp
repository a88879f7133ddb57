// The single-instance service on Linux.
//
// The first start takes an exclusive lock on "<id>-sim" in the user's runtime
// directory (flock: atomic, and released by the kernel when the process ends,
// so a crashed instance never blocks the next start) and listens on the local
// socket "<id>-siw" beside it, which only the same user may use.
//
// A start that finds the lock taken connects to the socket, sends its working
// directory and arguments and waits until the running instance has shown its
// window; it then ends with exit code 0 before any window or tray of its own
// exists. While the lock holder is still starting (no socket yet) it retries
// for a while; if the lock holder cannot be reached at all, it goes on as an
// independent instance.

#include "shell/qt_single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "shell/single_instance_protocol.h"

namespace zkv::shell {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFindRunningInstance = std::chrono::seconds(10);
constexpr int kAnswerTimeoutMs = 30'000;
constexpr int kClientTimeoutMs = 5'000;

bool same_user(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

std::string working_directory() {
    std::string buf(4096, '\0');
    if (::getcwd(buf.data(), buf.size()) == nullptr) return {};
    buf.resize(std::strlen(buf.c_str()));
    return is_valid_utf8(buf) ? buf : std::string();
}

bool write_all(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

enum class HandOver { Delivered, NoInstance };

// The second start's side: send the message and wait for the answer.
HandOver hand_over(const std::string& socket_path, const std::vector<std::uint8_t>& message) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socket_path.size() >= sizeof addr.sun_path) return HandOver::NoInstance;
    std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return HandOver::NoInstance;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || !same_user(fd)) {
        ::close(fd);
        return HandOver::NoInstance;
    }
    if (!write_all(fd, message.data(), message.size())) {
        ::close(fd);
        return HandOver::NoInstance;
    }
    // Wait until the running instance has shown its window (or gave up).
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, kAnswerTimeoutMs) < 0 && errno == EINTR) {
    }
    char answer;
    (void)::recv(fd, &answer, 1, 0);
    ::close(fd);
    return HandOver::Delivered;
}

class SingleInstanceService final : public Service {
public:
    explicit SingleInstanceService(SecondInstanceCallback callback) : callback_(std::move(callback)) {}

    std::string_view name() const override { return "single-instance"; }

    Result<InitOutcome> initialize(Application& app) override {
        app_ = &app;
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (dir.isEmpty()) {
            std::fprintf(stderr, "zk-vorsel: no runtime directory: a second start will not find this one\n");
            return InitOutcome::Continue;
        }
        const std::string& id = app.context().config.identity.identifier;
        const std::string lock_path = dir.toStdString() + "/" + single_instance_lock_name(id);
        const std::string socket_path = dir.toStdString() + "/" + single_instance_socket_name(id);
        const auto message = encode_handover(working_directory(), process_arguments());

        const auto deadline = Clock::now() + kFindRunningInstance;
        for (;;) {
            if (take_lock(lock_path)) {
                listen(socket_path);
                return InitOutcome::Continue;
            }
            if (hand_over(socket_path, message) == HandOver::Delivered) return InitOutcome::ExitSuccess;
            if (Clock::now() > deadline) {
                std::fprintf(stderr, "zk-vorsel: another instance holds %s but does not answer; starting anyway\n",
                             lock_path.c_str());
                return InitOutcome::Continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    void on_exit(Application&) override {
        // The socket goes now. The lock stays until the process has ended,
        // so a new start waits until this one has let go of the data folder.
        if (server_) {
            server_->close();
            delete server_.data();
        }
    }

private:
    bool take_lock(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        lock_fd_ = fd;   // held for the life of the process
        return true;
    }

    void listen(const std::string& path) {
        server_ = new QLocalServer(QCoreApplication::instance());
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        const QString name = QString::fromStdString(path);
        QLocalServer::removeServer(name);   // left behind by an instance that crashed
        if (!server_->listen(name)) {
            std::fprintf(stderr, "zk-vorsel: cannot listen on %s: %s\n", path.c_str(),
                         qPrintable(server_->errorString()));
            return;
        }
        QObject::connect(server_, &QLocalServer::newConnection, server_, [this] {
            while (QLocalSocket* s = server_->nextPendingConnection()) accept(s);
        });
    }

    void accept(QLocalSocket* socket) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!same_user(int(socket->socketDescriptor()))) {
            socket->abort();
            return;
        }
        QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer->constData());
            const std::size_t have = std::size_t(buffer->size());
            if (have < kHandoverHeaderSize) return;
            const auto size = handover_payload_size({bytes, kHandoverHeaderSize});
            if (!size) {
                socket->abort();   // not our message
                return;
            }
            if (have < kHandoverHeaderSize + *size) return;
            const Handover h = parse_handover_payload({bytes + kHandoverHeaderSize, *size});
            if (callback_ && app_) callback_(*app_, h.arguments, h.working_directory);
            socket->write("1", 1);
            socket->flush();
            socket->disconnectFromServer();
        });
    }

    SecondInstanceCallback callback_;
    Application* app_ = nullptr;
    int lock_fd_ = -1;
    QPointer<QLocalServer> server_;
};

}  // namespace

std::unique_ptr<Service> make_single_instance_service(SecondInstanceCallback callback) {
    return std::make_unique<SingleInstanceService>(std::move(callback));
}

}  // namespace zkv::shell
