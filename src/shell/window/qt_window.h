#pragma once
// A window with its web view on Qt: a top-level widget holding a
// QWebEngineView, the page's command bridge over QWebChannel, and the
// window's events (close requests, resizes, focus).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/app_config.h"
#include "shell/shell.h"

class QWebChannel;
class QWebEnginePage;
class QWebEngineView;

namespace zkv::shell {

class QtApplication;
class QtWindow;

// The object the page's bridge script talks to (channel name "hostBridge").
class BridgeObject : public QObject {
    Q_OBJECT
public:
    BridgeObject(QtApplication& app, QtWindow& window, QObject* parent);

    // A call from the page: `args` is the JSON text of the arguments.
    Q_INVOKABLE void invoke(const QString& document, int id, const QString& command, const QString& args);
    // The page saw a drag start on a draggable region: move the window with
    // the pointer (only for packaged pages and while the left button is down).
    Q_INVOKABLE void startWindowMove(const QString& document);

    // Main thread: delivers an event to a page callback.
    void fire(const QString& document, int handler, const QString& json) { emit eventFired(document, handler, json); }
    void answer(const QString& document, int id, bool ok, const QString& json) { emit settled(document, id, ok, json); }

signals:
    void settled(const QString& document, int id, bool ok, const QString& json);
    void eventFired(const QString& document, int handler, const QString& json);

private:
    QtApplication& app_;
    QtWindow& window_;
};

// The top-level widget; forwards its events to the QtWindow.
class HostWindowWidget final : public QWidget {
public:
    explicit HostWindowWidget(QtWindow& owner);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QtWindow& owner_;
};

class QtWindow final : public Window {
public:
    QtWindow(QtApplication& app, const WindowConfig& config);
    ~QtWindow() override;

    // Builds the widget, the web view and its page, shows the window and
    // loads its first page. Main thread.
    Result<> create();
    // Destroys the widget and the web view without a close request. Main thread.
    void destroy();

    // Window
    const std::string& label() const override { return label_; }
    Result<> show() override;
    Result<> hide() override;
    Result<> minimize() override;
    Result<> unminimize() override;
    Result<> maximize() override;
    Result<> unmaximize() override;
    Result<> toggle_maximize() override;
    Result<> set_focus() override;
    Result<> close() override;
    Result<bool> is_maximized() const override;
    Result<bool> is_minimized() const override;
    Result<bool> is_visible() const override;
    Result<PhysicalSize> inner_size() const override;
    void on_window_event(WindowEventListener listener) override;

    // Shell internals, main thread.
    QWidget* widget() const { return widget_; }
    QWebEnginePage* page() const { return page_; }
    BridgeObject* bridge() const { return bridge_; }
    // The calling page's origin, and whether it is the packaged one.
    std::string page_origin() const;
    bool page_is_packaged() const;
    void start_system_move();

    // From the widget.
    void handle_close(QCloseEvent* event);
    void handle_resize();
    void handle_focus(bool focused);

private:
    Result<> on_main(const std::function<Result<>(QWidget&)>& op) const;
    void dispatch(const WindowEvent& event);

    QtApplication& app_;
    WindowConfig config_;
    std::string label_;
    QPointer<HostWindowWidget> widget_;
    QWebEngineView* view_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    QWebChannel* channel_ = nullptr;
    BridgeObject* bridge_ = nullptr;
    bool destroying_ = false;

    std::mutex listeners_mutex_;
    std::vector<WindowEventListener> listeners_;
};

}  // namespace zkv::shell
