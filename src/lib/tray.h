#pragma once
// The tray icon: its one-item menu (Quit), the compiled-in icon and the two
// handlers.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace zkv {

inline constexpr std::string_view kQuitItemId = "quit";
inline constexpr std::string_view kInitialQuitLabel = "退出";
inline constexpr std::string_view kTrayTooltip = "ZK Vorsel";
// Written to the error output when the icon cannot be decoded.
inline constexpr std::string_view kTrayIconWarning = "⚠️ 无法加载图标 icons/favicon.png\n";

// The tray's handle, kept in the application's state store.
struct TrayHandle {
    std::shared_ptr<shell::TrayIcon> tray;
};

struct TrayIconImage {
    std::vector<std::uint8_t> pixels;   // 8-bit RGBA, rows from the top
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Decodes PNG bytes (the format is taken from the bytes) into RGBA; nothing
// on any decoding error.
std::optional<TrayIconImage> decode_tray_icon(std::span<const std::uint8_t> png);
// The compiled-in icons/favicon.png, decoded.
std::optional<TrayIconImage> load_tray_icon();

// The icon handler: a left click (pressed or released) brings "main" back:
// out of the minimised state, shown, focused. Everything else is ignored.
void on_tray_click(shell::TrayIcon& tray, const shell::TrayIconEvent& event);
// The menu handler: the item "quit" ends the application with exit code 0.
void on_tray_menu_event(shell::Application& app, const shell::MenuEvent& event);

}  // namespace zkv
