// The web engine's start-up settings: its arguments and environment.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "shell/application/engine_setup.h"

namespace zkv::shell {
namespace {

// Checks the web engine's start-up decisions against tables of inputs and expected results: the
// debugging address, the process environment, the argument list and the choice of scene graph. The
// environment belongs to the whole process, so the tests that change it go through with_env, which
// sets variables, runs a lambda and puts the old values back. The last test starts a POSIX thread
// and looks at it from inside; it reads the results right after the call, which relies on the call
// waiting for the body.
TEST(EngineSetupTest, DebuggingIsOnlyEverBoundToLoopback) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"9222", "127.0.0.1:9222"},
        {"127.0.0.1:9222", "127.0.0.1:9222"},
        {"0.0.0.0:9222", "127.0.0.1:9222"},
        {"[::]:9222", "127.0.0.1:9222"},
        {"localhost:1", "127.0.0.1:1"},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"9222x", std::nullopt},
        {"host:", std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(loopback_debugging_address(value), expected) << value;
}

// Runs `body` with the given environment variables and restores them.
template <class F>
void with_env(std::vector<std::pair<const char*, const char*>> vars, F body) {
    // nullopt records that a variable was not set, so the restore can remove it again.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (auto [k, v] : vars) {
        const char* old = std::getenv(k);
        // The old value is copied into a string because setenv may invalidate the pointer getenv
        // returned.
        saved.emplace_back(k, old ? std::optional<std::string>(old) : std::nullopt);
        // A null value asks for the variable to be absent while the body runs; the 1 lets setenv
        // replace an existing value.
        if (v) ::setenv(k, v, 1);
        else ::unsetenv(k);
    }
    // A failing ASSERT in the lambda returns from the lambda only, so the restore below still
    // runs.
    body();
    for (auto& [k, v] : saved) {
        if (v) ::setenv(k.c_str(), v->c_str(), 1);
        else ::unsetenv(k.c_str());
    }
}

std::optional<std::string> env(const char* k) {
    const char* v = std::getenv(k);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(EngineSetupTest, PreparesTheEnvironment) {
    // The flags variable starts out set, so its absence afterwards shows that the call removed it,
    // and without a notice.
    with_env({{"QTWEBENGINE_CHROMIUM_FLAGS", "--remote-debugging-port=1 --no-sandbox"},
              {"QTWEBENGINE_REMOTE_DEBUGGING", nullptr},
              {"QTWEBENGINE_DISABLE_SANDBOX", nullptr}},
             [] {
                 EXPECT_TRUE(prepare_engine_environment(false).empty());
                 EXPECT_EQ(env("QTWEBENGINE_CHROMIUM_FLAGS"), std::nullopt);
                 EXPECT_EQ(env("QTWEBENGINE_REMOTE_DEBUGGING"), std::nullopt);   // never switched on here
                 EXPECT_EQ(env("QTWEBENGINE_DISABLE_SANDBOX"), std::nullopt);
             });
    // The address is rewritten to loopback silently; the single notice is about the sandbox.
    with_env({{"QTWEBENGINE_REMOTE_DEBUGGING", "0.0.0.0:9333"}, {"QTWEBENGINE_DISABLE_SANDBOX", nullptr}}, [] {
        const auto notices = prepare_engine_environment(true);
        EXPECT_EQ(env("QTWEBENGINE_REMOTE_DEBUGGING"), "127.0.0.1:9333");
        EXPECT_EQ(env("QTWEBENGINE_DISABLE_SANDBOX"), "1");
        // ASSERT stops here on a wrong count, since notices[0] below needs an element.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("QTWEBENGINE_DISABLE_SANDBOX=1"), std::string::npos);
    });
    // A value without a usable port is removed, and one notice reports it.
    with_env({{"QTWEBENGINE_REMOTE_DEBUGGING", "nonsense"}}, [] {
        EXPECT_EQ(prepare_engine_environment(false).size(), 1u);
        EXPECT_EQ(env("QTWEBENGINE_REMOTE_DEBUGGING"), std::nullopt);
    });
}

TEST(EngineSetupTest, TheEngineGetsExactlyTheConfiguredArguments) {
    EXPECT_EQ(engine_command_line("/usr/bin/zk-vorsel", "--enable-features=WebHID"),
              (std::vector<std::string>{"/usr/bin/zk-vorsel", "--webEngineArgs", "--enable-features=WebHID"}));
    EXPECT_EQ(engine_command_line("zk-vorsel", ""), (std::vector<std::string>{"zk-vorsel", "--webEngineArgs"}));
    // Runs of spaces and tabs act as one separator, and those at either end yield no empty
    // argument.
    EXPECT_EQ(split_browser_args("  --a  --b=c\t--d "), (std::vector<std::string>{"--a", "--b=c", "--d"}));
}

TEST(EngineSetupTest, TheSceneIsDrawnInSoftwareOnlyWhereOpenGlIsSoftwareAndNobodyChose) {
    struct Case {
        GraphicsHints hints;
        SceneGraph expected;
    };
    // A chosen backend wins over both other hints. Without one, either software GL or a missing
    // graphics device is enough for Software.
    const Case cases[] = {
        {{.backend_chosen = false, .software_gl = false, .graphics_device = true}, SceneGraph::Default},
        {{.backend_chosen = false, .software_gl = false, .graphics_device = false}, SceneGraph::Software},
        {{.backend_chosen = false, .software_gl = true, .graphics_device = true}, SceneGraph::Software},
        {{.backend_chosen = true, .software_gl = false, .graphics_device = false}, SceneGraph::Default},
        {{.backend_chosen = true, .software_gl = true, .graphics_device = true}, SceneGraph::Default},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_scene_graph(c.hints), c.expected)
            << "chosen " << c.hints.backend_chosen << ", software GL " << c.hints.software_gl << ", device "
            << c.hints.graphics_device;
}

TEST(EngineSetupTest, GraphicsHintsReadTheEnvironment) {
    // Naming either backend variable counts as a choice. For LIBGL_ALWAYS_SOFTWARE, "1" and "true"
    // switch it on, while "0" and "false" leave it off.
    const std::tuple<const char*, const char*, const char*, bool, bool> cases[] = {
        // QT_QUICK_BACKEND, QSG_RHI_BACKEND, LIBGL_ALWAYS_SOFTWARE -> chosen, software GL
        {nullptr, nullptr, nullptr, false, false},
        {"software", nullptr, nullptr, true, false},
        {nullptr, "opengl", nullptr, true, false},
        {"", "", "", false, false},
        {nullptr, nullptr, "1", false, true},
        {nullptr, nullptr, "true", false, true},
        {nullptr, nullptr, "0", false, false},
        {nullptr, nullptr, "false", false, false},
    };
    for (const auto& [quick, rhi, libgl, chosen, software] : cases) {
        // Each row sets or removes all three variables, so settings of the surrounding session
        // cannot change the result.
        with_env({{"QT_QUICK_BACKEND", quick}, {"QSG_RHI_BACKEND", rhi}, {"LIBGL_ALWAYS_SOFTWARE", libgl}}, [&] {
            const auto hints = graphics_hints();
            // A null char pointer must not be streamed, hence the "-" for an unset variable.
            EXPECT_EQ(hints.backend_chosen, chosen) << (quick ? quick : "-") << " " << (rhi ? rhi : "-");
            EXPECT_EQ(hints.software_gl, software) << (libgl ? libgl : "-");
        });
    }
}

}  // namespace
}  // namespace zkv::shell

#include <pthread.h>

#include "shell/application/posix_thread.h"

namespace zkv::shell {
namespace {

// The context thread as the shell makes it: its name and stack size, seen
// from inside; and the system's reason when it cannot be made.
TEST(PosixThreadTest, RunsTheBodyOnANamedThreadWithItsStackAndWaits) {
    std::string name;
    std::size_t stack = 0;
    bool other_thread = false;
    const auto caller = pthread_self();
    ASSERT_TRUE(run_on_posix_thread("gen-app-context", 8 * 1024 * 1024, [&] {
        // Linux thread names hold 15 characters and a terminator; "gen-app-context" fills that
        // exactly.
        char buf[16] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        name = buf;
        pthread_attr_t attr;
        // If the attributes cannot be read, stack stays 0 and the size check below fails.
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
        }
        other_thread = !pthread_equal(pthread_self(), caller);
    }));
    EXPECT_EQ(name, "gen-app-context");
    // The system may round the stack up, so the size is a lower bound.
    EXPECT_GE(stack, 8u * 1024 * 1024);
    EXPECT_TRUE(other_thread);

    bool ran = false;
    const auto refused = run_on_posix_thread("tiny", 1, [&] { ran = true; });   // below the system's minimum
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Invalid argument");
    // The body must not run anywhere, not even on the caller, when the thread is refused.
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace zkv::shell
