#include "shell/tray/qt_tray.h"

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <cstdint>
#include <functional>

#include "shell/application/qt_application.h"

namespace zkv::shell {

// -------------------------------------------------------------------- menu --

QtMenu::QtMenu(QtApplication& app, std::vector<std::shared_ptr<MenuItem>> items) : items_(std::move(items)) {
    menu_ = new QMenu;
    for (const auto& item : items_) {
        auto* action = menu_->addAction(QString::fromStdString(item->text()));
        action->setEnabled(item->is_enabled());
        if (auto* qt_item = dynamic_cast<QtMenuItem*>(item.get()); qt_item && qt_item->spec().accelerator)
            action->setShortcut(QKeySequence(QString::fromStdString(*qt_item->spec().accelerator)));
        const std::string id = item->id();
        QObject::connect(action, &QAction::triggered, menu_, [&app, id] { app.menu_event(MenuEvent{id}); });
    }
}

QMenu* QtMenu::qmenu() const { return menu_.data(); }

QtMenu::~QtMenu() {
    if (menu_) menu_->deleteLater();
}

// -------------------------------------------------------------------- tray --

namespace {

// How long a menu opened by a left press waits for the focus the press asked for.
constexpr int kFocusWaitMs = 300;

// Runs `then` once the window system has given one of the program's windows the
// focus, or after kFocusWaitMs. On X11 the focus event itself is watched: a
// window hidden a moment before can still be the toolkit's focus window, and its
// getting the focus back then changes nothing the toolkit would report.
class FocusWait final : public QObject, public QAbstractNativeEventFilter {
public:
    FocusWait(QObject* parent, std::function<void()> then) : QObject(parent), then_(std::move(then)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (window != nullptr && window->isVisible()) done();
        });
        QTimer::singleShot(kFocusWaitMs, this, [this] { done(); });
    }
    ~FocusWait() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // An X FocusIn: its type in byte 0, its detail in byte 1, its mode in byte 8. Only a
        // real change of the focus counts, not one of a grab or of the pointer's window.
        constexpr std::uint8_t kFocusIn = 9, kLastWindowDetail = 4, kNotifyNormal = 0;
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const std::uint8_t*>(message);
        if ((event[0] & 0x7f) == kFocusIn && event[1] <= kLastWindowDetail && event[8] == kNotifyNormal)
            QMetaObject::invokeMethod(this, [this] { done(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void done() {
        if (!then_) return;
        auto then = std::move(then_);
        then_ = nullptr;
        deleteLater();
        then();
    }

    std::function<void()> then_;
};

}  // namespace

QtTrayIcon::QtTrayIcon(QtApplication& app, std::string id, TrayIconSpec spec)
    : app_(app), id_(std::move(id)), spec_(std::move(spec)), menu_(spec_.menu) {}

QtTrayIcon::~QtTrayIcon() {
    if (icon_) icon_->deleteLater();
}

Application& QtTrayIcon::app() { return app_; }

Result<> QtTrayIcon::create() {
    auto* icon = new QSystemTrayIcon;
    icon_ = icon;
    if (spec_.icon) {
        const Image& img = *spec_.icon;
        QImage image(img.rgba.data(), int(img.width), int(img.height), int(img.width) * 4, QImage::Format_RGBA8888);
        const QPixmap pixmap = QPixmap::fromImage(image.copy());
        if (!pixmap.isNull()) icon->setIcon(QIcon(pixmap));   // otherwise: no image, no message
    }
    if (spec_.tooltip) icon->setToolTip(QString::fromStdString(*spec_.tooltip));
    if (auto* m = dynamic_cast<QtMenu*>(menu_.get())) icon->setContextMenu(m->qmenu());
    QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                     [this](QSystemTrayIcon::ActivationReason reason) { activated(int(reason)); });
    icon->show();
    return success();
}

void QtTrayIcon::remove() {
    if (!icon_) return;
    icon_->hide();
    delete icon_.data();
}

void QtTrayIcon::activated(int reason) {
    TrayIconEvent e;
    e.id = id_;
    const QPoint pos = QCursor::pos();
    e.x = pos.x();
    e.y = pos.y();
    switch (QSystemTrayIcon::ActivationReason(reason)) {
    case QSystemTrayIcon::Trigger:
        e.kind = TrayIconEvent::Kind::Click;
        e.button = MouseButton::Left;
        e.state = MouseButtonState::Down;
        break;
    case QSystemTrayIcon::Context:
        e.kind = TrayIconEvent::Kind::Click;
        e.button = MouseButton::Right;
        e.state = MouseButtonState::Down;
        break;
    case QSystemTrayIcon::MiddleClick:
        e.kind = TrayIconEvent::Kind::Click;
        e.button = MouseButton::Middle;
        e.state = MouseButtonState::Down;
        break;
    case QSystemTrayIcon::DoubleClick:
        e.kind = TrayIconEvent::Kind::DoubleClick;
        e.button = MouseButton::Left;
        break;
    default:
        return;
    }
    // Whether a window of the program is up and has the focus before the handler runs. A
    // minimised window stays the toolkit's focus window, but the window manager gives it the
    // focus again only once the handler has restored it.
    const QWindow* focus = QGuiApplication::focusWindow();
    const bool had_focus =
        focus != nullptr && focus->isVisible() && !(focus->windowStates() & Qt::WindowMinimized);
    if (spec_.on_tray_icon_event) spec_.on_tray_icon_event(*this, e);

    // The menu opens on a left press too (the platform opens it on a right press itself).
    if (e.kind == TrayIconEvent::Kind::Click && e.button == MouseButton::Left && spec_.menu_on_left_click) {
        std::shared_ptr<Menu> m = menu();
        auto* qm = dynamic_cast<QtMenu*>(m.get());
        if (!qm || !qm->qmenu()) return;
        QPointer<QMenu> popup = qm->qmenu();
        const auto open = [popup, pos] {
            if (popup) popup->popup(pos);
        };
        // A press that brought the window up has asked the window manager for the focus, which
        // it gives a moment later; a menu already open then loses its grab and closes. So the
        // menu waits for the focus, or for a short while if it does not come.
        if (had_focus) return open();
        new FocusWait(icon_, open);
    }
}

Result<> QtTrayIcon::set_menu(std::shared_ptr<Menu> menu) {
    auto* qt_menu = dynamic_cast<QtMenu*>(menu.get());
    if (menu && qt_menu == nullptr) return failure("not a menu of this shell");
    return app_.run_on_main_thread([&] {
        if (icon_) icon_->setContextMenu(qt_menu != nullptr ? qt_menu->qmenu() : nullptr);
        std::shared_ptr<Menu> previous;
        {
            std::lock_guard lock(mutex_);
            previous = std::exchange(menu_, std::move(menu));
        }
        // `previous` is released here, on the main thread.
    });
}

std::shared_ptr<Menu> QtTrayIcon::menu() const {
    std::lock_guard lock(mutex_);
    return menu_;
}

Result<> QtTrayIcon::set_tooltip(std::string tooltip) {
    return app_.run_on_main_thread([&] {
        if (icon_) icon_->setToolTip(QString::fromStdString(tooltip));
    });
}

}  // namespace zkv::shell
