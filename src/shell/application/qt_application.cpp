/*
 * Ties windows, trays, the page bridge, the web profile and HID access to the one thread Qt allows
 * them on. Other threads get there in two ways: post_to_main_thread queues work and forgets it,
 * while run_on_main_thread waits until it has run or never will. The windows, trays and waiting
 * tasks are shared under mutex_, which is released before windows or trays are created or
 * destroyed, as these may call back. At the end loop_ended comes first, to release waiting
 * threads, then the runtime's shutdown, then cleanup_before_exit.
 */
#include "shell/application/qt_application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QSystemTrayIcon>
#include <QWebEngineProfile>

#include <cstdio>

#include "shell/data_folder.h"
#include "hid/bridge.h"
#include "hid/chooser.h"
#include "hid/permissions.h"
#include "hid/service.h"
#include "shell/window/qt_downloads.h"
#include "shell/window/qt_scheme.h"
#include "shell/tray/qt_tray.h"
#include "shell/window/qt_window.h"

namespace zkv::shell {

namespace {

// Set while a QtApplication exists; work posted later is dropped.
std::atomic<QObject*> g_anchor{nullptr};

QString read_resource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zk-vorsel: missing page script %s\n", qPrintable(path));
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

// A JSON string is also a valid script literal, so quotes, backslashes and line breaks in s arrive
// escaped and cannot end the literal early.
QString js_string(std::string_view s) { return QString::fromStdString(Json(std::string(s)).dump()); }

}  // namespace

void post_to_main_thread(std::function<void()> fn) {
    QObject* anchor = g_anchor.load();
    if (anchor == nullptr) return;
    QMetaObject::invokeMethod(anchor, std::move(fn), Qt::QueuedConnection);
}

// One piece of work that another thread waits for. Both the queued call and tasks_ hold it, and
// whichever of run_task and loop_ended sets claimed first is the one that fulfils the promise; a
// second set_value would throw.
struct QtApplication::MainTask {
    std::function<void()> fn;
    std::promise<bool> done;   // true once fn ran, false when it never will
    std::atomic<bool> claimed{false};
};

QtApplication::QtApplication(AppContext context, Dispatcher dispatcher, std::vector<Service*> services,
                             hid::HidParts hid)
    : context_(std::move(context)),
      services_(std::move(services)),
      events_([this](const std::string& webview, const std::string& document, std::int64_t handler, const Json& event) {
          deliver_event(webview, document, handler, event);
      }),
      event_service_(events_),
      router_(grant_check(context_.config.grants),
              [this] {
                  // Reads services_, not the constructor's parameter, which has been moved from by
                  // now. The members are initialized in the order of their declaration, so the
                  // router must stay declared after the context and the services it uses.
                  std::vector<Service*> all{&window_service_, &event_service_};
                  all.insert(all.end(), services_.begin(), services_.end());
                  return all;
              }(),
              std::move(dispatcher)),
      hid_parts_(std::move(hid)) {
    main_thread_anchor_ = new QObject;
    g_anchor.store(main_thread_anchor_);

}

// Threads blocked in run_on_main_thread are released before the runtime is shut down. The anchor
// goes last, because the profile is its child and queued work is addressed to it. After a normal
// run the loop has been ended and cleaned up already, and repeating those two steps changes
// nothing.
QtApplication::~QtApplication() {
    loop_ended();
    runtime_.shutdown();
    cleanup_before_exit();
    g_anchor.store(nullptr);
    delete main_thread_anchor_;
}

QWebEngineProfile* QtApplication::profile() {
    // Made on the first call and kept until cleanup_before_exit deletes it. There is no lock, so
    // calls belong on the main thread.
    if (profile_ == nullptr) {
        // The web view's data folder: the per-user data folder joined with the
        // application's identifier. Local storage lives there across restarts.
        const auto folder = data_folder(context_.config.identity.identifier);
        const QString data_dir = folder ? QString::fromStdString(folder->string())
                                        : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" +
                                              QString::fromStdString(context_.config.identity.identifier);
        QDir().mkpath(data_dir);
        profile_ = new QWebEngineProfile(QStringLiteral("main"), main_thread_anchor_);
        profile_->setPersistentStoragePath(data_dir);
        profile_->setCachePath(data_dir + "/cache");
        scheme_handler_ = new SchemeHandler(*context_.assets, profile_);
        profile_->installUrlSchemeHandler(QByteArray(kPackagedScheme.data(), qsizetype(kPackagedScheme.size())),
                                          scheme_handler_);
        handle_page_downloads(*this, profile_);
    }
    return profile_;
}

// False also when the question could not be asked because the event loop has ended.
bool QtApplication::system_tray_available() {
    bool available = false;
    (void)run_on_main_thread([&] { available = QSystemTrayIcon::isSystemTrayAvailable(); });
    return available;
}

bool QtApplication::on_main_thread() {
    auto* app = QCoreApplication::instance();
    // Before the Qt application object exists there is no main thread to compare with, and the
    // answer is false.
    return app != nullptr && QThread::currentThread() == app->thread();
}

// ------------------------------------------------------------------ windows --

Result<> QtApplication::create_configured_windows() {
    for (const auto& config : context_.config.windows) {
        if (!config.create) continue;
        auto window = std::make_shared<QtWindow>(*this, config);
        {
            // The window is entered before create() runs, so lookups by label made during creation
            // find it. The lock ends first, since such a lookup takes the same mutex, which is not
            // recursive.
            std::lock_guard lock(mutex_);
            windows_[config.label] = window;
        }
        if (auto r = window->create(); !r) return r;
    }
    return success();
}

std::shared_ptr<Window> QtApplication::get_window(std::string_view label) { return qt_window(label); }

std::shared_ptr<QtWindow> QtApplication::qt_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

// Takes the window out of the map and destroys it outside the lock; the local pointer keeps it
// alive after the erase. An unknown label is ignored, so a repeated report does nothing. Nor does
// one that arrives during cleanup_before_exit, which has emptied the map by then, and no second
// exit is requested.
void QtApplication::window_destroyed(const std::string& label) {
    std::shared_ptr<QtWindow> window;
    bool none_left;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end()) return;
        window = it->second;
        windows_.erase(it);
        none_left = windows_.empty();
    }
    window->destroy();
    // With its last window gone the application ends.
    if (none_left) (void)exit(0);
}

const QString& QtApplication::page_script(const std::string& webview_label) {
    if (page_script_.isEmpty()) {
        QString s;
        s += "(function () {\n\"use strict\";\n";
        // The parts are joined into one function, so this early return skips them all: on pages of
        // another origin, and where the bridge is already present. It also keeps the constants
        // below out of the page's global scope while the scripts after them can use them.
        s += "if (location.protocol !== " + js_string(std::string(kPackagedScheme) + ":") +
             " || location.host !== " + js_string(kPackagedHost) + " || window.hostBridgeInternals) return;\n";
        s += "const hostLabels = " +
             QString::fromStdString(Json{{"window", webview_label}, {"webview", webview_label}}.dump()) + ";\n";
        s += "const hostDragRegionAttribute = " + js_string(kDragRegionAttribute) + ";\n";
        s += "const hostWindowResizedEvent = " + js_string(kWindowResizedEvent) + ";\n";
        s += read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        s += "\n";
        s += read_resource(QStringLiteral(":/zkv/js/bridge.js"));
        s += read_resource(QStringLiteral(":/zkv/js/drag_region.js"));
        for (Service* service : services_)
            for (const auto& name : service->page_scripts())
                s += read_resource(":/zkv/js/" + QString::fromStdString(name) + ".js");
        if (hid_enabled()) s += read_resource(QStringLiteral(":/zkv/js/webhid.js"));
        s += "})();\n";
        page_script_ = s;
    }
    return page_script_;
}

bool QtApplication::hid_enabled() const {
    // Windows that are configured but not created at start do not count. One created window that
    // asks is enough.
    for (const auto& w : context_.config.windows)
        if (w.create && hid::web_hid_requested(w.additional_browser_args)) return true;
    return false;
}

hid::HidService& QtApplication::hid() {
    // The service is made and started once, by the first caller; like the profile it has no lock
    // and belongs to the main thread.
    if (!hid_) {
        // The grants are kept in the application's data folder.
        hid_ = hid::make_threaded_hid_service(
            hid_parts_.make_backend,
            hid::PermissionStore(hid::default_permissions_file(context_.config.identity.identifier)));
        hid_->start();
    }
    return *hid_;
}

std::unique_ptr<hid::HidChooser> QtApplication::make_hid_chooser(std::function<QWidget*()> window) {
    return hid_parts_.make_chooser(hid(), std::move(window));
}

void QtApplication::deliver_event(const std::string& webview_label, const std::string& document, std::int64_t handler,
                                  const Json& event) {
    const QString doc = QString::fromStdString(document);
    // Invalid UTF-8 in an event is replaced by substitute characters; by default dump() would
    // throw and the event would be lost.
    const QString json = QString::fromStdString(event.dump(-1, ' ', false, Json::error_handler_t::replace));
    const std::string label = webview_label;
    post_to_main_thread([this, label, doc, handler, json] {
        // The window is looked up when the call arrives, not when it is posted, so an event for a
        // window closed in between is dropped.
        auto window = qt_window(label);
        if (window && window->bridge()) window->bridge()->fire(doc, int(handler), json);
    });
}

// --------------------------------------------------------------- main thread --

Result<> QtApplication::run_on_main_thread(std::function<void()> fn) {
    // Work from the main thread runs at once; queuing it and then waiting would block the very
    // loop that has to run it.
    if (on_main_thread()) {
        fn();
        return success();
    }
    auto task = std::make_shared<MainTask>();
    task->fn = std::move(fn);
    auto ran = task->done.get_future();
    {
        std::lock_guard lock(mutex_);
        // Checked under the same lock that adds the task. Otherwise loop_ended could empty the
        // list between the two steps, and this caller would wait for ever.
        if (loop_ended_) return failure("the event loop has ended");
        tasks_.push_back(task);
    }
    QMetaObject::invokeMethod(main_thread_anchor_, [this, task] { run_task(task); }, Qt::QueuedConnection);
    // Waits for run_task (true) or loop_ended (false). Because the caller stays here meanwhile, fn
    // may capture its local variables by reference.
    if (!ran.get()) return failure("the event loop has ended");
    return success();
}

void QtApplication::run_task(const std::shared_ptr<MainTask>& task) {
    // loop_ended may have given this task up already; its caller has gone on, and what fn refers
    // to may no longer exist.
    if (task->claimed.exchange(true)) return;
    {
        std::lock_guard lock(mutex_);
        std::erase(tasks_, task);
    }
    try {
        task->fn();
    } catch (...) {
        // The waiting thread is woken even if fn throws, and is told that it ran; the exception
        // itself continues on the main thread.
        task->done.set_value(true);
        throw;
    }
    task->done.set_value(true);
}

// Refuses new tasks and fails those still waiting. A task that run_task has claimed is left alone,
// since it will report for itself. A second call finds an empty list.
void QtApplication::loop_ended() {
    std::deque<std::shared_ptr<MainTask>> waiting;
    {
        std::lock_guard lock(mutex_);
        loop_ended_ = true;
        waiting.swap(tasks_);
    }
    for (auto& t : waiting)
        if (!t->claimed.exchange(true)) t->done.set_value(false);
}

Result<> QtApplication::exit(int code) {
    {
        std::lock_guard lock(mutex_);
        if (loop_ended_) return failure("the event loop is gone");
    }
    // Queued, so it can be asked for from any thread, and also before the loop runs, when a direct
    // QCoreApplication::exit would have no effect.
    QMetaObject::invokeMethod(main_thread_anchor_, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    return success();
}

void QtApplication::cleanup_before_exit() {
    // A call from another thread returns without marking the work as done, so a later one on the
    // main thread still does it.
    if (cleaned_up_ || !on_main_thread()) return;
    cleaned_up_ = true;
    std::vector<std::shared_ptr<QtTrayIcon>> trays;
    std::map<std::string, std::shared_ptr<QtWindow>, std::less<>> windows;
    {
        std::lock_guard lock(mutex_);
        // Both lists are emptied under the lock and taken down after it, because a window may
        // report its own end through window_destroyed, which locks again.
        trays.swap(trays_);
        windows.swap(windows_);
    }
    for (auto& t : trays) t->remove();
    for (auto& [label, w] : windows) w->destroy();
    hid_.reset();   // after the pages that used it
    state_.clear();
    // The pages are gone; the profile may go now.
    delete profile_;
    profile_ = nullptr;
}

// ------------------------------------------------------------- menus, tray --

Result<std::shared_ptr<MenuItem>> QtApplication::create_menu_item(MenuItemSpec spec) {
    std::shared_ptr<MenuItem> item;
    // Menu objects are built on the main thread whoever asks; r is an error only if the event loop
    // has ended.
    auto r = run_on_main_thread([&] { item = std::make_shared<QtMenuItem>(std::move(spec)); });
    if (!r) return r.error();
    return item;
}

Result<std::shared_ptr<Menu>> QtApplication::create_menu(std::vector<std::shared_ptr<MenuItem>> items) {
    std::shared_ptr<Menu> menu;
    auto r = run_on_main_thread([&] { menu = std::make_shared<QtMenu>(*this, std::move(items)); });
    if (!r) return r.error();
    return menu;
}

Result<std::shared_ptr<TrayIcon>> QtApplication::create_tray(TrayIconSpec spec) {
    std::shared_ptr<QtTrayIcon> tray;
    Result<> created = success();
    auto r = run_on_main_thread([&] {
        // Trays without an id are numbered "1", "2" and so on.
        std::string id = spec.id ? *spec.id : std::to_string(next_tray_id_++);
        // tray_by_id locks mutex_ itself, so the lock is taken only later, for the insertion.
        // Nothing slips in between the check and the insertion, as trays are added only here, on
        // the main thread.
        if (tray_by_id(id)) {
            created = failure("a tray icon with the id " + id + " exists already");
            return;
        }
        tray = std::make_shared<QtTrayIcon>(*this, std::move(id), std::move(spec));
        created = tray->create();
        if (created) {
            std::lock_guard lock(mutex_);
            trays_.push_back(tray);
        }
    });
    if (!r) return r.error();
    // Two results are kept apart: r says whether the work ran at all, created whether the tray
    // came about. A tray that failed was not listed and goes with its last pointer.
    if (!created) return created.error();
    return std::shared_ptr<TrayIcon>(tray);
}

std::shared_ptr<TrayIcon> QtApplication::tray_by_id(std::string_view id) {
    std::lock_guard lock(mutex_);
    for (auto& t : trays_)
        if (t->id() == id) return t;
    return nullptr;
}

void QtApplication::menu_event(const MenuEvent& event) {
    std::vector<std::shared_ptr<QtTrayIcon>> trays;
    {
        std::lock_guard lock(mutex_);
        // Handlers are called on a copy and without the lock, so they may look up or create trays
        // without a deadlock or a disturbed loop.
        trays = trays_;
    }
    // Every menu handler of the application hears every menu event.
    for (auto& t : trays)
        if (t->menu_handler()) t->menu_handler()(*this, event);
}

}  // namespace zkv::shell
