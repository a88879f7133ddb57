// The application builder and the platform on Qt.

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "shell/application/engine_setup.h"
#include "shell/application/posix_thread.h"
#include "shell/application/qt_application.h"
#include "shell/application/qt_platform.h"
#include "shell/window/qt_scheme.h"
#include "shell/services/qt_single_instance.h"
#include "shell/services/services.h"
#include "shell/shell.h"

// Resources of a static library are registered by hand.
static void init_shell_resources() {
    Q_INIT_RESOURCE(services_js);
    Q_INIT_RESOURCE(window_js);
    Q_INIT_RESOURCE(webhid);
}

namespace zkv::shell {

namespace {

// A termination request (logout, shutdown, Ctrl+C) ends the event loop like
// an exit request, so the web view's storage is written out and nothing the
// user saved is lost. The handler only writes a byte; the loop does the rest.
int g_signal_pipe[2] = {-1, -1};
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

void on_end_signal(int) {
    const char byte = 1;
    const ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
    (void)n;
}

void watch_end_signals(QObject* parent, const std::function<void()>& on_signal) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signal_pipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [on_signal] {
        char buf[16];
        while (::read(g_signal_pipe[0], buf, sizeof buf) > 0) {
        }
        on_signal();
    });
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kEndSignals) ::sigaction(sig, &sa, nullptr);
}

void unwatch_end_signals() {
    for (int sig : kEndSignals) ::signal(sig, SIG_DFL);
}

// Why the toolkit could not open its display, or nothing when it can. The
// toolkit itself would abort the process with a message of its own; this
// way start-up ends with the program's line and exit code 101 instead.
std::optional<std::string> display_problem() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string_view chosen = platform != nullptr ? platform : "";
    // Platforms other than X11 and Wayland (offscreen, ...) need no display.
    if (!chosen.empty() && !chosen.starts_with("xcb") && !chosen.starts_with("wayland")) return std::nullopt;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool has_x = display != nullptr && *display != '\0';
    const bool has_wayland = wayland != nullptr && *wayland != '\0';
    if (chosen.starts_with("wayland")) {
        if (!has_wayland) return std::string("no display: WAYLAND_DISPLAY is not set");
        return std::nullopt;
    }
    if (!has_x) {
        if (has_wayland && chosen.empty()) return std::nullopt;
        return std::string("no display: DISPLAY is not set");
    }
    if (has_wayland && chosen.empty()) return std::nullopt;   // the toolkit may take Wayland
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error != 0) return "cannot open the display \"" + std::string(display) + "\"";
    return std::nullopt;
}

class QtBuilder final : public Builder {
public:
    explicit QtBuilder(hid::HidParts hid) : hid_(std::move(hid)) {}
    void add_service(std::unique_ptr<Service> service) override { services_.push_back(std::move(service)); }
    void set_dispatcher(Dispatcher dispatcher) override { dispatcher_ = std::move(dispatcher); }
    void set_setup(SetupHook setup) override { setup_ = std::move(setup); }
    Result<int> run(AppContext context) override;

private:
    hid::HidParts hid_;
    std::vector<std::unique_ptr<Service>> services_;
    Dispatcher dispatcher_;
    SetupHook setup_;
};

// The browser arguments of the web engine: those of the first window that is
// created (the engine is one per process).
std::string configured_browser_args(const AppContext& context) {
    for (const auto& w : context.config.windows)
        if (w.create) return w.additional_browser_args;
    return {};
}

Result<int> QtBuilder::run(AppContext context) {
    if (auto problem = display_problem()) return failure(*problem);
    for (const auto& notice : prepare_engine_environment(::geteuid() == 0))
        std::fprintf(stderr, "zk-vorsel: %s\n", notice.c_str());

    register_packaged_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (choose_scene_graph(graphics_hints()) == SceneGraph::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    const auto& own_args = process_arguments();
    std::vector<std::string> argv_text =
        engine_command_line(own_args.empty() ? std::string() : own_args.front(), configured_browser_args(context));
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = int(argv_text.size());

    // The engine's start-up report is not for users.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QApplication qt_app(argc, argv.data());
    init_shell_resources();
    QApplication::setQuitOnLastWindowClosed(false);
    const QString identifier = QString::fromStdString(context.config.identity.identifier);
    QGuiApplication::setDesktopFileName(identifier);
    // The application's own data folder is the identifier's: what the web
    // engine keeps beside a profile's storage goes there, not into a folder
    // named after the executable.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(identifier);

    std::vector<Service*> services;
    for (auto& s : services_) services.push_back(s.get());
    auto app = std::make_unique<QtApplication>(std::move(context), std::move(dispatcher_), services, hid_);

    // The services start in the order they were registered.
    for (Service* s : services) {
        auto outcome = s->initialize(*app);
        if (!outcome) return failure("the " + std::string(s->name()) + " service failed to start: " + outcome.error().message);
        if (*outcome == Service::InitOutcome::ExitSuccess) {
            app.reset();
            return 0;
        }
    }

    Application* running = app.get();
    watch_end_signals(&qt_app, [running] { (void)running->exit(0); });

    // When the loop is ready: the configured windows, then the setup hook.
    std::optional<std::string> setup_error;
    QTimer::singleShot(0, &qt_app, [&] {
        Result<> r = app->create_configured_windows();
        if (r && setup_) r = setup_(*app);
        if (!r) {
            setup_error = r.error().message;
            QCoreApplication::exit(101);
        }
    });

    const int code = QApplication::exec();
    unwatch_end_signals();

    app->loop_ended();
    app->runtime().shutdown();
    for (Service* s : services) s->on_exit(*app);
    app->cleanup_before_exit();
    app.reset();

    if (setup_error) throw FatalError("Failed to setup app: " + *setup_error);
    return code;
}

class QtPlatform final : public Platform {
public:
    explicit QtPlatform(hid::HidParts hid) : hid_(std::move(hid)) {}
    std::unique_ptr<Builder> builder() override { return std::make_unique<QtBuilder>(hid_); }
    std::unique_ptr<Service> link_opener(LinkOpenerOptions options) override {
        return std::make_unique<LinkOpenerService>(options);
    }
    std::unique_ptr<Service> single_instance(SecondInstanceCallback callback) override {
        return make_single_instance_service(std::move(callback));
    }
    std::unique_ptr<Service> dialog() override { return std::make_unique<DialogService>(); }
    std::unique_ptr<Service> file_system() override { return std::make_unique<FileSystemService>(); }
    std::unique_ptr<Service> shell_open() override { return std::make_unique<ShellOpenService>(); }
    Result<> run_on_new_thread(std::string_view name, std::size_t stack_size, std::function<void()> body) override {
        return run_on_posix_thread(name, stack_size, std::move(body));
    }

private:
    hid::HidParts hid_;
};

}  // namespace

std::unique_ptr<Platform> make_qt_platform(hid::HidParts hid) { return std::make_unique<QtPlatform>(std::move(hid)); }

}  // namespace zkv::shell
