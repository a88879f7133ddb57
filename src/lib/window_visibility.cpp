#include "lib/window_visibility.h"

namespace zkv {

void hide_on_close_request(shell::Application& app, shell::Window& window, const shell::WindowEvent& event) {
    if (event.kind != shell::WindowEvent::Kind::CloseRequested || event.close == nullptr) return;
    event.close->prevent_close();
    if (app.system_tray_available()) (void)window.hide();
    else (void)window.minimize();
}

void attach_close_listener(shell::Application& app) {
    auto window = app.get_window(kMainWindowLabel);
    if (!window) return;
    // The listener keeps its own handle to the window.
    window->on_window_event([&app, window](const shell::WindowEvent& e) { hide_on_close_request(app, *window, e); });
}

void on_second_instance(shell::Application& app, std::vector<std::string>, std::string) {
    auto window = app.get_window(kMainWindowLabel);
    if (!window) return;
    (void)window->show();
    (void)window->set_focus();
}

}  // namespace zkv
