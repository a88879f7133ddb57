// The command bridge: permission checks, routing to the services and the
// dispatcher, and what the services do with their calls.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "lib/app_config.h"
#include "lib/host_command.h"
#include "shell/command_router.h"
#include "shell/event_hub.h"
#include "shell/files.h"
#include "shell/services/services.h"

namespace zkv {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing::FakeApplication;
using testing::make_call;
using testing::Reply;

// Drives calls through the command router the way a page would and checks the reply, the effects
// on a fake desktop and windows, and what reached the dispatcher. A call first passes the grant
// check built from the packaged configuration, then goes to the service its name selects or, for a
// name without a service, to the dispatcher. The file tests add a second gate: paths become usable
// only once a dialog has returned them. Most tests go through Bridge, whose state is fresh for
// each instance, so rows of a table cannot affect one another.
AppContext packaged_context() {
    AppContext c;
    c.config = load_packaged_config();
    return c;
}

// The application's services and the shell's own, behind one router.
struct Bridge {
    // One event as the hub handed it over, kept so that tests can check the receiver and the
    // content.
    struct Delivery {
        std::string webview, document;
        std::int64_t handler;
        Json event;
    };

    // The order of these members matters, as they are initialised from top to bottom: the window
    // needs the application, the event service needs the hub, and the router takes the
    // application's grants and the addresses of the services.
    FakeApplication app{packaged_context()};
    std::shared_ptr<testing::FakeWindow> main = app.add_window("main");
    std::vector<Delivery> delivered;
    // Stands in for the delivery to a page: events are only recorded, in the order in which they
    // are emitted.
    shell::EventHub hub{[this](const std::string& w, const std::string& d, std::int64_t h, const Json& e) {
        delivered.push_back({w, d, h, e});
    }};
    shell::WindowService window_service;
    shell::EventService event_service{hub};
    shell::LinkOpenerService opener{shell::LinkOpenerOptions{}};
    shell::DialogService dialog;
    shell::FileSystemService files;
    shell::ShellOpenService shell_open;
    std::vector<std::string> dispatched;
    shell::CommandRouter router{shell::grant_check(app.context().config.grants),
                                {&window_service, &event_service, &opener, &dialog, &files, &shell_open},
                                [this](shell::Invoke& call) {
                                    // The name is recorded before anything is decided, so
                                    // dispatched shows each call that got this far. Returning
                                    // false means the command is unknown, which the router answers
                                    // with "not found".
                                    dispatched.push_back(call.command);
                                    if (call.command != "host_echo") return false;
                                    call.resolver->resolve(call.args);
                                    return true;
                                }};

    // Sends the call and returns {resolved, value}.
    std::pair<bool, Json> call(const std::string& command, Json args = Json::object(), std::string window = "main",
                               bool packaged = true) {
        auto reply = std::make_shared<Reply>();
        router.route(make_call(app, command, std::move(args), reply, std::move(window), packaged));
        // The answer must be there when route returns; nothing is waited for. A missing one fails
        // the test here and then counts as a rejection.
        EXPECT_TRUE(reply->resolved.has_value()) << command << " got no answer";
        return {reply->resolved.value_or(false), reply->value};
    }
};

// One call with its origin, given by window and by packaged or remote page, and the exact answer
// expected for it.
struct AclCase {
    const char* name;
    const char* command;
    Json args;
    const char* window;
    bool packaged;
    bool resolved;
    Json value;
};

TEST(BridgeTest, ChecksEveryCallByNameWindowAndOrigin) {
    const Json label = {{"label", "main"}};
    // Two refusals are kept apart: "not allowed by ACL" when the grant check fails, and "not
    // found" when the check passes but nothing handles the command. So plugin:app|version gives
    // "not found", while the ungranted plugin:nothing|here does not reveal that its service is
    // missing.
    const std::vector<AclCase> cases = {
        {"granted, from main, packaged page", "plugin:window|minimize", label, "main", true, true, nullptr},
        {"granted, another window", "plugin:window|minimize", label, "settings", true, false,
         "Command plugin:window|minimize not allowed by ACL"},
        {"granted, remote page", "plugin:window|minimize", label, "main", false, false,
         "Command plugin:window|minimize not allowed by ACL"},
        {"drag command", "plugin:window|start_dragging", label, "main", true, false,
         "Command plugin:window|start_dragging not allowed by ACL"},
        {"byte writer", "plugin:fs|write_file", {{"path", "/tmp/x"}}, "main", true, false,
         "Command plugin:fs|write_file not allowed by ACL"},
        {"message dialog", "plugin:dialog|message", {{"message", "hi"}}, "main", true, false,
         "Command plugin:dialog|message not allowed by ACL"},
        {"confirm dialog", "plugin:dialog|confirm", {{"message", "hi"}}, "main", true, false,
         "Command plugin:dialog|confirm not allowed by ACL"},
        {"unknown service", "plugin:nothing|here", Json::object(), "main", true, false,
         "Command plugin:nothing|here not allowed by ACL"},
        {"malformed service name", "plugin:window", Json::object(), "main", true, false,
         "Command plugin:window not allowed by ACL"},
        {"granted, no service has it", "plugin:app|version", Json::object(), "main", true, false,
         "Command plugin:app|version not found"},
        {"granted, the service lacks it", "plugin:window|inner_size", label, "main", true, false,
         "Command plugin:window|inner_size not found"},
        {"unknown host command", "no_such_command", Json::object(), "main", true, false,
         "Command no_such_command not found"},
        {"host command, unchecked even from a remote page", "host_echo", {{"x", 1}}, "main", false, true, {{"x", 1}}},
        {"granted query", "plugin:window|is_maximized", label, "main", true, true, false},
        {"window that does not exist", "plugin:window|show", {{"label", "other"}}, "main", true, false,
         "window not found: other"},
    };
    for (const auto& c : cases) {
        // A new bridge for each row, so a window minimized by one row does not carry over into the
        // next.
        Bridge b;
        auto [resolved, value] = b.call(c.command, c.args, c.window, c.packaged);
        EXPECT_EQ(resolved, c.resolved) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

// Every argument of a wrong type is answered with the argument error, which
// names the argument (and the member, inside an options object); nothing is
// thrown past the call and nothing happens.
TEST(BridgeTest, WronglyTypedArgumentsAreArgumentErrorsInEveryService) {
    struct Case {
        const char* command;
        Json args;
        const char* named;   // what the error text must name
    };
    // The last two eventId rows are numbers, but not usable ids: -1 is negative, and 1e20 lies
    // beyond the largest 64-bit unsigned integer, about 1.8e19.
    const Case cases[] = {
        {"plugin:dialog|save", {{"options", {{"title", 5}}}}, "`title` expected a string, found number"},
        {"plugin:dialog|save", {{"options", {{"defaultPath", 5}}}}, "`defaultPath` expected a string"},
        {"plugin:dialog|save", {{"options", {{"filters", {{{"name", 5}}}}}}}, "`filters[0].name` expected a string"},
        {"plugin:dialog|save", {{"options", {{"filters", "json"}}}}, "`filters` expected an array"},
        {"plugin:dialog|save", {{"options", {{"filters", {5}}}}}, "`filters[0]` expected an object"},
        {"plugin:dialog|save", {{"options", {{"filters", {{{"extensions", {1}}}}}}}}, "`filters[0].extensions` expected strings"},
        {"plugin:dialog|save", {{"options", 5}}, "`options`"},
        {"plugin:dialog|open", {{"options", {{"multiple", "yes"}}}}, "`multiple` expected a boolean"},
        {"plugin:dialog|open", {{"options", {{"directory", 1}}}}, "`directory` expected a boolean"},
        {"plugin:dialog|open", {{"options", {{"title", Json::array()}}}}, "`title` expected a string"},
        {"plugin:window|minimize", {{"label", 5}}, "`label`"},
        {"plugin:window|is_maximized", {{"label", {{"x", 1}}}}, "`label`"},
        {"plugin:event|listen", {{"event", 5}, {"handler", 1}}, "`event`"},
        {"plugin:event|listen", {{"event", "e"}, {"handler", "1"}}, "`handler`"},
        {"plugin:event|listen", {{"event", "e"}, {"handler", 1}, {"target", "main"}}, "`target`"},
        {"plugin:event|listen", {{"event", "e"}, {"handler", 1}, {"target", {{"kind", 5}}}}, "`target`"},
        {"plugin:event|unlisten", {{"event", 5}, {"eventId", 1}}, "`event`"},
        {"plugin:event|unlisten", {{"event", "e"}, {"eventId", -1}}, "`eventId`"},
        {"plugin:event|unlisten", {{"event", "e"}, {"eventId", 1e20}}, "`eventId`"},
        {"plugin:fs|write_text_file", {{"path", 5}, {"data", "x"}}, "`path`"},
        {"plugin:fs|read_file", {{"path", true}}, "`path`"},
        {"plugin:opener|open_url", {{"url", 5}}, "`url`"},
        {"plugin:shell|open", {{"path", {{"a", 1}}}}, "`path`"},
        {"update_tray_language", {{"lang", 5}}, "`lang`"},
    };
    for (const auto& c : cases) {
        Bridge b;
        // Both dialogs have an answer ready, so a call that wrongly got as far as a dialog would
        // succeed and be noticed.
        b.app.fake_desktop().next_save = "/tmp/zkv-never-chosen.json";
        b.app.fake_desktop().next_open = std::vector<std::string>{"/tmp/zkv-never-chosen.json"};
        auto reply = std::make_shared<Reply>();
        // Uses the real dispatcher instead of the bridge's recording one, because the
        // update_tray_language row has to reach the code that reads its argument.
        shell::CommandRouter router{shell::grant_check(b.app.context().config.grants),
                                    {&b.window_service, &b.event_service, &b.opener, &b.dialog, &b.files, &b.shell_open},
                                    dispatch_command};
        router.route(make_call(b.app, c.command, c.args, reply));
        // Waits for the answer instead of expecting it on return. It must be an ASSERT, as the
        // next line dereferences the optional.
        ASSERT_TRUE(reply->wait()) << c.command << " " << c.args.dump();
        EXPECT_FALSE(*reply->resolved) << c.command << " " << c.args.dump();
        // A rejection may carry a plain string or a structured value; dumping the latter lets one
        // text search serve both.
        const std::string text = reply->value.is_string() ? reply->value.get<std::string>() : reply->value.dump();
        EXPECT_NE(text.find(c.named), std::string::npos) << c.command << " " << c.args.dump() << ": " << text;
        EXPECT_FALSE(b.app.fake_desktop().last_save.has_value()) << "a dialog opened for " << c.args.dump();
        EXPECT_FALSE(b.app.fake_desktop().last_open.has_value()) << "a dialog opened for " << c.args.dump();
        EXPECT_TRUE(b.app.fake_desktop().opened.empty()) << c.args.dump();
        // The journal lists what was done to windows, so an empty one shows that the wrongly typed
        // window calls had no effect.
        EXPECT_TRUE(b.app.journal.entries().empty()) << c.args.dump();
    }
}

// Null stands for a member left out.
TEST(BridgeTest, NullOptionsAreLeftOut) {
    Bridge b;
    b.app.fake_desktop().next_save = "/tmp/zkv-chosen.json";
    // All three members are null, and the save goes ahead with the scripted path instead of ending
    // in a type error.
    EXPECT_EQ(b.call("plugin:dialog|save", {{"options", {{"title", nullptr}, {"defaultPath", nullptr}, {"filters", nullptr}}}}),
              (std::pair<bool, Json>{true, "/tmp/zkv-chosen.json"}));
    ASSERT_TRUE(b.app.fake_desktop().last_save.has_value());
    EXPECT_EQ(b.app.fake_desktop().last_save->title, "");
    // Here the whole options object is null. No open answer was scripted, so the dialog counts as
    // cancelled and the call resolves with null.
    EXPECT_EQ(b.call("plugin:dialog|open", {{"options", nullptr}}), (std::pair<bool, Json>{true, nullptr}));
}

// A handler that throws all the same is answered, and the bridge stays usable.
TEST(BridgeTest, AThrowingHandlerRejectsItsCallOnly) {
    Bridge b;
    // A router of its own, with a dispatcher that throws for one command and knows no other.
    shell::CommandRouter router{shell::grant_check(b.app.context().config.grants), {&b.window_service}, [](shell::Invoke& call) {
                                    if (call.command == "explode") throw std::runtime_error("boom");
                                    return false;
                                }};
    auto reply = std::make_shared<Reply>();
    router.route(make_call(b.app, "explode", Json::object(), reply));
    ASSERT_TRUE(reply->resolved.has_value());
    EXPECT_EQ(reply->value, Json("command explode failed: boom"));
    // The second call gets its own reply but goes through the same router, which shows that the
    // exception left it working.
    auto next = std::make_shared<Reply>();
    router.route(make_call(b.app, "plugin:window|is_maximized", {{"label", "main"}}, next));
    EXPECT_EQ(next->resolved, std::optional<bool>(true));
}

TEST(BridgeTest, RefusedCallsChangeNothingAndNeverReachTheDispatcher) {
    Bridge b;
    // The same command is granted to a packaged page in this window; here only the remote origin
    // gets it refused. The next call is refused for its name instead.
    b.call("plugin:window|minimize", {{"label", "main"}}, "main", false);
    b.call("plugin:window|start_dragging", {{"label", "main"}});
    EXPECT_TRUE(b.app.journal.entries().empty());
    EXPECT_TRUE(b.dispatched.empty());
    // A plugin name is never handed to the dispatcher, granted or not.
    b.call("plugin:app|version");
    EXPECT_TRUE(b.dispatched.empty());
}

TEST(BridgeTest, WindowCommandsActOnTheWindow) {
    Bridge b;
    const Json label = {{"label", "main"}};
    // The order decides the final state: maximize, unmaximize and then the toggle leave the window
    // maximized, which is checked below.
    for (const char* cmd : {"minimize", "maximize", "unmaximize", "internal_toggle_maximize", "hide", "show",
                            "set_focus", "close"})
        EXPECT_TRUE(b.call(std::string("plugin:window|") + cmd, label).first) << cmd;
    // The journal must match in full and in order, so an additional or repeated window action
    // fails as well.
    EXPECT_EQ(b.app.journal.entries(),
              (std::vector<std::string>{"main:minimize", "main:maximize", "main:unmaximize", "main:toggle_maximize",
                                        "main:hide", "main:show", "main:set_focus", "main:close"}));
    EXPECT_TRUE(b.main->maximized);
    EXPECT_EQ(b.call("plugin:window|is_maximized", label), (std::pair<bool, Json>{true, true}));
    // Without a label: the calling window.
    EXPECT_TRUE(b.call("plugin:window|unmaximize").first);
    EXPECT_FALSE(b.main->maximized);

    // Makes the fake window fail its operations; the window's own error text must come back as the
    // rejection.
    b.main->fail = true;
    EXPECT_EQ(b.call("plugin:window|minimize", label), (std::pair<bool, Json>{false, "minimize failed"}));
}

TEST(BridgeTest, EventListenersGetTheirEventsUntilTheyUnlisten) {
    Bridge b;
    const Json target = {{"kind", "Window"}, {"label", "main"}};
    // This listener is bound to one window, while the one registered next has no target and hears
    // events for any.
    auto [ok, id] = b.call("plugin:event|listen", {{"event", "host://window-resized"}, {"target", target}, {"handler", 7}});
    ASSERT_TRUE(ok);
    ASSERT_TRUE(id.is_number_unsigned());
    auto [ok_any, id_any] = b.call("plugin:event|listen", {{"event", "host://window-resized"}, {"handler", 8}});
    ASSERT_TRUE(ok_any);

    // Traced through: the event for "main" reaches handlers 7 and 8, the one for "other" only
    // handler 8, giving three deliveries at indexes 0, 1 and 2.
    b.hub.emit_to({shell::EventTarget::Kind::Window, "main"}, shell::kWindowResizedEvent, {{"width", 1920}, {"height", 1080}});
    b.hub.emit_to({shell::EventTarget::Kind::Window, "other"}, shell::kWindowResizedEvent, {{"width", 1}, {"height", 1}});
    ASSERT_EQ(b.delivered.size(), 3u);   // both for "main", only the Any listener for "other"
    EXPECT_EQ(b.delivered[0].handler, 7);
    EXPECT_EQ(b.delivered[0].document, "doc");
    // The event carries the id that listen returned, next to its name and payload.
    EXPECT_EQ(b.delivered[0].event,
              (Json{{"event", "host://window-resized"}, {"id", id}, {"payload", {{"width", 1920}, {"height", 1080}}}}));
    EXPECT_EQ(b.delivered[2].handler, 8);

    // Removes only handler 7. Handler 8 listens to the same event name under its own id and has to
    // survive.
    EXPECT_TRUE(b.call("plugin:event|unlisten", {{"event", "host://window-resized"}, {"eventId", id}}).first);
    b.delivered.clear();
    b.hub.emit_to({shell::EventTarget::Kind::Window, "main"}, shell::kWindowResizedEvent, {{"width", 2}, {"height", 2}});
    ASSERT_EQ(b.delivered.size(), 1u);
    EXPECT_EQ(b.delivered[0].handler, 8);

    // A reloaded page's listeners go with it.
    b.hub.forget_webview("main");
    EXPECT_EQ(b.hub.listener_count(), 0u);

    // Three ways to be refused: a name with characters that are not allowed, a missing handler,
    // and a Window target without the label that would say which window.
    for (const Json& bad : {Json{{"event", "bad name!"}, {"handler", 1}}, Json{{"event", "ok"}},
                            Json{{"event", "ok"}, {"handler", 1}, {"target", {{"kind", "Window"}}}}}) {
        EXPECT_FALSE(b.call("plugin:event|listen", bad).first) << bad.dump();
    }
}

// Gives each test a directory of its own on the real file system, since the file services here
// work on real files.
class FileBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep tests that run in parallel out of each
        // other's directories.
        dir = fs::temp_directory_path() / ("zkv-bridge-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run that ended abruptly may have left a directory of the same name behind.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // A file that cannot be opened reads as an empty string, so whether a file exists is checked
    // separately.
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir;
};

TEST_F(FileBridgeTest, WritesOnlyWhereTheSaveDialogPointed) {
    Bridge b;
    const std::string chosen = (dir / "profile.json").string();
    const std::string other = (dir / "other.json").string();

    // No dialog has run yet, so the scope is empty and even a harmless path in a writable
    // directory is refused.
    EXPECT_EQ(b.call("plugin:fs|write_text_file", {{"path", chosen}, {"data", "{}"}}),
              (std::pair<bool, Json>{false, "forbidden path: " + chosen}));
    EXPECT_FALSE(fs::exists(chosen));

    // Cancelled: null, and still nothing allowed.
    EXPECT_EQ(b.call("plugin:dialog|save", {{"options", {{"defaultPath", "profile.json"}}}}),
              (std::pair<bool, Json>{true, nullptr}));
    // The suggested name reached the dialog, although the user cancelled it. A suggestion from the
    // page does not widen the scope.
    ASSERT_TRUE(b.app.fake_desktop().last_save.has_value());
    EXPECT_EQ(b.app.fake_desktop().last_save->default_path, "profile.json");
    EXPECT_FALSE(b.call("plugin:fs|write_text_file", {{"path", chosen}, {"data", "{}"}}).first);

    b.app.fake_desktop().next_save = chosen;
    EXPECT_EQ(b.call("plugin:dialog|save", {{"options", {{"filters", {{{"name", "JSON"}, {"extensions", {"json"}}}}}}}}),
              (std::pair<bool, Json>{true, chosen}));
    ASSERT_EQ(b.app.fake_desktop().last_save->filters.size(), 1u);
    EXPECT_EQ(b.app.fake_desktop().last_save->filters[0].extensions, std::vector<std::string>{"json"});

    // The text holds a character outside ASCII; the file must contain exactly the same UTF-8
    // bytes.
    EXPECT_EQ(b.call("plugin:fs|write_text_file", {{"path", chosen}, {"data", "{\"名\":1}"}}),
              (std::pair<bool, Json>{true, nullptr}));
    EXPECT_EQ(read(chosen), "{\"名\":1}");
    // The permission is not used up by the first write, and the shorter text replaces the whole
    // content instead of overwriting its start.
    EXPECT_TRUE(b.call("plugin:fs|write_text_file", {{"path", chosen}, {"data", "2"}}).first);
    EXPECT_EQ(read(chosen), "2");
    EXPECT_FALSE(b.call("plugin:fs|write_text_file", {{"path", other}, {"data", "x"}}).first);
    // Resolves to the same file as other, spelled through a directory that does not exist; it is
    // refused just as the direct spelling is.
    EXPECT_FALSE(b.call("plugin:fs|write_text_file", {{"path", (dir / "x" / ".." / "other.json").string()}, {"data", "x"}}).first);
    EXPECT_FALSE(fs::exists(other));
    // The name once suggested as the default path is not a path the dialog returned, so it stays
    // refused.
    EXPECT_FALSE(b.call("plugin:fs|write_text_file", {{"path", "profile.json"}, {"data", "x"}}).first);

    // Missing or wrong arguments are argument errors, naming the key.
    auto [ok, text] = b.call("plugin:fs|write_text_file", {{"path", chosen}});
    EXPECT_FALSE(ok);
    EXPECT_NE(text.get<std::string>().find("`data`"), std::string::npos) << text;
    EXPECT_FALSE(b.call("plugin:fs|write_text_file", {{"path", chosen}, {"data", 5}}).first);
    // Neither of the two faulty calls touched the file, although its path is in the scope.
    EXPECT_EQ(read(chosen), "2");
}

// Only the text the dialog returned is in the scope: any other spelling of
// a path is refused, so a symbolic link before a ".." cannot lead the write
// (or the read) to a file outside it.
TEST_F(FileBridgeTest, TheScopeIsExactlyThePathsTheDialogsReturned) {
    Bridge b;
    const fs::path outside = dir / "outside";
    const fs::path scope = dir / "scope";
    fs::create_directories(outside / "deep");
    fs::create_directories(scope);
    std::ofstream(outside / "export.json") << "precious";
    // The system follows the link before it applies "..", so scope/link/.. is outside. Shortened
    // as text, the same path would become scope/export.json, the allowed one. Comparing shortened
    // paths would therefore let a write reach the wrong file.
    fs::create_directory_symlink(outside / "deep", scope / "link");
    const std::string chosen = (scope / "export.json").string();
    b.app.fake_desktop().next_save = chosen;
    ASSERT_TRUE(b.call("plugin:dialog|save").first);

    const std::string spellings[] = {
        (scope / "link" / ".." / "export.json").string(),   // the link's parent: outside/export.json
        (scope / "." / "export.json").string(),
        (dir / "scope" / "x" / ".." / "export.json").string(),
        (scope / "export.json").string() + "/",
        dir.string() + "//scope/export.json",
    };
    for (const auto& p : spellings) {
        // Reading and writing are refused with the same message, which repeats the path exactly as
        // the page spelled it.
        EXPECT_EQ(b.call("plugin:fs|write_text_file", {{"path", p}, {"data", "lost"}}),
                  (std::pair<bool, Json>{false, "forbidden path: " + p}))
            << p;
        EXPECT_EQ(b.call("plugin:fs|read_file", {{"path", p}}), (std::pair<bool, Json>{false, "forbidden path: " + p})) << p;
    }
    EXPECT_EQ(read(outside / "export.json"), "precious");
    // The chosen file does not exist yet, so none of the refused spellings was written to it
    // either. Its exact spelling still works afterwards.
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_TRUE(b.call("plugin:fs|write_text_file", {{"path", chosen}, {"data", "mine"}}).first);
    EXPECT_EQ(read(chosen), "mine");
    EXPECT_EQ(read(outside / "export.json"), "precious");
}

TEST_F(FileBridgeTest, ReadsOnlyWhatTheOpenDialogReturned) {
    Bridge b;
    const auto a = (dir / "a.json").string(), c = (dir / "c.json").string();
    std::ofstream(a) << "AB";
    std::ofstream(c) << "CD";
    EXPECT_FALSE(b.call("plugin:fs|read_file", {{"path", a}}).first);

    b.app.fake_desktop().next_open = std::vector<std::string>{a};
    // With multiple off the result is a plain string; with it on, as further down, it is an array
    // even for a single file.
    EXPECT_EQ(b.call("plugin:dialog|open", {{"options", {{"multiple", false}}}}), (std::pair<bool, Json>{true, a}));
    // The content comes back as an array of byte values: "AB" is 65 and 66.
    EXPECT_EQ(b.call("plugin:fs|read_file", {{"path", a}}), (std::pair<bool, Json>{true, Json::array({65, 66})}));
    // Opening one file gives no access to its neighbour in the same directory.
    EXPECT_FALSE(b.call("plugin:fs|read_file", {{"path", c}}).first);

    b.app.fake_desktop().next_open = std::vector<std::string>{c};
    EXPECT_EQ(b.call("plugin:dialog|open", {{"options", {{"multiple", true}}}}),
              (std::pair<bool, Json>{true, Json::array({c})}));
    EXPECT_TRUE(b.call("plugin:fs|read_file", {{"path", c}}).first);
    // What was opened may be read, not overwritten.
    EXPECT_EQ(b.call("plugin:fs|write_text_file", {{"path", c}, {"data", "x"}}),
              (std::pair<bool, Json>{false, "forbidden path: " + c}));
    EXPECT_EQ(read(c), "CD");
    // A path the save dialog returned may be read back.
    b.app.fake_desktop().next_save = a;
    ASSERT_TRUE(b.call("plugin:dialog|save").first);
    // Path a was opened earlier, which allowed reading only; the save dialog is what makes this
    // write possible.
    EXPECT_TRUE(b.call("plugin:fs|write_text_file", {{"path", a}, {"data", "Z"}}).first);
    EXPECT_EQ(b.call("plugin:fs|read_file", {{"path", a}}), (std::pair<bool, Json>{true, Json::array({90})}));
}

TEST_F(FileBridgeTest, AtomicWriteReplacesWholeAndKeepsTheMode) {
    const fs::path p = dir / "out.txt";
    ASSERT_TRUE(shell::write_file_atomically(p, "first"));
    EXPECT_EQ(read(p), "first");
    ::chmod(p.c_str(), 0640);
    // The file now has mode 0640. Because the content is replaced through a temporary file, the
    // old mode has to be carried over to the new one.
    ASSERT_TRUE(shell::write_file_atomically(p, "second, longer"));
    EXPECT_EQ(read(p), "second, longer");
    struct stat st {};
    ::stat(p.c_str(), &st);
    // The mask keeps the permission bits and drops those for the file type.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A new file gets the mode asked for it (the grants file is private).
    ASSERT_TRUE(shell::write_file_atomically(dir / "private.json", "{}", 0600));
    ::stat((dir / "private.json").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Removed so that the listing at the end should contain out.txt alone.
    fs::remove(dir / "private.json");

    // Missing directories are not created; the write fails instead.
    const auto missing = shell::write_file_atomically(dir / "no" / "such" / "dir.txt", "x");
    EXPECT_FALSE(missing);
    // Nothing half-written is left behind.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.txt"});
}

// A name as long as file systems take is written (the temporary file beside
// it must fit too), and a failure ends in the system's code, which the page
// tells the user by.
TEST_F(FileBridgeTest, WritesNamesAsLongAsFileSystemsTakeAndNamesTheCodeOfAFailure) {
    std::string wide;   // 85 characters of three bytes
    // 85 times 3 bytes is 255, so this name is at the limit in bytes with far fewer characters.
    for (int i = 0; i < 85; ++i) wide += "名";
    // All three names are 255 bytes long: 250 plus the 5 of ".json", 255 letters, and the wide
    // one. A temporary name made by adding a suffix to these would be too long.
    for (const std::string& name : {std::string(250, 'a') + ".json", std::string(255, 'b'), wide}) {
        const fs::path p = dir / name;
        ASSERT_TRUE(shell::write_file_atomically(p, "long")) << name.size();
        EXPECT_EQ(read(p), "long");
        fs::remove(p);
    }
    // Each file was removed after its check, so anything still here would be a leftover temporary
    // file.
    EXPECT_TRUE(fs::is_empty(dir));

    // The first path lacks its directories; the second has a name of 256 bytes, one more than the
    // longest that succeeded above.
    const struct {
        fs::path path;
        std::string code;
    } failures[] = {
        {dir / "no" / "such" / "dir.txt", "(ENOENT)"},
        {dir / std::string(256, 'd'), "(ENAMETOOLONG)"},
    };
    for (const auto& f : failures) {
        const auto written = shell::write_file_atomically(f.path, "x");
        ASSERT_FALSE(written);
        const std::string& message = written.error().message;
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix. The system's own description may stand between it and the code at the end.
        EXPECT_EQ(message.rfind("cannot write " + f.path.string() + ": ", 0), 0u) << message;
        EXPECT_TRUE(message.ends_with(f.code)) << message;
    }
}

TEST(BridgeTest, OpenersOpenOnlyTheirScope) {
    struct Case {
        const char* address;
        bool opened;
    };
    // Both openers: the same strict reading of the address.
    const Case cases[] = {
        {"https://example.com/help", true},
        {"http://example.com", true},
        {"HTTPS://example.com/", false},              // the opener's scope is case-sensitive: see below
        {"https://example.com:8443/a/b?q=1&r=%20#frag", true},
        {"http://user:pw@example.com/", true},
        {"http://[::1]:8080/", true},
        {"https://example.com/a|b^c", true},          // left unescaped by browsers
        {"mailto:support@example.com", true},
        {"mailto:support@example.com?subject=Hi%20there", true},
        {"tel:+49123", true},
        {"http://%zz/../../../../etc/passwd", false}, // broken escape in the host
        {"http://example.com/%zz", false},
        {"http://example.com/%4", false},
        {"http:///etc/passwd", false},                // no host
        {"http://", false},
        {"https://", false},
        {"http:example.com", false},                  // no "//"
        {"http://exa mple.com/", false},
        {"http://example.com/a b", false},
        {"http://example.com/\\x", false},
        {"http://example.com/<script>", false},
        {"http://example.com:99999/", false},
        {"http://example.com:80a/", false},
        {"http://[::1/", false},
        {"http://example.com/#a#b", false},
        {"http://ex\xC3\xA4mple.com/", false},          // not ASCII
        {"mailto:", false},
        {"mailto:a b@example.com", false},
        {"tel:", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"smb://server/share", false},
        {"", false},
    };
    for (const char* command : {"plugin:opener|open_url", "plugin:shell|open"}) {
        // The two commands take the address under different argument names.
        const char* key = std::string_view(command) == "plugin:opener|open_url" ? "url" : "path";
        for (const auto& c : cases) {
            // "HTTPS://" is a valid address, outside the opener's configured patterns only.
            const bool expected = std::string_view(c.address) == "HTTPS://example.com/"
                                      ? std::string_view(command) == "plugin:shell|open"
                                      : c.opened;
            // A fresh desktop for each address, so opened can hold nothing but the result of this
            // call.
            Bridge b;
            auto [ok, value] = b.call(command, {{key, c.address}});
            EXPECT_EQ(ok, expected) << command << " " << c.address << ": " << value;
            // An accepted address must reach the desktop exactly as given and once; a refused one
            // must not reach it at all.
            EXPECT_EQ(b.app.fake_desktop().opened, expected ? std::vector<std::string>{c.address} : std::vector<std::string>{})
                << command << " " << c.address;
        }
    }
    Bridge b;
    // Plain https addresses are accepted above, so it is the request for a particular program that
    // gets these calls refused.
    EXPECT_FALSE(b.call("plugin:opener|open_url", {{"url", "https://example.com"}, {"with", "xterm"}}).first);
    EXPECT_FALSE(b.call("plugin:shell|open", {{"path", "https://example.com"}, {"with", "xterm"}}).first);
    EXPECT_TRUE(b.app.fake_desktop().opened.empty());
}

TEST(BridgeTest, EveryCallIsAnsweredOnce) {
    std::vector<std::pair<bool, Json>> answers;
    {
        // The callback appends each answer it gets, so a second answer from the same resolver
        // would show up as an extra entry.
        auto r = std::make_shared<shell::InvokeResolver>([&](bool ok, const Json& v) { answers.emplace_back(ok, v); });
        // The first answer counts: the later reject and resolve are ignored, and so is the
        // destruction at the end of the block.
        r->resolve(1);
        r->reject(2);
        r->resolve(3);
    }
    {
        // Dropped without an answer: rejected, so the page does not wait forever.
        auto r = std::make_shared<shell::InvokeResolver>([&](bool ok, const Json& v) { answers.emplace_back(ok, v); });
    }
    // Two resolvers, two answers: one given explicitly and one produced by dropping the resolver.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (std::pair<bool, Json>{true, 1}));
    EXPECT_FALSE(answers[1].first);
}

TEST(BridgeTest, ServiceNamesSplit) {
    // The results are views into the text that was passed in, so that text has to outlive them;
    // here it is a string literal.
    std::string_view service, command;
    EXPECT_TRUE(shell::split_service_command("plugin:window|minimize", service, command));
    EXPECT_EQ(service, "window");
    EXPECT_EQ(command, "minimize");
    // A name without the "plugin:" prefix is a host command, and one without "|" has no command
    // part. Both return false, and the views are not read after that.
    EXPECT_FALSE(shell::split_service_command("update_tray_language", service, command));
    EXPECT_FALSE(shell::split_service_command("plugin:window", service, command));
}

}  // namespace
}  // namespace zkv
