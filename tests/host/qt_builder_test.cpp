// The Qt application builder's own failure paths, each in a process of its
// own (the toolkit allows one application object per process).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lib/app_context.h"
#include "lib/startup.h"
#include "shell/application/qt_platform.h"

namespace zkv {
namespace {

// The setup hook fails once the loop is ready: the builder ends the process
// through the unrecoverable error that names it.
void start_with_failing_setup() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto builder = shell::make_qt_platform(hid::program_hid_parts())->builder();
    builder->set_setup([](shell::Application&) -> shell::Result<> { return shell::failure("create_tray failed"); });
    AppContext context;   // no windows: nothing but the loop and the setup hook
    context.config.identity.identifier = "com.velhart.ZKVorsel.test";
    (void)builder->run(std::move(context));
}

// Without a display the builder reports the cause instead of letting the
// toolkit abort the process.
void start_without_display() {
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("DISPLAY", ":65000", 1);   // nobody listens there
    auto builder = shell::make_qt_platform(hid::program_hid_parts())->builder();
    AppContext context;
    const auto result = builder->run(std::move(context));
    if (!result) throw shell::FatalError("error while running the application: " + result.error().message);
}

TEST(QtBuilderDeathTest, AFailingSetupEndsWith101AndTheSetupsText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char prog[] = "zk-vorsel";
    char* argv[] = {prog, nullptr};
    EXPECT_EXIT(std::exit(lang_start(1, argv, start_with_failing_setup)), ::testing::ExitedWithCode(101),
                "Failed to setup app: create_tray failed\n");
}

TEST(QtBuilderDeathTest, AnUnreachableDisplayIsACauseNotAnAbort) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char prog[] = "zk-vorsel";
    char* argv[] = {prog, nullptr};
    EXPECT_EXIT(std::exit(lang_start(1, argv, start_without_display)), ::testing::ExitedWithCode(101),
                "^error while running the application: cannot open the display \":65000\"\n$");
}

}  // namespace
}  // namespace zkv
