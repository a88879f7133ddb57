#pragma once
// Page listeners of host events ("plugin:event|listen"), and delivery of the
// events the host emits (the window's resize event among them).

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/result.h"

namespace zkv::shell {

// Whom an event is for, or whose events a listener wants.
struct EventTarget {
    enum class Kind { Any, Window, Webview };
    Kind kind = Kind::Any;
    std::string label;   // Window, Webview
    friend bool operator==(const EventTarget&, const EventTarget&) = default;
};

// Parses the page's target object ({kind: "Any"} or {kind: "Window", label}).
Result<EventTarget> parse_event_target(const nlohmann::json& value);
// Event names: non-empty, letters, digits, '-', '/', ':' and '_' only.
bool is_valid_event_name(std::string_view name);

class EventHub {
public:
    // Delivers one event to one page callback: the web view, the page
    // document the listener came from, the page's handler id and the event
    // object {event, id, payload}. Called on the thread that emits.
    using Deliver = std::function<void(const std::string& webview_label, const std::string& document,
                                       std::int64_t handler, const nlohmann::json& event)>;

    explicit EventHub(Deliver deliver) : deliver_(std::move(deliver)) {}

    // Registers the listener and returns its id (unique for the process).
    std::uint32_t listen(std::string webview_label, std::string document, std::string event, EventTarget target,
                         std::int64_t handler);
    // Removes the listener of this web view; false when there was none.
    bool unlisten(const std::string& webview_label, std::string_view event, std::uint32_t id);
    // A page was replaced: its listeners go.
    void forget_webview(const std::string& webview_label);

    // To listeners whose target is Any or the given target.
    void emit_to(const EventTarget& target, std::string_view event, const nlohmann::json& payload);
    // To every listener of the event.
    void emit_all(std::string_view event, const nlohmann::json& payload);

    std::size_t listener_count() const;

private:
    struct Listener {
        std::uint32_t id;
        std::string webview_label;
        std::string document;
        std::string event;
        EventTarget target;
        std::int64_t handler;
    };
    void deliver_matching(std::string_view event, const nlohmann::json& payload, const EventTarget* target);

    Deliver deliver_;
    mutable std::mutex mutex_;
    std::vector<Listener> listeners_;
    std::uint32_t next_id_ = 1;
};

}  // namespace zkv::shell
