#include "lib/tray.h"

#include <cstdlib>

#include "lib/embedded_files.h"
#include "lib/png_image.h"
#include "lib/window_visibility.h"

namespace zkv {

std::optional<TrayIconImage> decode_tray_icon(std::span<const std::uint8_t> png) {
    auto decoded = decode_png_rgba(png);
    if (!decoded) return std::nullopt;
    return TrayIconImage{std::move(decoded->pixels), decoded->width, decoded->height};
}

std::optional<TrayIconImage> load_tray_icon() {
    auto bytes = embedded_file("tray_icon");
    if (!bytes) return std::nullopt;
    return decode_tray_icon(*bytes);
}

void on_tray_click(shell::TrayIcon& tray, const shell::TrayIconEvent& event) {
    if (event.kind != shell::TrayIconEvent::Kind::Click || event.button != shell::MouseButton::Left) return;
    auto window = tray.app().get_window(kMainWindowLabel);
    if (!window) return;
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
}

void on_tray_menu_event(shell::Application& app, const shell::MenuEvent& event) {
    if (event.id != kQuitItemId) return;
    if (app.exit(0)) return;
    // The event loop is gone already: clean up and end here.
    app.cleanup_before_exit();
    std::exit(0);
}

}  // namespace zkv
