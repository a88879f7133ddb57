#include "shell/event_hub.h"

#include <algorithm>

namespace zkv::shell {

using Json = nlohmann::json;

bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

Result<EventTarget> parse_event_target(const Json& value) {
    if (value.is_null()) return EventTarget{};
    if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string())
        return failure("an event target is an object with a kind");
    const auto kind = value["kind"].get<std::string>();
    if (kind == "Any") return EventTarget{};
    EventTarget t;
    if (kind == "Window" || kind == "WebviewWindow")
        t.kind = EventTarget::Kind::Window;
    else if (kind == "Webview")
        t.kind = EventTarget::Kind::Webview;
    else
        return failure("unknown event target kind: " + kind);
    if (!value.contains("label") || !value["label"].is_string()) return failure("this event target needs a label");
    t.label = value["label"].get<std::string>();
    return t;
}

std::uint32_t EventHub::listen(std::string webview_label, std::string document, std::string event, EventTarget target,
                               std::int64_t handler) {
    std::lock_guard lock(mutex_);
    const std::uint32_t id = next_id_++;
    listeners_.push_back(Listener{id, std::move(webview_label), std::move(document), std::move(event),
                                  std::move(target), handler});
    return id;
}

bool EventHub::unlisten(const std::string& webview_label, std::string_view event, std::uint32_t id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
        return l.id == id && l.event == event && l.webview_label == webview_label;
    });
    if (it == listeners_.end()) return false;
    listeners_.erase(it);
    return true;
}

void EventHub::forget_webview(const std::string& webview_label) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const Listener& l) { return l.webview_label == webview_label; });
}

void EventHub::emit_to(const EventTarget& target, std::string_view event, const Json& payload) {
    deliver_matching(event, payload, &target);
}

void EventHub::emit_all(std::string_view event, const Json& payload) { deliver_matching(event, payload, nullptr); }

std::size_t EventHub::listener_count() const {
    std::lock_guard lock(mutex_);
    return listeners_.size();
}

void EventHub::deliver_matching(std::string_view event, const Json& payload, const EventTarget* target) {
    std::vector<Listener> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& l : listeners_) {
            if (l.event != event) continue;
            if (target != nullptr && l.target.kind != EventTarget::Kind::Any && !(l.target == *target)) continue;
            matching.push_back(l);
        }
    }
    // Delivered outside the lock: a page callback may listen or unlisten.
    for (const auto& l : matching) {
        if (deliver_)
            deliver_(l.webview_label, l.document, l.handler, Json{{"event", event}, {"id", l.id}, {"payload", payload}});
    }
}

}  // namespace zkv::shell
