#pragma once
// The shell's services, written against the Application and Desktop
// interfaces only. Two are built in (window, event); the others are the
// platform services that the application registers.
//
// Arguments are the page's JSON objects:
//   window|<op>            {label?}            the window (default: the caller's)
//   event|listen           {event, target, handler}  -> listener id
//   event|unlisten         {event, eventId}
//   dialog|save            {options?: {title, defaultPath, filters}} -> path | null
//   dialog|open            {options?: {title, defaultPath, filters, multiple, directory}}
//                          -> path | [paths] | null
//   fs|write_text_file     {path, data}        only paths the save dialog returned
//   fs|read_file           {path} -> [bytes]   only paths a dialog returned
//   opener|open_url        {url}               only addresses in the opener's scope
//   shell|open             {path}              only mailto:, tel:, http(s):// addresses

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_config.h"
#include "lib/app_context.h"
#include "shell/command_router.h"
#include "shell/event_hub.h"
#include "shell/shell.h"

namespace zkv::shell {

// The file paths the page may use: it may write where the save dialog
// pointed and read what the save or open dialog returned, in this process.
// Paths are compared and opened exactly as the dialog returned them.
// Kept in the state store, shared by the dialog and file services.
class FsScope {
public:
    void allow_write(const std::string& path);   // also readable
    void allow_read(const std::string& path);
    bool may_write(const std::string& path) const;
    bool may_read(const std::string& path) const;

private:
    static std::optional<std::string> key(const std::string& path);
    mutable std::mutex mutex_;
    std::set<std::string> writable_;
    std::set<std::string> readable_;
};

// The bridge's check against the packaged grant set.
GrantCheck grant_check(const GrantSet& grants);

// The scope shared through the application's state store.
FsScope& fs_scope(Application& app);

class WindowService final : public Service {
public:
    std::string_view name() const override { return "window"; }
    bool handle(std::string_view command, Invoke& call) override;
};

class EventService final : public Service {
public:
    explicit EventService(EventHub& hub) : hub_(hub) {}
    std::string_view name() const override { return "event"; }
    bool handle(std::string_view command, Invoke& call) override;

private:
    EventHub& hub_;
};

class LinkOpenerService final : public Service {
public:
    explicit LinkOpenerService(LinkOpenerOptions options) : options_(options) {}
    std::string_view name() const override { return "opener"; }
    std::vector<std::string> page_scripts() const override;
    bool handle(std::string_view command, Invoke& call) override;

private:
    LinkOpenerOptions options_;
};

class DialogService final : public Service {
public:
    std::string_view name() const override { return "dialog"; }
    std::vector<std::string> page_scripts() const override { return {"dialogs"}; }
    bool handle(std::string_view command, Invoke& call) override;
};

class FileSystemService final : public Service {
public:
    std::string_view name() const override { return "fs"; }
    bool handle(std::string_view command, Invoke& call) override;
};

class ShellOpenService final : public Service {
public:
    std::string_view name() const override { return "shell"; }
    bool handle(std::string_view command, Invoke& call) override;
};

// The scheme of an address that may be handed to the desktop's default
// handler: a valid http, https, mailto or tel URL, read strictly (RFC 3986:
// every "%" starts a "%XX" escape, no spaces, controls or non-ASCII
// characters, http(s) with "//", a host and a port of at most 65535).
// Nothing for every other text; the address is never taken for a file.
std::optional<std::string> openable_url_scheme(std::string_view address);
// Addresses that "shell|open" accepts: exactly the openable ones.
bool shell_open_allows(std::string_view address);


}  // namespace zkv::shell
