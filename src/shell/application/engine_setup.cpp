/*
 * Settles what the web engine finds in its argument vector and in the process environment before
 * the application object is built. The functions keep no state of their own, but
 * prepare_engine_environment changes the environment of the whole process, so it has to run before
 * the engine reads it. The graphics choice is split in two: graphics_hints reads the machine, and
 * choose_scene_graph decides from those values alone.
 */
#include "shell/application/engine_setup.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zkv::shell {

std::vector<std::string> split_browser_args(std::string_view args) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < args.size()) {
        while (i < args.size() && (args[i] == ' ' || args[i] == '\t' || args[i] == '\n')) ++i;
        std::size_t j = i;
        while (j < args.size() && args[j] != ' ' && args[j] != '\t' && args[j] != '\n') ++j;
        // White space at the end leaves i and j both at the end of the text, so no empty argument
        // is added: "--a  --b " gives two. Quotes have no meaning here; a quoted value with a
        // space in it is split too.
        if (j > i) out.emplace_back(args.substr(i, j - i));
        i = j;
    }
    return out;
}

std::optional<std::string> loopback_debugging_address(std::string_view value) {
    const auto colon = value.rfind(':');
    // The last colon counts, so "[::1]:9222" gives "9222"; without a colon the whole value is the
    // port.
    const std::string_view port = colon == std::string_view::npos ? value : value.substr(colon + 1);
    // At most five digits keeps n at 99999 or below, so the sum cannot overflow before the range
    // check.
    if (port.empty() || port.size() > 5) return std::nullopt;
    unsigned n = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + unsigned(c - '0');
    }
    if (n == 0 || n > 65535) return std::nullopt;
    return "127.0.0.1:" + std::to_string(n);
}

std::vector<std::string> prepare_engine_environment(bool running_as_root) {
    std::vector<std::string> notices;
    ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");

    if (const char* debugging = std::getenv("QTWEBENGINE_REMOTE_DEBUGGING")) {
        if (auto address = loopback_debugging_address(debugging)) {
            ::setenv("QTWEBENGINE_REMOTE_DEBUGGING", address->c_str(), 1);
        } else {
            notices.push_back(std::string("ignoring QTWEBENGINE_REMOTE_DEBUGGING=") + debugging + ": no valid port");
            ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        }
    }

    if (running_as_root) {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        notices.push_back("running as root: the web engine's sandbox is switched off (QTWEBENGINE_DISABLE_SANDBOX=1)");
    }
    return notices;
}

std::vector<std::string> engine_command_line(std::string_view program, std::string_view browser_args) {
    std::vector<std::string> argv{std::string(program.empty() ? "zk-vorsel" : program), "--webEngineArgs"};
    for (auto& a : split_browser_args(browser_args)) argv.push_back(std::move(a));
    return argv;
}

SceneGraph choose_scene_graph(const GraphicsHints& hints) {
    if (hints.backend_chosen) return SceneGraph::Default;
    if (hints.software_gl || !hints.graphics_device) return SceneGraph::Software;
    return SceneGraph::Default;
}

namespace {

bool env_set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool has_drm_device() {
    std::error_code ec;
    // With the error code passed in, a missing /dev/dri gives an empty range instead of an
    // exception, and the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("card") || name.starts_with("renderD")) return true;
    }
    return false;
}

}  // namespace

GraphicsHints graphics_hints() {
    GraphicsHints hints;
    hints.backend_chosen = env_set("QT_QUICK_BACKEND") || env_set("QSG_RHI_BACKEND");
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // "0" and "false" count as not asked for; other non-empty values, such as "1", count as a
    // request.
    hints.software_gl = software != nullptr && *software != '\0' && std::string_view(software) != "0" &&
                        std::string_view(software) != "false";
    hints.graphics_device = has_drm_device();
    return hints;
}

}  // namespace zkv::shell
