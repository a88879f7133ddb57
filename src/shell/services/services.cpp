/*
 * Answers the commands a page sends for windows, events, links, dialogs and files. Each handle
 * returns false for a command it does not own; otherwise it returns true and settles the call
 * through its resolver, at once or, for dialogs, when the user has finished. File access rests on
 * state shared through the application: a path picked in a dialog is entered in FsScope, and the
 * read and write commands accept only paths found there, so the dialog has to come first. Links
 * must pass openable_url_scheme before the desktop opens them.
 */
#include "shell/services/services.h"

#include "shell/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <algorithm>

namespace zkv::shell {

namespace fs = std::filesystem;

namespace {

// A success without a value resolves to JSON null; a failure rejects with its message as a plain
// string.
void answer(Invoke& call, const Result<>& r) {
    if (r) call.resolver->resolve(Json(nullptr));
    else call.resolver->reject(Json(r.error().message));
}

template <class T>
void answer(Invoke& call, const Result<T>& r) {
    if (r) call.resolver->resolve(Json(r.value()));
    else call.resolver->reject(Json(r.error().message));
}

// The page's options objects, read member by member with the types the
// command expects. The first member of another type becomes the bridge's
// argument error, naming the argument and the member.
class OptionsReader {
public:
    // A missing argument leaves object_ null, so the readers below return their defaults. The
    // reader keeps a reference to the call and must not outlive it.
    OptionsReader(const Invoke& call, std::string_view key) : call_(call), key_(key) {
        const Json* v = optional_argument(call, key, Json::value_t::object, error_);
        if (v != nullptr) object_ = v;
    }

    // Absent, null and wrongly typed members all give an empty string, so callers must look at
    // error() before they use what was read.
    std::string string(const char* member) {
        const Json* v = find(member, Json::value_t::string, "a string");
        return v != nullptr ? v->get<std::string>() : std::string();
    }
    bool boolean(const char* member) {
        const Json* v = find(member, Json::value_t::boolean, "a boolean");
        return v != nullptr && v->get<bool>();
    }
    std::vector<FileFilter> filters() {
        std::vector<FileFilter> out;
        const Json* list = find("filters", Json::value_t::array, "an array");
        if (list == nullptr) return out;
        // The error_ test is needed because a bad extension breaks only out of the inner loop. The
        // half-filled filter is still appended, then this condition ends the reading; the caller
        // drops the list when it sees the error.
        for (std::size_t i = 0; i < list->size() && !error_; ++i) {
            const Json& f = (*list)[i];
            // The index goes into the message: a number among the second filter's extensions
            // reports "`filters[1].extensions` expected strings, found number".
            const std::string where = "filters[" + std::to_string(i) + "]";
            if (!f.is_object()) {
                fail("`" + where + "` expected an object, found " + f.type_name());
                break;
            }
            FileFilter filter;
            if (auto n = f.find("name"); n != f.end() && !n->is_null()) {
                if (!n->is_string()) {
                    fail("`" + where + ".name` expected a string, found " + n->type_name());
                    break;
                }
                filter.name = n->get<std::string>();
            }
            if (auto e = f.find("extensions"); e != f.end() && !e->is_null()) {
                if (!e->is_array()) {
                    fail("`" + where + ".extensions` expected an array, found " + e->type_name());
                    break;
                }
                for (const auto& ext : *e) {
                    if (!ext.is_string()) {
                        fail("`" + where + ".extensions` expected strings, found " + ext.type_name());
                        break;
                    }
                    filter.extensions.push_back(ext.get<std::string>());
                }
            }
            out.push_back(std::move(filter));
        }
        return out;
    }

    // The argument error, once a member had the wrong type.
    const std::optional<std::string>& error() const { return error_; }

private:
    // The returned pointer leads into the call's own JSON and is valid only as long as that is.
    // After the first error nothing more is looked up, and a null member counts as absent.
    const Json* find(const char* member, Json::value_t type, const char* wanted) {
        if (error_ || object_ == nullptr) return nullptr;
        auto it = object_->find(member);
        if (it == object_->end() || it->is_null()) return nullptr;
        if (it->type() != type) {
            fail("`" + std::string(member) + "` expected " + wanted + ", found " + it->type_name());
            return nullptr;
        }
        return &*it;
    }
    // Keeps the first failure, so the page is told of the earliest bad member in reading order.
    void fail(const std::string& why) {
        if (!error_) error_ = invalid_argument_text(call_.command, key_, why);
    }

    const Invoke& call_;
    std::string key_;
    const Json* object_ = nullptr;
    std::optional<std::string> error_;
};

// Rejects the call with the argument error when there is one.
bool refuse_argument(Invoke& call, const std::optional<std::string>& error) {
    // True means the call has been answered; the caller must then return without settling it
    // again.
    if (!error) return false;
    call.resolver->reject(Json(*error));
    return true;
}

}  // namespace

// ------------------------------------------------------------------ scope --

// Exactly the text the dialog returned: no spelling is resolved ("." or
// ".."), since the file system may read it otherwise than a lexical rule (a
// symbolic link before a ".."), and the check and the open must see the same.
std::optional<std::string> FsScope::key(const std::string& path) {
    // A relative path has no key, so it can neither be granted nor pass a check.
    if (path.empty() || !fs::path(path).is_absolute()) return std::nullopt;
    return path;
}

// Write permission includes reading, so a page can read back a file it saved. Both sets change
// under one lock, and no other thread sees the path in just one of them.
void FsScope::allow_write(const std::string& path) {
    auto k = key(path);
    if (!k) return;
    std::lock_guard lock(mutex_);
    writable_.insert(*k);
    readable_.insert(*k);
}

void FsScope::allow_read(const std::string& path) {
    auto k = key(path);
    if (!k) return;
    std::lock_guard lock(mutex_);
    readable_.insert(*k);
}

// The match is on the whole string: a grant for "/a/b" covers neither "/a/./b" nor "/a/b/c". A
// chosen folder therefore grants its own path and nothing beneath it.
bool FsScope::may_write(const std::string& path) const {
    auto k = key(path);
    std::lock_guard lock(mutex_);
    return k && writable_.count(*k) != 0;
}

bool FsScope::may_read(const std::string& path) const {
    auto k = key(path);
    std::lock_guard lock(mutex_);
    return k && readable_.count(*k) != 0;
}

// The returned function refers to the grants and does not copy them, so the set must outlive it.
GrantCheck grant_check(const GrantSet& grants) {
    return [&grants](std::string_view command, const Caller& caller) {
        return grants.allows(command, caller.window_label, caller.packaged_origin);
    };
}

// Dialogs and file commands must reach the same scope, so it lives in the application's state and
// is made on first use. This relies on emplace keeping a scope that is already there; a fresh one
// would lose the earlier grants.
FsScope& fs_scope(Application& app) {
    app.state().emplace<FsScope>();
    return *app.state().try_get<FsScope>();
}

// ----------------------------------------------------------------- window --

bool WindowService::handle(std::string_view command, Invoke& call) {
    using Op = Result<> (Window::*)();
    // These actions share one signature and can be called through a member pointer. "is_maximized"
    // stays out because it returns a value, and is dealt with separately below.
    static const std::pair<std::string_view, Op> actions[] = {
        {"minimize", &Window::minimize},   {"maximize", &Window::maximize},
        {"unmaximize", &Window::unmaximize}, {"internal_toggle_maximize", &Window::toggle_maximize},
        {"show", &Window::show},           {"hide", &Window::hide},
        {"set_focus", &Window::set_focus}, {"close", &Window::close},
    };
    // Points into the static table, so it stays valid after the loop; null means that no action
    // has this name.
    const Op* action = nullptr;
    for (const auto& [n, op] : actions)
        if (n == command) action = &op;
    if (action == nullptr && command != "is_maximized") return false;

    std::optional<std::string> bad;
    const Json* given = optional_argument(call, "label", Json::value_t::string, bad);
    if (refuse_argument(call, bad)) return true;
    // Without a label the command acts on the window the call came from.
    const std::string label = given != nullptr ? given->get<std::string>() : call.caller.window_label;
    auto window = call.app->get_window(label);
    if (!window) {
        call.resolver->reject(Json("window not found: " + label));
        return true;
    }
    // The overload of answer follows from the result: actions resolve to null, the query to its
    // boolean.
    if (action != nullptr) answer(call, ((*window).*(*action))());
    else answer(call, window->is_maximized());
    return true;
}

// ------------------------------------------------------------------ event --

bool EventService::handle(std::string_view command, Invoke& call) {
    // The event name, callback id and target are all checked before the hub is called, so a
    // rejected call leaves no listener behind.
    if (command == "listen") {
        auto event = string_argument(call, "event");
        if (!event) {
            call.resolver->reject(Json(event.error().message));
            return true;
        }
        if (!is_valid_event_name(*event)) {
            call.resolver->reject(Json(invalid_argument_text(call.command, "event", "invalid event name")));
            return true;
        }
        const Json* handler = call.args.is_object() && call.args.contains("handler") ? &call.args["handler"] : nullptr;
        if (handler == nullptr || !handler->is_number_integer()) {
            call.resolver->reject(Json(invalid_argument_text(call.command, "handler", "expected a callback id")));
            return true;
        }
        std::optional<std::string> bad;
        const Json* target_json = optional_argument(call, "target", Json::value_t::object, bad);
        if (refuse_argument(call, bad)) return true;
        // A missing target is handed on as JSON null, which leaves the choice of a default to
        // parse_event_target.
        auto target = parse_event_target(target_json != nullptr ? *target_json : Json(nullptr));
        if (!target) {
            call.resolver->reject(Json(invalid_argument_text(call.command, "target", target.error().message)));
            return true;
        }
        // The listener is registered under the calling webview and its document, taken from the
        // caller and not from the arguments. The id sent back is what "unlisten" expects as
        // eventId.
        const auto id = hub_.listen(call.caller.webview_label, call.caller.document, *event, *target,
                                    handler->get<std::int64_t>());
        call.resolver->resolve(Json(id));
        return true;
    }
    if (command == "unlisten") {
        auto event = string_argument(call, "event");
        if (!event) {
            call.resolver->reject(Json(event.error().message));
            return true;
        }
        const Json* id = call.args.contains("eventId") ? &call.args["eventId"] : nullptr;
        // The range test must come before the conversion to 32 bits: 4294967296 would otherwise
        // turn into 0 and name a different listener. Negative and fractional ids fail the unsigned
        // test.
        if (!is_valid_event_name(*event) || id == nullptr || !id->is_number_unsigned() ||
            id->get<std::uint64_t>() > UINT32_MAX) {
            call.resolver->reject(Json(invalid_argument_text(call.command, "eventId", "expected an event and its id")));
            return true;
        }
        // The caller's own label is passed, so the page cannot name another webview here.
        hub_.unlisten(call.caller.webview_label, *event, id->get<std::uint32_t>());
        call.resolver->resolve(Json(nullptr));
        return true;
    }
    return false;
}

// ----------------------------------------------------------------- opener --

std::vector<std::string> LinkOpenerService::page_scripts() const {
    // The click script is requested only when the option is on; the command below works either
    // way.
    if (!options_.open_js_links_on_click) return {};
    return {"link_opener"};
}

bool LinkOpenerService::handle(std::string_view command, Invoke& call) {
    if (command != "open_url") return false;
    auto url = string_argument(call, "url");
    if (!url) {
        call.resolver->reject(Json(url.error().message));
        return true;
    }
    // An explicit null counts as no program given; any other value is refused, not ignored, so the
    // page does not believe its choice was used.
    if (call.args.contains("with") && !call.args["with"].is_null()) {
        call.resolver->reject(Json("opening an address with a named program is not supported"));
        return true;
    }
    // Both tests have to pass: the configured scope decides which addresses are wanted, and the
    // syntax check keeps a broad pattern from letting through other schemes or malformed text.
    if (!call.app->context().config.opener_scope.matches(*url) || !openable_url_scheme(*url)) {
        call.resolver->reject(Json("Not allowed to open url " + *url));
        return true;
    }
    answer(call, call.app->desktop().open_with_default_handler(*url));
    return true;
}

// ------------------------------------------------------------ shell, open --

namespace {

// Plain ASCII comparisons, independent of the locale; bytes of non-ASCII characters match none of
// these helpers.
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool is_sub_delim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// Every character is one of `allowed` or a complete "%XX" escape.
template <class Allowed>
bool only(std::string_view text, Allowed allowed) {
    // Empty text passes, so callers that need content test for it themselves.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Two more characters must follow the "%": "%41" passes, while "%4" at the end of the
            // text and "%zz" fail.
            if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) return false;
            i += 2;
        } else if (!allowed(text[i])) {
            return false;
        }
    }
    return true;
}

// Path, query, fragment and the body of mailto: and tel: addresses: the
// characters of RFC 3986 and those a browser leaves unescaped in them;
// never a space, a control or non-ASCII character, a quote, "<", ">" or "\".
bool is_address_char(char c) {
    // "%" is left out because only() handles it before asking here. Bytes from 0x80 up fail
    // whether char is signed or not: they are either negative or above 0x7F.
    return c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '%';
}

bool valid_authority(std::string_view authority) {
    // Splitting at the last "@" leaves any earlier one in the user part, where it is not an
    // allowed character: "a@b@host" is refused, "a%40b@host" passes.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const auto userinfo = authority.substr(0, at);
        if (!only(userinfo, [](char c) { return is_unreserved(c) || is_sub_delim(c) || c == ':'; })) return false;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority, port;
    // Brackets hold an IPv6 address, whose colons must not be taken for the port's. "[::1]:8080"
    // gives host "::1" and port "8080"; after the bracket only a colon and port may follow.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) { return is_hex(c) || c == ':' || c == '.'; }))
            return false;
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            port = after.substr(1);
        }
    } else {
        // The last colon starts the port. An earlier one stays in the host, where colons are not
        // allowed, so "a:b:80" is refused.
        if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (host.empty() || !only(host, [](char c) { return is_unreserved(c) || is_sub_delim(c); })) return false;
    }
    // The limit of five digits, checked first, keeps std::stoul from throwing on text that is not
    // a number or is too large. An empty port, as in "host:", is accepted; 65535 passes and 65536
    // does not.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), is_digit)) return false;
    return port.empty() || std::stoul(std::string(port)) <= 65535;
}

}  // namespace

std::optional<std::string> openable_url_scheme(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string scheme(address.substr(0, colon));
    if (!is_alpha(scheme.front()) || !std::all_of(scheme.begin(), scheme.end(), [](char c) {
            return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
        }))
        return std::nullopt;
    // Setting bit 0x20 lowers letters and leaves digits, "+", "-" and "." as they are, since they
    // already have it. This holds only because the scheme's characters were checked above.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](char c) { return char(c | 0x20); });
    const std::string_view rest = address.substr(colon + 1);
    if (scheme == "http" || scheme == "https") {
        if (!rest.starts_with("//")) return std::nullopt;
        const std::string_view after = rest.substr(2);
        const auto end = after.find_first_of("/?#");
        if (!valid_authority(after.substr(0, end))) return std::nullopt;
        if (end != std::string_view::npos) {
            // The tail keeps its leading "/", "?" or "#", so a fragment's own "#" is counted by
            // the test below.
            std::string_view tail = after.substr(end);
            // One "#" at most: the fragment.
            if (const auto hash = tail.find('#'); hash != std::string_view::npos &&
                                                  tail.find('#', hash + 1) != std::string_view::npos)
                return std::nullopt;
            if (!only(tail, is_address_char)) return std::nullopt;
        }
        return scheme;
    }
    // These schemes have no authority, so the whole rest is the body, and it must not be empty:
    // "mailto:" alone is refused.
    if (scheme == "mailto" || scheme == "tel") {
        if (rest.empty() || !only(rest, is_address_char)) return std::nullopt;
        return scheme;
    }
    return std::nullopt;
}

bool shell_open_allows(std::string_view address) { return openable_url_scheme(address).has_value(); }

// Takes the address from "path", and shell_open_allows alone decides whether it goes to the
// desktop.
bool ShellOpenService::handle(std::string_view command, Invoke& call) {
    if (command != "open") return false;
    auto path = string_argument(call, "path");
    if (!path) {
        call.resolver->reject(Json(path.error().message));
        return true;
    }
    if (call.args.contains("with") && !call.args["with"].is_null()) {
        call.resolver->reject(Json("opening with a named program is not supported"));
        return true;
    }
    if (!shell_open_allows(*path)) {
        call.resolver->reject(Json("Not allowed to open " + *path +
                                   ": only mailto:, tel:, http:// and https:// addresses are opened"));
        return true;
    }
    answer(call, call.app->desktop().open_with_default_handler(*path));
    return true;
}

// ----------------------------------------------------------------- dialog --

bool DialogService::handle(std::string_view command, Invoke& call) {
    if (command != "save" && command != "open") return false;
    OptionsReader options(call, "options");
    Application* app = call.app;
    // The callbacks below hold this copy and the application, not the call, because a dialog may
    // finish after handle has returned.
    auto resolver = call.resolver;

    if (command == "save") {
        SaveDialogOptions o;
        o.title = options.string("title");
        o.default_path = options.string("defaultPath");
        o.filters = options.filters();
        // One test after all the reads is enough, since the reader keeps its first error; no
        // dialog is shown for bad options.
        if (refuse_argument(call, options.error())) return true;
        auto parent = app->get_window(call.caller.window_label);
        app->desktop().save_dialog(parent.get(), std::move(o), [app, resolver](std::optional<std::string> path) {
            // No path means that nothing was chosen; the page gets null, not an error.
            if (!path) return resolver->resolve(Json(nullptr));
            // The grant must come before the answer, so that a write the page sends at once finds
            // its path allowed.
            fs_scope(*app).allow_write(*path);
            resolver->resolve(Json(*path));
        });
        return true;
    }

    OpenDialogOptions o;
    o.title = options.string("title");
    o.default_path = options.string("defaultPath");
    o.filters = options.filters();
    o.multiple = options.boolean("multiple");
    o.directory = options.boolean("directory");
    if (refuse_argument(call, options.error())) return true;
    auto parent = app->get_window(call.caller.window_label);
    // Copied before the options are moved into the call, since the callback needs it to shape the
    // answer.
    const bool multiple = o.multiple;
    app->desktop().open_dialog(parent.get(), std::move(o),
                               [app, resolver, multiple](std::optional<std::vector<std::string>> paths) {
                                   if (!paths || paths->empty()) return resolver->resolve(Json(nullptr));
                                   // Opening grants reading only; a later write to the same path
                                   // needs a save dialog.
                                   for (const auto& p : *paths) fs_scope(*app).allow_read(p);
                                   // The shape follows the request, not the number picked: with
                                   // "multiple" set, one file still comes back as an array of one.
                                   if (multiple) resolver->resolve(Json(*paths));
                                   else resolver->resolve(Json(paths->front()));
                               });
    return true;
}

// --------------------------------------------------------------------- fs --

bool FileSystemService::handle(std::string_view command, Invoke& call) {
    if (command != "write_text_file" && command != "read_file") return false;
    auto path = string_argument(call, "path");
    if (!path) {
        call.resolver->reject(Json(path.error().message));
        return true;
    }
    const bool writing = command == "write_text_file";
    FsScope& scope = fs_scope(*call.app);
    // The path must be spelled exactly as the dialog returned it. The check comes before the data
    // is looked at or the file is opened.
    if (writing ? !scope.may_write(*path) : !scope.may_read(*path)) {
        call.resolver->reject(Json("forbidden path: " + *path));
        return true;
    }

    if (writing) {
        auto data = string_argument(call, "data");
        if (!data) {
            call.resolver->reject(Json(data.error().message));
            return true;
        }
        answer(call, write_file_atomically(*path, *data));
        return true;
    }

    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        call.resolver->reject(Json("cannot read " + *path + ": " + std::strerror(errno)));
        return true;
    }
    // The extra parentheses keep this from being parsed as a function declaration. The whole file
    // is held in memory, and an empty file gives an empty array.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        call.resolver->reject(Json("cannot read " + *path));
        return true;
    }
    // The bytes go out as a JSON array of numbers: a file holding "Hi" arrives as [72,105].
    call.resolver->resolve(Json(bytes));
    return true;
}

}  // namespace zkv::shell
