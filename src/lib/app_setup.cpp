#include "lib/app_setup.h"

#include <cstdio>

#include "lib/tray.h"
#include "lib/window_visibility.h"

namespace zkv {

shell::Result<> app_setup(shell::Application& app) { return app_setup_with(app, load_tray_icon); }

shell::Result<> app_setup_with(shell::Application& app, const std::function<std::optional<TrayIconImage>()>& load_icon) {
    auto item = app.create_menu_item({std::string(kQuitItemId), std::string(kInitialQuitLabel), true, std::nullopt});
    if (!item) return item.error();
    auto menu = app.create_menu({*item});
    if (!menu) return menu.error();

    shell::TrayIconSpec spec;
    spec.tooltip = std::string(kTrayTooltip);
    spec.menu = *menu;
    spec.on_menu_event = on_tray_menu_event;
    spec.on_tray_icon_event = on_tray_click;

    if (auto icon = load_icon()) {
        // A byte count that does not fit the size: no image, no message.
        if (auto image = shell::image_from_rgba(std::move(icon->pixels), icon->width, icon->height))
            spec.icon = std::move(*image);
    } else {
        std::fwrite(kTrayIconWarning.data(), 1, kTrayIconWarning.size(), stderr);
        std::fflush(stderr);
    }

    auto tray = app.create_tray(std::move(spec));
    if (!tray) return tray.error();
    (void)app.state().manage(TrayHandle{*tray});

    attach_close_listener(app);
    return shell::success();
}

}  // namespace zkv
