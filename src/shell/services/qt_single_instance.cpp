// The single-instance service on Linux.
//
// The instance lock guards the data folder: the first start takes an
// exclusive lock on "<id>-sim" inside the application's data folder (flock:
// atomic, and released by the kernel when the process ends, so a crashed
// instance never blocks the next start), writes its process id and the path
// of its hand-over socket into it, and listens on the local socket "<id>-siw"
// in the user's runtime directory, which only the same user may use.
//
// A start that finds the lock taken connects to the socket the lock names
// (else the one in its own runtime directory), sends its working directory
// and arguments and waits until the running instance has shown its window;
// it then ends with exit code 0 before any window or tray of its own exists.
// While the lock holder is still starting (no socket yet) it tries again.
// The whole hand-over is bounded: when the lock holder does not answer in
// time (it hangs, or is stopped), start-up ends with one line saying so and
// exit code 101; a second instance never runs on the same data folder.

#include "shell/services/qt_single_instance.h"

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
#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/app_context.h"
#include "shell/data_folder.h"
#include "shell/services/single_instance_protocol.h"

namespace zkv::shell {

namespace {

using Clock = std::chrono::steady_clock;
// The whole hand-over, from the first try to the running instance's answer.
constexpr auto kHandOverLimit = std::chrono::seconds(10);
constexpr int kClientTimeoutMs = 5'000;

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(left);
}

// Waits for the events on fd until the deadline; false when it passed.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remaining_ms(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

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

bool write_all(int fd, const std::uint8_t* p, std::size_t n, Clock::time_point deadline) {
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            if (!wait_for(fd, POLLOUT, deadline)) return false;
            continue;
        }
        if (w <= 0) return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

enum class HandOver { Delivered, NoAnswer, NoInstance };

// The second start's side: send the message and wait for the answer, all
// before the deadline.
HandOver hand_over(const std::string& socket_path, const std::vector<std::uint8_t>& message,
                   Clock::time_point deadline) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socket_path.empty() || socket_path.size() >= sizeof addr.sun_path) return HandOver::NoInstance;
    std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return HandOver::NoInstance;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // A full backlog: the listener is there but busy.
        if (errno != EAGAIN && errno != EINPROGRESS) return HandOver::NoInstance;
        if (!wait_for(fd, POLLOUT, deadline)) return HandOver::NoAnswer;
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return HandOver::NoInstance;
    }
    if (!same_user(fd)) return HandOver::NoInstance;
    if (!write_all(fd, message.data(), message.size(), deadline)) return HandOver::NoAnswer;
    // Wait until the running instance has shown its window.
    for (;;) {
        if (!wait_for(fd, POLLIN, deadline)) return HandOver::NoAnswer;
        char answer;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n == 1) return HandOver::Delivered;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Closed without an answer: the instance is ending; try again.
        return HandOver::NoInstance;
    }
}

// What the lock holder wrote into the lock: its process id and the path of
// its hand-over socket, one per line.
struct LockOwner {
    std::string pid;
    std::string socket_path;
};

LockOwner read_lock_owner(const std::string& lock_path) {
    LockOwner owner;
    std::ifstream in(lock_path);
    std::getline(in, owner.pid);
    std::getline(in, owner.socket_path);
    return owner;
}

class SingleInstanceService final : public Service {
public:
    explicit SingleInstanceService(SecondInstanceCallback callback) : callback_(std::move(callback)) {}

    std::string_view name() const override { return "single-instance"; }

    Result<InitOutcome> initialize(Application& app) override {
        app_ = &app;
        const std::string& id = app.context().config.identity.identifier;
        const auto folder = data_folder(id);
        if (!folder) return failure("no data folder: neither XDG_DATA_HOME nor HOME is an absolute path");
        std::error_code ec;
        std::filesystem::create_directories(*folder, ec);
        if (ec) return failure("cannot create the data folder " + folder->string() + ": " + ec.message());
        const std::string lock_path = (*folder / single_instance_lock_name(id)).string();

        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        const std::string socket_path =
            runtime.isEmpty() ? std::string() : runtime.toStdString() + "/" + single_instance_socket_name(id);
        const auto message = encode_handover(working_directory(), process_arguments());

        const auto deadline = Clock::now() + kHandOverLimit;
        HandOver last = HandOver::NoInstance;
        LockOwner owner;
        for (;;) {
            auto locked = take_lock(lock_path);
            if (!locked) return locked.error();
            if (*locked) {
                write_owner(socket_path);
                if (socket_path.empty())
                    std::fprintf(stderr, "zk-vorsel: no runtime directory: a second start will not find this one\n");
                else
                    listen(socket_path);
                return InitOutcome::Continue;
            }
            owner = read_lock_owner(lock_path);
            const std::string target = owner.socket_path.empty() ? socket_path : owner.socket_path;
            last = hand_over(target, message, deadline);
            if (last == HandOver::Delivered) return InitOutcome::ExitSuccess;
            if (last == HandOver::NoAnswer || Clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const std::string who = owner.pid.empty() ? std::string("another instance") : "the instance with process id " + owner.pid;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kHandOverLimit).count();
        if (last == HandOver::NoAnswer)
            return failure(who + " uses the data folder " + folder->string() + " but did not answer within " +
                           std::to_string(seconds) + " s");
        return failure(who + " uses the data folder " + folder->string() + " but cannot be reached (no hand-over socket)");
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
    // True when this process holds the lock now, false when another does; an
    // error when the lock cannot be made at all.
    Result<bool> take_lock(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return failure("cannot open the instance lock " + path + ": " + std::strerror(errno));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK || err == EINTR) return false;
            return failure("cannot lock " + path + ": " + std::strerror(err));
        }
        lock_fd_ = fd;   // held for the life of the process
        return true;
    }

    // For a later start: who holds the lock and where it listens.
    void write_owner(const std::string& socket_path) {
        const std::string text = std::to_string(::getpid()) + "\n" + socket_path + "\n";
        if (::ftruncate(lock_fd_, 0) != 0) return;
        const ssize_t n = ::pwrite(lock_fd_, text.data(), text.size(), 0);
        (void)n;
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
