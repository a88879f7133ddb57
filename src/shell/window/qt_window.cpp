/*
 * Runs one application window: a Qt widget filled by a web view, whose page is linked to the host
 * over a web channel. Page calls enter through BridgeObject, are stamped with the window's label
 * and origin, go to the application's router and come back as an answer on the main thread. Widget
 * events pass from HostWindowWidget to the handle_ methods, and dispatch() tells the registered
 * listeners. Window operations and queries go through on_main(), which fails once the widget is
 * gone. create() has to run before any of these can work, and destroy() ends the window.
 */
#include "shell/window/qt_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWindow>

#include <cmath>
#include <cstdio>

#include "hid/bridge.h"
#include "shell/application/qt_application.h"
#include "shell/window_placement.h"

namespace zkv::shell {

namespace {

// A configured address without a scheme is resolved against the packaged root, so "index.html"
// becomes a file there; one with a scheme is used as it stands.
QUrl page_url(const std::string& configured) {
    const QUrl base(QString::fromLatin1(kPackagedOrigin.data(), qsizetype(kPackagedOrigin.size())) + "/");
    const QUrl url(QString::fromStdString(configured));
    if (url.scheme().isEmpty()) return base.resolved(url);
    return url;
}

// Compares the parsed parts, not a text prefix, so a longer host that merely begins the same does
// not match. Port -1 is Qt's value for "no port given". Navigation and the bridge's checks both
// rest on this answer.
bool is_packaged_url(const QUrl& url) {
    return url.scheme() == QLatin1String(kPackagedScheme.data(), qsizetype(kPackagedScheme.size())) &&
           url.host() == QLatin1String(kPackagedHost.data(), qsizetype(kPackagedHost.size())) && url.port() == -1 &&
           url.userInfo().isEmpty();
}

// The window shows the packaged pages only: a link, a form, a script or a
// redirect that would take its main frame to another origin is refused (the
// frameless window would be left without its title bar and its host). The
// program's own loads, and those of a debugging client, are typed in.
class HostPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override {
        if (!main_frame || type == NavigationTypeTyped || is_packaged_url(url)) return true;
        std::fprintf(stderr, "zk-vorsel: the window shows its own pages only; not opening %s\n",
                     url.toString(QUrl::FullyEncoded).toUtf8().constData());
        return false;
    }
};

// The size check comes first because QImage reads size * size * 4 bytes from the pointer without
// knowing the buffer's length. A buffer of another size gives a null icon, which create() skips.
// copy() detaches the image from the context's memory.
QIcon window_icon(const AppContext& context) {
    const auto& rgba = context.window_icon_rgba;
    const int size = kWindowIconSize;
    if (rgba.size() != std::size_t(size) * size * 4) return {};
    QImage image(rgba.data(), size, size, size * 4, QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image.copy()));
}

}  // namespace

// ------------------------------------------------------------------ bridge --

BridgeObject::BridgeObject(QtApplication& app, QtWindow& window, QObject* parent)
    : QObject(parent), app_(app), window_(window) {}

// The caller's label and origin come from the window, not from the page's arguments, and are read
// now, before a later navigation can change them. `document` and `id` are the page's own and go
// back unchanged with the answer.
void BridgeObject::invoke(const QString& document, int id, const QString& command, const QString& args) {
    Invoke call;
    call.app = &app_;
    call.command = command.toStdString();
    call.caller.window_label = window_.label();
    call.caller.webview_label = window_.label();
    call.caller.origin = window_.page_origin();
    call.caller.packaged_origin = window_.page_is_packaged();
    call.caller.document = document.toStdString();

    // The answer may come after the window is gone, so the bridge is held weakly and tested on the
    // main thread, where it is also deleted. The value is turned into text before posting, as the
    // reference need not outlive the call; invalid UTF-8 in it is replaced instead of throwing.
    QPointer<BridgeObject> self(this);
    call.resolver = std::make_shared<InvokeResolver>([self, document, id](bool ok, const Json& value) {
        const QString json =
            QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
        post_to_main_thread([self, document, id, ok, json] {
            if (self) self->answer(document, id, ok, json);
        });
    });

    // Parsing without exceptions: "{" yields a discarded value and a rejection, while "null" is
    // accepted and becomes an empty object.
    Json parsed = Json::parse(args.toStdString(), nullptr, false);
    if (parsed.is_discarded()) {
        call.resolver->reject(Json("invalid args for command `" + call.command + "`: not JSON"));
        return;
    }
    call.args = parsed.is_null() ? Json::object() : std::move(parsed);
    app_.route(std::move(call));
}

// A move starts only while the left button is still down; a request that arrives after the release
// is dropped.
void BridgeObject::startWindowMove(const QString&) {
    if (!window_.page_is_packaged()) return;
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
    window_.start_system_move();
}

// ------------------------------------------------------------------ widget --

HostWindowWidget::HostWindowWidget(QtWindow& owner) : owner_(owner) {}

void HostWindowWidget::closeEvent(QCloseEvent* event) { owner_.handle_close(event); }

void HostWindowWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    owner_.handle_resize();
}

void HostWindowWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) owner_.handle_focus(isActiveWindow());
}

// ------------------------------------------------------------------ window --

QtWindow::QtWindow(QtApplication& app, const WindowConfig& config) : app_(app), config_(config), label_(config.label) {}

QtWindow::~QtWindow() {
    if (widget_) widget_->deleteLater();
}

Result<> QtWindow::create() {
    auto* w = new HostWindowWidget(*this);
    widget_ = w;
    // Closing must only hide the widget; its deletion belongs to destroy() or the destructor.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->setWindowTitle(QString::fromStdString(config_.title));
    if (!config_.decorations) w->setWindowFlag(Qt::FramelessWindowHint, true);
    const QIcon icon = window_icon(app_.context());
    if (!icon.isNull()) w->setWindowIcon(icon);
    w->setMinimumSize(config_.min_width, config_.min_height);

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const Rect placed = place_window({area.x(), area.y(), area.width(), area.height()},
                                     {config_.width, config_.height, config_.min_width, config_.min_height,
                                      config_.center});
    w->setGeometry(placed.x, placed.y, placed.width, placed.height);

    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view_ = new QWebEngineView(w);
    layout->addWidget(view_);

    // Ownership is a chain of Qt parents: widget, view, page, channel, bridge. Deleting the widget
    // therefore deletes them all.
    page_ = new HostPage(app_.profile(), view_);
    view_->setPage(page_);

    channel_ = new QWebChannel(page_);
    bridge_ = new BridgeObject(app_, *this, channel_);
    channel_->registerObject(QStringLiteral("hostBridge"), bridge_);
    // The HID object is published only when the window's browser arguments ask for it. Widget and
    // origin are passed as callbacks, so they are looked up when needed and not fixed here.
    if (hid::web_hid_requested(config_.additional_browser_args)) {
        auto* hid = new hid::HidBridge(
            app_.hid(), app_.make_hid_chooser([this]() -> QWidget* { return widget_.data(); }),
            [this] { return page_is_packaged(); }, channel_);
        channel_->registerObject(QStringLiteral("hidBridge"), hid);
    }
    page_->setWebChannel(channel_, QWebEngineScript::MainWorld);

    // The script must share the main world with the channel to reach its transport. It is inserted
    // before load(), so that the first document already gets it, ahead of the page's own scripts.
    QWebEngineScript script;
    script.setName(QStringLiteral("host-bridge"));
    script.setSourceCode(app_.page_script(label_));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page_->scripts().insert(script);

    // A new document gets new listeners; the old page's ones go.
    QObject::connect(page_, &QWebEnginePage::loadStarted, page_, [this] { app_.events().forget_webview(label_); });

    page_->load(page_url(config_.url));
    w->show();
    w->activateWindow();
    return success();
}

// Main thread. `destroying_` is set first so that events raised during the teardown are no longer
// reported. Listeners hear Destroyed while the widget still exists, then are dropped. A second
// call finds no widget and returns.
void QtWindow::destroy() {
    if (!widget_) return;
    destroying_ = true;
    WindowEvent e;
    e.kind = WindowEvent::Kind::Destroyed;
    dispatch(e);
    {
        std::lock_guard lock(listeners_mutex_);
        listeners_.clear();   // they may hold this window
    }
    // Cleared before the delete, because the objects die with the widget; from here page_origin()
    // is empty and page_is_packaged() is false.
    bridge_ = nullptr;
    page_ = nullptr;
    view_ = nullptr;
    channel_ = nullptr;
    delete widget_.data();
}

// The port is added only when the address names one: port 8080 appends ":8080".
std::string QtWindow::page_origin() const {
    if (page_ == nullptr) return {};
    const QUrl url = page_->url();
    std::string origin = url.scheme().toStdString() + "://" + url.host().toStdString();
    if (url.port() != -1) origin += ":" + std::to_string(url.port());
    return origin;
}

bool QtWindow::page_is_packaged() const { return page_ != nullptr && is_packaged_url(page_->url()); }

void QtWindow::start_system_move() {
    if (!widget_) return;
    if (QWindow* handle = widget_->windowHandle()) handle->startSystemMove();
}

// `result` and `op` are captured by reference, so run_on_main_thread() must not return success
// before the lambda has run. A failure to get there is returned ahead of the operation's own
// result.
Result<> QtWindow::on_main(const std::function<Result<>(QWidget&)>& op) const {
    Result<> result = success();
    auto run = app_.run_on_main_thread([&] {
        if (!widget_) {
            result = failure("the window " + label_ + " is closed");
            return;
        }
        result = op(*widget_);
    });
    if (!run) return run;
    return result;
}

Result<> QtWindow::show() {
    return on_main([](QWidget& w) {
        w.show();
        return success();
    });
}

Result<> QtWindow::hide() {
    return on_main([](QWidget& w) {
        w.hide();
        return success();
    });
}

Result<> QtWindow::minimize() {
    return on_main([](QWidget& w) {
        w.showMinimized();
        return success();
    });
}

Result<> QtWindow::unminimize() {
    return on_main([](QWidget& w) {
        // Only the minimised bit is cleared, so a window that was maximised before comes back
        // maximised.
        if (w.isMinimized()) w.setWindowState((w.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        return success();
    });
}

Result<> QtWindow::maximize() {
    return on_main([](QWidget& w) {
        w.setWindowState((w.windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        return success();
    });
}

Result<> QtWindow::unmaximize() {
    return on_main([](QWidget& w) {
        w.setWindowState(w.windowState() & ~Qt::WindowMaximized);
        return success();
    });
}

Result<> QtWindow::toggle_maximize() {
    return on_main([](QWidget& w) {
        // Flips the maximised bit alone; a minimised window stays minimised.
        w.setWindowState(w.windowState() ^ Qt::WindowMaximized);
        return success();
    });
}

// A hidden or minimised window is left alone and the call still succeeds; show() or unminimize()
// has to come first.
Result<> QtWindow::set_focus() {
    return on_main([](QWidget& w) {
        if (w.isVisible() && !w.isMinimized() && !w.isActiveWindow()) {
            w.raise();
            w.activateWindow();
        }
        return success();
    });
}

// Takes the same path as the user's close, through handle_close(), so a listener can prevent it;
// success does not mean that the window closed.
Result<> QtWindow::close() {
    return on_main([](QWidget& w) {
        w.close();
        return success();
    });
}

Result<bool> QtWindow::is_maximized() const {
    bool value = false;
    Result<> r = on_main([&](QWidget& w) {
        value = w.isMaximized();
        return success();
    });
    if (!r) return r.error();
    return value;
}

Result<bool> QtWindow::is_minimized() const {
    bool value = false;
    Result<> r = on_main([&](QWidget& w) {
        value = w.isMinimized();
        return success();
    });
    if (!r) return r.error();
    return value;
}

Result<bool> QtWindow::is_visible() const {
    bool value = false;
    Result<> r = on_main([&](QWidget& w) {
        value = w.isVisible();
        return success();
    });
    if (!r) return r.error();
    return value;
}

Result<PhysicalSize> QtWindow::inner_size() const {
    PhysicalSize size;
    Result<> r = on_main([&](QWidget& w) {
        // Qt sizes are device-independent: 801 wide at a ratio of 1.25 is 1001.25, reported as
        // 1001 physical pixels.
        const qreal ratio = w.devicePixelRatioF();
        size = {std::uint32_t(std::lround(w.width() * ratio)), std::uint32_t(std::lround(w.height() * ratio))};
        return success();
    });
    if (!r) return r.error();
    return size;
}

void QtWindow::on_window_event(WindowEventListener listener) {
    std::lock_guard lock(listeners_mutex_);
    listeners_.push_back(std::move(listener));
}

// Calls a copy of the list with the lock released, so a listener may register another one without
// blocking on the mutex. The newcomer hears the next event, not this one.
void QtWindow::dispatch(const WindowEvent& event) {
    std::vector<WindowEventListener> listeners;
    {
        std::lock_guard lock(listeners_mutex_);
        listeners = listeners_;
    }
    for (auto& l : listeners) l(event);
}

void QtWindow::handle_close(QCloseEvent* event) {
    if (destroying_) {
        event->accept();
        return;
    }
    // Lives on the stack: listeners may use `e.close` only during the dispatch.
    struct Api final : CloseRequestApi {
        bool prevented = false;
        void prevent_close() override { prevented = true; }
    } api;
    WindowEvent e;
    e.kind = WindowEvent::Kind::CloseRequested;
    e.close = &api;
    dispatch(e);
    if (api.prevented) {
        event->ignore();
        return;
    }
    event->accept();
    // Not inside the widget's own event: the window goes once this returns.
    QtApplication* app = &app_;
    const std::string label = label_;
    // Captures the application and a copy of the label, not `this`, since the window may be gone
    // when the task runs.
    post_to_main_thread([app, label] { app->window_destroyed(label); });
}

// Tells the host's listeners first, then the page, both with the same physical size. Resize events
// during teardown are ignored.
void QtWindow::handle_resize() {
    if (!widget_ || destroying_) return;
    const qreal ratio = widget_->devicePixelRatioF();
    const PhysicalSize size{std::uint32_t(std::lround(widget_->width() * ratio)),
                            std::uint32_t(std::lround(widget_->height() * ratio))};
    WindowEvent e;
    e.kind = WindowEvent::Kind::Resized;
    e.size = size;
    dispatch(e);
    app_.events().emit_to(EventTarget{EventTarget::Kind::Window, label_}, kWindowResizedEvent,
                          Json{{"width", size.width}, {"height", size.height}});
}

void QtWindow::handle_focus(bool focused) {
    if (destroying_) return;
    WindowEvent e;
    e.kind = WindowEvent::Kind::Focused;
    e.focused = focused;
    dispatch(e);
}

}  // namespace zkv::shell
