#include "shell/engine_setup.h"

#include <cstdlib>

namespace zkv::shell {

std::vector<std::string> split_browser_args(std::string_view args) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < args.size()) {
        while (i < args.size() && (args[i] == ' ' || args[i] == '\t' || args[i] == '\n')) ++i;
        std::size_t j = i;
        while (j < args.size() && args[j] != ' ' && args[j] != '\t' && args[j] != '\n') ++j;
        if (j > i) out.emplace_back(args.substr(i, j - i));
        i = j;
    }
    return out;
}

std::optional<std::string> loopback_debugging_address(std::string_view value) {
    const auto colon = value.rfind(':');
    const std::string_view port = colon == std::string_view::npos ? value : value.substr(colon + 1);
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

}  // namespace zkv::shell
