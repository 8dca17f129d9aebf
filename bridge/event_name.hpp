#pragma once
// How events are addressed: event names and event targets, with the JSON
// form in which pages hand targets to the shell and get them back.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"

namespace pelo::bridge {

// True when every character of `name` (UTF-8) is alphabetic or numeric in
// the Unicode sense, or one of '-', '/', ':' and '_'. The empty name is
// valid; a name that is not valid UTF-8 is not.
bool isValidEventName(std::string_view name);

// The message of a shell-side emit with an invalid name:
// "only alphanumeric, '-', '/', ':', '_' permitted for event names: " + the
// name as a JSON string.
std::string invalidEventNameMessage(std::string_view name);

// Where an event goes, or which events a listener wants.
struct EventTarget {
    enum class Kind : std::uint8_t {
        Any = 0,            // every emission of the name
        AnyLabel = 1,       // the window, web view or web-view window with the label
        App = 2,            // application-wide listeners
        Window = 3,         // the window with the label
        Webview = 4,        // the web view with the label
        WebviewWindow = 5,  // the window and its content web view with the label
    };

    Kind kind = Kind::Any;
    std::string label;  // empty for Any and App

    static EventTarget any() { return {Kind::Any, {}}; }
    static EventTarget app() { return {Kind::App, {}}; }
    static EventTarget anyLabel(std::string label) { return {Kind::AnyLabel, std::move(label)}; }
    static EventTarget window(std::string label) { return {Kind::Window, std::move(label)}; }
    static EventTarget webview(std::string label) { return {Kind::Webview, std::move(label)}; }
    static EventTarget webviewWindow(std::string label) { return {Kind::WebviewWindow, std::move(label)}; }

    static bool kindHasLabel(Kind kind) { return kind != Kind::Any && kind != Kind::App; }

    bool operator==(const EventTarget&) const = default;
};

std::string_view eventTargetKindName(EventTarget::Kind kind);

// Reads {"kind": "<kind>", "label": "<label>"}; "label" is required for the
// four kinds that carry one and ignored for the others, other members are
// ignored. The error is the reader's message ("missing field `label`", ...).
Result<EventTarget> readEventTarget(const Json& value);
// {"kind":"Window","label":"main"} or {"kind":"Any"}.
Json writeEventTarget(const EventTarget& target);

}  // namespace pelo::bridge
