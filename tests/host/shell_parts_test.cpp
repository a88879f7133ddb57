// The Qt-free parts of the shell: state store, async runtime, window
// placement and the web engine's start-up settings.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/async_runtime.h"
#include "shell/engine_setup.h"
#include "shell/state_store.h"
#include "shell/window_placement.h"

namespace zkv::shell {
namespace {

// Exercises shell parts that need no application object: a store holding one value per type, a
// pool of worker threads, window geometry and the engine's start-up settings. The thread tests
// wait through join, futures or shutdown before they read results, so they need no sleeps. The
// engine tests change the process environment inside with_env, which puts the earlier values back,
// and read it through env.
TEST(StateStoreTest, KeepsTheFirstValuePerType) {
    StateStore store;
    struct Handle {
        int id;
    };
    EXPECT_EQ(store.try_get<Handle>(), nullptr);
    EXPECT_TRUE(store.manage(Handle{1}));
    // Once a Handle is stored, manage and emplace both refuse another and leave the first in
    // place, so the id read below is still 1.
    EXPECT_FALSE(store.manage(Handle{2}));
    EXPECT_FALSE(store.emplace<Handle>(3));
    ASSERT_NE(store.try_get<Handle>(), nullptr);
    EXPECT_EQ(store.try_get<Handle>()->id, 1);
    // Another type has its own slot.
    EXPECT_TRUE(store.manage(std::string("x")));
    EXPECT_EQ(*store.try_get<std::string>(), "x");
    store.clear();
    // After clear the type reads as never stored.
    EXPECT_EQ(store.try_get<Handle>(), nullptr);
}

TEST(StateStoreTest, ManyThreadsStoringAtOnceLeaveExactlyOneValue) {
    StateStore store;
    std::atomic<int> stored{0};
    std::vector<std::thread> threads;
    // Sixteen threads race with different numbers. Which one wins is not fixed, so the test checks
    // the count of successes and not the value.
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&, i] {
            if (store.manage(i)) ++stored;
        });
    // All threads must have finished before the counter and the store are read.
    for (auto& t : threads) t.join();
    EXPECT_EQ(stored.load(), 1);
    ASSERT_NE(store.try_get<int>(), nullptr);
}

TEST(AsyncRuntimeTest, RunsTasksOnItsWorkersAndDrainsOnShutdown) {
    AsyncRuntime runtime(3);
    EXPECT_EQ(runtime.worker_count(), 3u);
    EXPECT_FALSE(runtime.on_worker_thread());
    std::atomic<int> done{0};
    std::promise<bool> on_worker;
    // The question is asked inside the task, and the future hands the answer back to the test
    // thread.
    ASSERT_TRUE(runtime.spawn([&] { on_worker.set_value(runtime.on_worker_thread()); }));
    EXPECT_TRUE(on_worker.get_future().get());
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(runtime.spawn([&] { ++done; }));
    // No other wait follows the 100 tasks, so the count below holds only if shutdown finishes the
    // queued work before it returns.
    runtime.shutdown();
    EXPECT_EQ(done.load(), 100);
    // After shutdown new work is refused through the return value.
    EXPECT_FALSE(runtime.spawn([] {}));
    // A failing task does not take a worker down.
    AsyncRuntime other(1);
    std::promise<void> after;
    other.spawn([] { throw std::runtime_error("boom"); });
    // With a single worker, this task can run only if the worker outlived the exception before it;
    // otherwise the get below would block.
    other.spawn([&] { after.set_value(); });
    after.get_future().get();
}

TEST(WindowPlacementTest, CentresAndNeverGoesBelowTheMinimum) {
    struct Case {
        const char* name;
        Rect available;
        WindowSizing sizing;
        Rect expected;
    };
    // The nominal size is 800 by 600 and the minimum 1530 by 865, so the minimum decides in the
    // rows using this sizing.
    const WindowSizing main{800, 600, 1530, 865, true};
    // Each axis is centred alone, with halves rounded down: (1920 - 1530) / 2 = 195 and (1080 -
    // 865) / 2 = 107. The area's origin is added, so below the panel y is 32 + 91 = 123. Where the
    // window is larger than the area, the offset is 0 instead of negative, which keeps the
    // top-left corner visible.
    const Case cases[] = {
        {"full HD: minimum size, centred", {0, 0, 1920, 1080}, main, {195, 107, 1530, 865}},
        {"area below a top panel", {0, 32, 1920, 1048}, main, {195, 123, 1530, 865}},
        {"second monitor", {1920, 0, 2560, 1440}, main, {2435, 287, 1530, 865}},
        {"exactly the minimum", {0, 0, 1530, 865}, main, {0, 0, 1530, 865}},
        {"screen narrower and lower than the minimum: kept, top-left", {0, 0, 1366, 768}, main, {0, 0, 1530, 865}},
        {"only lower: centred across, top down", {10, 20, 1920, 800}, main, {205, 20, 1530, 865}},
        {"nominal above the minimum", {0, 0, 1920, 1080}, {1600, 900, 1530, 865, true}, {160, 90, 1600, 900}},
        {"not centred", {5, 6, 1920, 1080}, {800, 600, 1530, 865, false}, {5, 6, 1530, 865}},
    };
    for (const auto& c : cases) EXPECT_EQ(place_window(c.available, c.sizing), c.expected) << c.name;
}

TEST(EngineSetupTest, DebuggingIsOnlyEverBoundToLoopback) {
    // Whatever host is given, the result keeps just the port, bound to 127.0.0.1. Port 1 passes,
    // while 0 and 65536 fall outside the range.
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
    // Holds copies, because changing the environment may invalidate pointers from getenv; nullopt
    // marks a variable to be removed again.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (auto [k, v] : vars) {
        const char* old = std::getenv(k);
        saved.emplace_back(k, old ? std::optional<std::string>(old) : std::nullopt);
        // Null means the body must see the variable as unset.
        if (v) ::setenv(k, v, 1);
        else ::unsetenv(k);
    }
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
    // The flags are set beforehand to show that the call removes them.
    with_env({{"QTWEBENGINE_CHROMIUM_FLAGS", "--remote-debugging-port=1 --no-sandbox"},
              {"QTWEBENGINE_REMOTE_DEBUGGING", nullptr},
              {"QTWEBENGINE_DISABLE_SANDBOX", nullptr}},
             [] {
                 EXPECT_TRUE(prepare_engine_environment(false).empty());
                 EXPECT_EQ(env("QTWEBENGINE_CHROMIUM_FLAGS"), std::nullopt);
                 EXPECT_EQ(env("QTWEBENGINE_REMOTE_DEBUGGING"), std::nullopt);   // never switched on here
                 EXPECT_EQ(env("QTWEBENGINE_DISABLE_SANDBOX"), std::nullopt);
             });
    // The wildcard address is narrowed to loopback without a notice; disabling the sandbox gives
    // the one notice.
    with_env({{"QTWEBENGINE_REMOTE_DEBUGGING", "0.0.0.0:9333"}, {"QTWEBENGINE_DISABLE_SANDBOX", nullptr}}, [] {
        const auto notices = prepare_engine_environment(true);
        EXPECT_EQ(env("QTWEBENGINE_REMOTE_DEBUGGING"), "127.0.0.1:9333");
        EXPECT_EQ(env("QTWEBENGINE_DISABLE_SANDBOX"), "1");
        // The count must hold before the first element is read.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("QTWEBENGINE_DISABLE_SANDBOX=1"), std::string::npos);
    });
    // An unusable address is dropped from the environment and reported once.
    with_env({{"QTWEBENGINE_REMOTE_DEBUGGING", "nonsense"}}, [] {
        EXPECT_EQ(prepare_engine_environment(false).size(), 1u);
        EXPECT_EQ(env("QTWEBENGINE_REMOTE_DEBUGGING"), std::nullopt);
    });
}

TEST(EngineSetupTest, TheEngineGetsExactlyTheConfiguredArguments) {
    // The configured arguments follow the --webEngineArgs marker, after the program name.
    EXPECT_EQ(engine_command_line("/usr/bin/zk-vorsel", "--enable-features=WebHID"),
              (std::vector<std::string>{"/usr/bin/zk-vorsel", "--webEngineArgs", "--enable-features=WebHID"}));
    EXPECT_EQ(engine_command_line("zk-vorsel", ""), (std::vector<std::string>{"zk-vorsel", "--webEngineArgs"}));
    // Spaces and tabs both separate, and repeated ones produce no empty arguments.
    EXPECT_EQ(split_browser_args("  --a  --b=c\t--d "), (std::vector<std::string>{"--a", "--b=c", "--d"}));
}

}  // namespace
}  // namespace zkv::shell
