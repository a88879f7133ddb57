#pragma once
// The web engine's start-up settings: its command line and the environment
// variables it reads itself. Applied before the engine starts.
//
// - The engine's arguments are exactly the configured browser arguments
//   (placed after the engine's own "--webEngineArgs" separator, so nothing of
//   the program's own command line reaches it); QTWEBENGINE_CHROMIUM_FLAGS is
//   removed from the environment for the same reason.
// - QTWEBENGINE_REMOTE_DEBUGGING is never set here; when the environment
//   already has it (a test asks for the debugging port), it is rebound to
//   the loopback address 127.0.0.1.
// - As root the engine cannot start its sandbox: only then is
//   QTWEBENGINE_DISABLE_SANDBOX=1 set, and a notice says so.
// - Where the machine has no graphics device the window's scene is drawn in
//   software (see choose_scene_graph).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zkv::shell {

// The configured argument string split at white space.
std::vector<std::string> split_browser_args(std::string_view args);

// "PORT" or "HOST:PORT" -> "127.0.0.1:PORT"; nothing when there is no valid port.
std::optional<std::string> loopback_debugging_address(std::string_view value);

// Applies the rules above to the process environment; returns the notices
// to write to the error output.
std::vector<std::string> prepare_engine_environment(bool running_as_root);

// How the window's scene (the web view's frames among it) is drawn.
enum class SceneGraph { Default, Software };

// What decides it, as read from the machine.
struct GraphicsHints {
    bool backend_chosen = false;    // QT_QUICK_BACKEND or QSG_RHI_BACKEND is set: the user's choice stands
    bool software_gl = false;       // LIBGL_ALWAYS_SOFTWARE asks for software OpenGL
    bool graphics_device = false;   // a DRM device (/dev/dri/card* or renderD*) is there
};

// Without a graphics device (or with software OpenGL asked for), OpenGL
// itself is a software rasteriser: drawing the scene through it costs the
// processors far more than drawing it in software directly, and the web
// engine composites its frames in software there anyway. Otherwise, and
// whenever the user chose a backend, the toolkit's default.
SceneGraph choose_scene_graph(const GraphicsHints& hints);

// The hints of this machine and process environment.
GraphicsHints graphics_hints();

// The argument vector for the application object: the program, the
// engine's separator, then the browser arguments.
std::vector<std::string> engine_command_line(std::string_view program, std::string_view browser_args);

}  // namespace zkv::shell
