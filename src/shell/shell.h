#pragma once
// The desktop shell as the application sees it: an application builder with
// its services, command dispatcher and setup hook; the running application
// (windows by label, menus, the tray, the state store, the async runtime and
// the main thread); and the platform that makes builders and services.
//
// src/lib talks to the desktop only through this header, so it can be tested
// against a fake shell. The interface needs neither the toolkit nor src/lib
// (the application context is only named here); the Qt implementation lives
// in src/shell/qt_*.cpp.
//
// Threads: everything here is called on the main thread, except where a
// comment says otherwise. Window, menu and tray operations may also be called
// from the async runtime's workers; they are then carried out on the main
// thread while the caller waits.
//
// Wire names shared with the page (see also js/bridge.js):
//   kWindowResizedEvent  the event the host emits to listening pages whenever
//                        a window's size changes; payload {width, height} in
//                        physical pixels.
//   kDownloadFailedEvent the event the host emits to the window whose page
//                        started a download that could not be saved where
//                        the user chose; payload {path, error}, the error
//                        ending in the system's code, as "(EROFS)".
//   kDragRegionAttribute the attribute that marks an element as the window's
//                        drag region (value other than "false").

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/async_runtime.h"
#include "shell/result.h"
#include "shell/state_store.h"

namespace zkv {
struct AppContext;
}

namespace zkv::shell {

using Json = nlohmann::json;

inline constexpr std::string_view kWindowResizedEvent = "host://window-resized";
inline constexpr std::string_view kDownloadFailedEvent = "host://download-failed";
inline constexpr std::string_view kDragRegionAttribute = "data-host-drag-region";
// The origin of the packaged pages.
inline constexpr std::string_view kPackagedScheme = "app";
inline constexpr std::string_view kPackagedHost = "localhost";
inline constexpr std::string_view kPackagedOrigin = "app://localhost";

// An unrecoverable error of the shell: the process ends with exit code 101
// after the message has been written to the error output.
struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Application;
class Window;

// ---------------------------------------------------------------- windows --

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// Handed to close-request listeners; a listener that calls prevent_close()
// keeps the window open.
class CloseRequestApi {
public:
    virtual ~CloseRequestApi() = default;
    virtual void prevent_close() = 0;
};

struct WindowEvent {
    enum class Kind { CloseRequested, Destroyed, Resized, Focused };
    Kind kind = Kind::Resized;
    PhysicalSize size{};                 // Resized
    bool focused = false;                // Focused
    CloseRequestApi* close = nullptr;    // CloseRequested, valid during the call only
};

using WindowEventListener = std::function<void(const WindowEvent&)>;

// A window and its web view, addressed by label ("main").
class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;

    virtual Result<> show() = 0;          // visible, size, position and minimised state kept
    virtual Result<> hide() = 0;          // invisible; the window and its page stay alive
    virtual Result<> minimize() = 0;
    virtual Result<> unminimize() = 0;    // restores a minimised window, else nothing
    virtual Result<> maximize() = 0;
    virtual Result<> unmaximize() = 0;
    virtual Result<> toggle_maximize() = 0;
    // Brings the window to the foreground, only when it is visible, not
    // minimised and not already the active window.
    virtual Result<> set_focus() = 0;
    // Asks to close: listeners get a close request and may refuse it;
    // otherwise the window is destroyed.
    virtual Result<> close() = 0;

    virtual Result<bool> is_maximized() const = 0;
    virtual Result<bool> is_minimized() const = 0;
    virtual Result<bool> is_visible() const = 0;
    virtual Result<PhysicalSize> inner_size() const = 0;

    // Every event of this window reaches the listener, on the main thread.
    virtual void on_window_event(WindowEventListener listener) = 0;
};

// ------------------------------------------------------------ menus, tray --

struct Image {
    std::vector<std::uint8_t> rgba;   // 4 bytes per pixel, rows from the top
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class MenuItem {
public:
    virtual ~MenuItem() = default;
    virtual const std::string& id() const = 0;
    virtual std::string text() const = 0;
    virtual bool is_enabled() const = 0;
};

class Menu {
public:
    virtual ~Menu() = default;
    virtual std::vector<std::shared_ptr<MenuItem>> items() const = 0;
};

struct MenuItemSpec {
    std::string id;
    std::string text;
    bool enabled = true;
    std::optional<std::string> accelerator;
};

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct TrayIconEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    Kind kind = Kind::Click;
    std::string id;                                  // the tray's id
    MouseButton button = MouseButton::Left;          // Click, DoubleClick
    MouseButtonState state = MouseButtonState::Up;   // Click
    double x = 0, y = 0;                             // cursor position
};

struct MenuEvent {
    std::string id;   // the chosen item's id
};

class TrayIcon;
using MenuEventHandler = std::function<void(Application&, const MenuEvent&)>;
using TrayIconEventHandler = std::function<void(TrayIcon&, const TrayIconEvent&)>;

struct TrayIconSpec {
    std::optional<std::string> id;   // none: the next automatic id ("1", "2", ...)
    std::optional<std::string> tooltip;
    std::shared_ptr<Menu> menu;
    bool menu_on_left_click = true;
    std::optional<Image> icon;
    bool icon_as_template = false;
    MenuEventHandler on_menu_event;
    TrayIconEventHandler on_tray_icon_event;
};

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual const std::string& id() const = 0;
    virtual Application& app() = 0;
    // Replaces the menu as a whole; the previous one is released.
    virtual Result<> set_menu(std::shared_ptr<Menu> menu) = 0;
    virtual std::shared_ptr<Menu> menu() const = 0;
    virtual Result<> set_tooltip(std::string tooltip) = 0;
};

// Checks the byte count of an RGBA image (width × height × 4).
Result<Image> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

// --------------------------------------------------- native desktop parts --

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;   // without dots
};

struct SaveDialogOptions {
    std::string title;
    std::string default_path;
    std::vector<FileFilter> filters;
};

struct OpenDialogOptions {
    std::string title;
    std::string default_path;
    std::vector<FileFilter> filters;
    bool multiple = false;
    bool directory = false;
};

// What the services need of the desktop itself.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Native dialogs; `done` runs later on the main thread with the chosen
    // path(s), or nothing when the user cancelled.
    virtual void save_dialog(Window* parent, SaveDialogOptions options,
                             std::function<void(std::optional<std::string>)> done) = 0;
    virtual void open_dialog(Window* parent, OpenDialogOptions options,
                             std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    // Opens an address with the system's default handler; a text that is not
    // a valid URL is refused, never opened as a file.
    virtual Result<> open_with_default_handler(std::string_view url_or_path) = 0;
};

// ------------------------------------------------------------ the bridge --

// One call of the command bridge. `app` is the application handle that the
// bridge supplies itself (`appHandle`); the caller only gives the name and
// the arguments.
class InvokeResolver {
public:
    // Delivers the reply to the page; may be called on any thread.
    using Sink = std::function<void(bool resolved, const Json& value)>;
    explicit InvokeResolver(Sink sink) : sink_(std::move(sink)) {}
    // A call that nobody answered is rejected, so the page never waits forever.
    ~InvokeResolver();
    InvokeResolver(const InvokeResolver&) = delete;
    InvokeResolver& operator=(const InvokeResolver&) = delete;

    void resolve(const Json& value) { settle(true, value); }
    void reject(const Json& value) { settle(false, value); }
    bool settled() const;

private:
    void settle(bool resolved, const Json& value);
    Sink sink_;
    mutable std::mutex mutex_;
    bool settled_ = false;
};

struct Caller {
    std::string window_label;    // the window of the calling web view
    std::string webview_label;
    std::string origin;          // scheme://host[:port] of the calling page
    bool packaged_origin = false;
    std::string document;        // the calling page document's own key
};

struct Invoke {
    Application* app = nullptr;
    std::string command;
    Json args = Json::object();
    Caller caller;
    std::shared_ptr<InvokeResolver> resolver;
};

// The bridge's refusals: "Command X not allowed by ACL", "Command X not found".
std::string acl_refusal_text(std::string_view command);
std::string not_found_text(std::string_view command);

// The bridge's argument error, naming the key and the command.
std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view why);
// The string argument `key`, or the argument error.
Result<std::string> string_argument(const Invoke& call, std::string_view key);
// The optional argument `key`: null when it is absent or null; when it is
// there with another JSON type, null and the argument error in `error`.
const Json* optional_argument(const Invoke& call, std::string_view key, Json::value_t type,
                              std::optional<std::string>& error);

// Receives every call that is not addressed to a service; answers whether it
// took the call (it then owns the call and must answer it). When it does not,
// the bridge rejects the call with the not-found text.
using Dispatcher = std::function<bool(Invoke& call)>;
using SetupHook = std::function<Result<>(Application& app)>;

// --------------------------------------------------------------- services --

// A platform service: initialised when the application is built (in the
// order of registration), may contribute page scripts, answers the bridge
// commands "plugin:" + name() + "|" + command, and has an exit hook.
class Service {
public:
    enum class InitOutcome { Continue, ExitSuccess };

    virtual ~Service() = default;
    virtual std::string_view name() const = 0;
    // ExitSuccess ends the process with exit code 0 before any window exists
    // (a second start that handed over to the running instance).
    virtual Result<InitOutcome> initialize(Application& app);
    // Names of page scripts (shell/services/js/<name>.js) injected into packaged pages.
    virtual std::vector<std::string> page_scripts() const;
    // False when the service has no such command.
    virtual bool handle(std::string_view command, Invoke& call);
    virtual void on_exit(Application& app);
};

struct LinkOpenerOptions {
    bool open_js_links_on_click = true;
};

using SecondInstanceCallback =
    std::function<void(Application& app, std::vector<std::string> arguments, std::string working_directory)>;

// ------------------------------------------------------------ application --

class Application {
public:
    virtual ~Application() = default;

    virtual const AppContext& context() const = 0;

    // The window with this label, or null.
    virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;

    // Asks the event loop to end with this code (any thread). An error when
    // the loop is already gone.
    virtual Result<> exit(int code) = 0;
    // The shell's clean-up (tray icons, windows), for a direct exit.
    virtual void cleanup_before_exit() = 0;

    virtual StateStore& state() = 0;
    virtual AsyncRuntime& runtime() = 0;
    virtual Desktop& desktop() = 0;

    // Runs fn on the main thread and waits for it (directly when called on the
    // main thread). An error when the event loop is gone.
    virtual Result<> run_on_main_thread(std::function<void()> fn) = 0;

    // Menus and the tray (any thread; carried out on the main thread).
    virtual Result<std::shared_ptr<MenuItem>> create_menu_item(MenuItemSpec spec) = 0;
    virtual Result<std::shared_ptr<Menu>> create_menu(std::vector<std::shared_ptr<MenuItem>> items) = 0;
    virtual Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconSpec spec) = 0;
    virtual std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) = 0;
    // Whether the desktop shows tray icons now (a notification area exists).
    virtual bool system_tray_available() = 0;
};

// Describes the application before it runs.
class Builder {
public:
    virtual ~Builder() = default;
    virtual void add_service(std::unique_ptr<Service> service) = 0;
    virtual void set_dispatcher(Dispatcher dispatcher) = 0;
    virtual void set_setup(SetupHook setup) = 0;
    // Builds the application (initialising the services in order), runs the
    // event loop, creates the configured windows when the loop is ready and
    // then calls the setup hook once. Returns the exit code after the loop
    // ended and the shell cleaned up, or an error when the application could
    // not be built or run. A failing setup hook or window creation throws
    // FatalError("Failed to setup app: " + error).
    virtual Result<int> run(AppContext context) = 0;
};

// Makes builders and the platform services.
class Platform {
public:
    virtual ~Platform() = default;
    virtual std::unique_ptr<Builder> builder() = 0;
    virtual std::unique_ptr<Service> link_opener(LinkOpenerOptions options) = 0;
    virtual std::unique_ptr<Service> single_instance(SecondInstanceCallback callback) = 0;
    virtual std::unique_ptr<Service> dialog() = 0;
    virtual std::unique_ptr<Service> file_system() = 0;
    virtual std::unique_ptr<Service> shell_open() = 0;
    // Runs `body` on a new thread with this name and stack size and returns
    // once it has ended; the system's reason when the thread cannot be made.
    virtual Result<> run_on_new_thread(std::string_view name, std::size_t stack_size, std::function<void()> body) = 0;
};

// The Qt platform of this build: shell/application/qt_platform.h.

// The process's own command line, kept at entry; only the single-instance
// service reads it (and the shell, for the program's path).
void set_process_arguments(int argc, char** argv);
const std::vector<std::string>& process_arguments();

}  // namespace zkv::shell
