#pragma once
// Native dialogs and the system's default handlers, on Qt.

#include "shell/shell.h"

namespace zkv::shell {

class QtDesktop final : public Desktop {
public:
    void save_dialog(Window* parent, SaveDialogOptions options,
                     std::function<void(std::optional<std::string>)> done) override;
    void open_dialog(Window* parent, OpenDialogOptions options,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override;
    Result<> open_with_default_handler(std::string_view url_or_path) override;
};

}  // namespace zkv::shell
