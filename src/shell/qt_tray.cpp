#include "shell/qt_tray.h"

#include <QAction>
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

#include "shell/qt_application.h"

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
        if (QGuiApplication::focusWindow() != nullptr) return open();
        auto waiting = std::make_shared<QMetaObject::Connection>();
        auto* fallback = new QTimer(icon_);
        fallback->setSingleShot(true);
        const auto once = [waiting, fallback, open] {
            if (!*waiting) return;
            QObject::disconnect(*waiting);
            *waiting = {};
            fallback->deleteLater();
            open();
        };
        *waiting = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, icon_, [once](QWindow* window) {
            if (window != nullptr) once();
        });
        QObject::connect(fallback, &QTimer::timeout, icon_, once);
        fallback->start(kFocusWaitMs);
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
