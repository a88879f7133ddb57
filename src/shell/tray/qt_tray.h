#pragma once
// Menus and the tray icon on Qt (QMenu, QSystemTrayIcon: StatusNotifierItem
// or XEmbed, whichever the desktop offers).

#include <QObject>
#include <QPointer>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/shell.h"

class QMenu;
class QSystemTrayIcon;

namespace zkv::shell {

class QtApplication;

// A menu item is a description; every menu that holds it gets its own action.
class QtMenuItem final : public MenuItem {
public:
    explicit QtMenuItem(MenuItemSpec spec) : spec_(std::move(spec)) {}
    const std::string& id() const override { return spec_.id; }
    std::string text() const override { return spec_.text; }
    bool is_enabled() const override { return spec_.enabled; }
    const MenuItemSpec& spec() const { return spec_; }

private:
    MenuItemSpec spec_;
};

class QtMenu final : public Menu {
public:
    // Main thread. Choosing an item reports a menu event to the application.
    QtMenu(QtApplication& app, std::vector<std::shared_ptr<MenuItem>> items);
    ~QtMenu() override;
    std::vector<std::shared_ptr<MenuItem>> items() const override { return items_; }
    QMenu* qmenu() const;

private:
    std::vector<std::shared_ptr<MenuItem>> items_;
    QPointer<QMenu> menu_;
};

class QtTrayIcon final : public TrayIcon {
public:
    QtTrayIcon(QtApplication& app, std::string id, TrayIconSpec spec);
    ~QtTrayIcon() override;

    // Main thread: makes the platform icon and shows it.
    Result<> create();
    // Main thread: removes the icon from the notification area.
    void remove();

    const std::string& id() const override { return id_; }
    Application& app() override;
    Result<> set_menu(std::shared_ptr<Menu> menu) override;
    std::shared_ptr<Menu> menu() const override;
    Result<> set_tooltip(std::string tooltip) override;

    const MenuEventHandler& menu_handler() const { return spec_.on_menu_event; }

private:
    void activated(int reason);

    QtApplication& app_;
    std::string id_;
    TrayIconSpec spec_;
    QPointer<QSystemTrayIcon> icon_;
    mutable std::mutex mutex_;
    std::shared_ptr<Menu> menu_;
};

}  // namespace zkv::shell
