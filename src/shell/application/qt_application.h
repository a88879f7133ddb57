#pragma once
// The running application on Qt: windows by label, the tray icons, the
// bridge's router, the web profile that serves the packaged files, and the
// hand-over of work to the main thread.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hid/parts.h"
#include "shell/command_router.h"
#include "shell/event_hub.h"
#include "shell/services/qt_desktop.h"
#include "shell/services/services.h"
#include "shell/shell.h"

class QWebEngineProfile;
class QWidget;

namespace zkv::hid {
class HidChooser;
class HidService;
}  // namespace zkv::hid

namespace zkv::shell {

class QtWindow;
class QtTrayIcon;
class SchemeHandler;

// Runs fn later on the main thread (from any thread); dropped once the
// application object is gone.
void post_to_main_thread(std::function<void()> fn);

class QtApplication final : public Application {
public:
    // The services are borrowed from the builder and outlive the application;
    // `hid` makes the web views' HID access when a window first needs it.
    QtApplication(AppContext context, Dispatcher dispatcher, std::vector<Service*> services, hid::HidParts hid);
    ~QtApplication() override;

    // Application
    const AppContext& context() const override { return context_; }
    std::shared_ptr<Window> get_window(std::string_view label) override;
    Result<> exit(int code) override;
    void cleanup_before_exit() override;
    StateStore& state() override { return state_; }
    AsyncRuntime& runtime() override { return runtime_; }
    Desktop& desktop() override { return desktop_; }
    Result<> run_on_main_thread(std::function<void()> fn) override;
    Result<std::shared_ptr<MenuItem>> create_menu_item(MenuItemSpec spec) override;
    Result<std::shared_ptr<Menu>> create_menu(std::vector<std::shared_ptr<MenuItem>> items) override;
    Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconSpec spec) override;
    std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) override;
    bool system_tray_available() override;

    // Shell internals, main thread.
    Result<> create_configured_windows();
    void route(Invoke call) { router_.route(std::move(call)); }
    EventHub& events() { return events_; }
    // The web profile (made with the first window, so a second start that
    // hands over never starts the web engine).
    QWebEngineProfile* profile();
    // The script injected into every packaged page of this web view.
    const QString& page_script(const std::string& webview_label);
    // HID access for web views (navigator.hid), started on first use.
    hid::HidService& hid();
    // The permission chooser of one web view's HID bridge; `window` gives the
    // window its dialog belongs to.
    std::unique_ptr<hid::HidChooser> make_hid_chooser(std::function<QWidget*()> window);
    bool hid_enabled() const;
    std::shared_ptr<QtWindow> qt_window(std::string_view label);
    void window_destroyed(const std::string& label);
    // An item of one of the application's menus was chosen.
    void menu_event(const MenuEvent& event);
    // Called when the event loop has returned: later main-thread work fails.
    void loop_ended();
    static bool on_main_thread();

private:
    struct MainTask;
    void run_task(const std::shared_ptr<MainTask>& task);
    void deliver_event(const std::string& webview_label, const std::string& document, std::int64_t handler,
                       const Json& event);

    AppContext context_;
    std::vector<Service*> services_;
    StateStore state_;
    AsyncRuntime runtime_;
    QtDesktop desktop_;
    EventHub events_;
    WindowService window_service_;
    EventService event_service_;
    CommandRouter router_;

    QObject* main_thread_anchor_ = nullptr;   // receives work for the main thread
    QWebEngineProfile* profile_ = nullptr;
    SchemeHandler* scheme_handler_ = nullptr;
    QString page_script_;
    hid::HidParts hid_parts_;
    std::unique_ptr<hid::HidService> hid_;

    std::mutex mutex_;                       // guards the maps and the task list
    std::map<std::string, std::shared_ptr<QtWindow>, std::less<>> windows_;
    std::vector<std::shared_ptr<QtTrayIcon>> trays_;
    std::deque<std::shared_ptr<MainTask>> tasks_;
    bool loop_ended_ = false;
    bool cleaned_up_ = false;
    std::atomic<unsigned> next_tray_id_{1};
};

}  // namespace zkv::shell
