#include "lib/window_visibility.h"

namespace zkv {

void on_second_instance(shell::Application& app, std::vector<std::string>, std::string) {
    auto window = app.get_window(kMainWindowLabel);
    if (!window) return;
    (void)window->show();
    (void)window->set_focus();
}

}  // namespace zkv
