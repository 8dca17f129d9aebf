#pragma once
// The scripts the event bus runs in pages, and the names both sides share.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace pelo::bridge::events {

// Window property holding the page's listener registry.
inline constexpr std::string_view kListenersObjectName = "__internal_unstable_listeners_object_id__";
// Window property holding the page's event dispatch function.
inline constexpr std::string_view kListenersFunctionName = "__internal_unstable_listeners_function_id__";
// Window property set by the event group's page script.
inline constexpr std::string_view kPluginInternalsName = "__MIREL_EVENT_PLUGIN_INTERNALS__";

// Events the shell emits on its own.
inline constexpr std::string_view kResize = "mirel://resize";
inline constexpr std::string_view kMove = "mirel://move";
inline constexpr std::string_view kCloseRequested = "mirel://close-requested";
inline constexpr std::string_view kDestroyed = "mirel://destroyed";
inline constexpr std::string_view kFocus = "mirel://focus";
inline constexpr std::string_view kBlur = "mirel://blur";
inline constexpr std::string_view kScaleChange = "mirel://scale-change";
inline constexpr std::string_view kThemeChanged = "mirel://theme-changed";
inline constexpr std::string_view kDragEnter = "mirel://drag-enter";
inline constexpr std::string_view kDragOver = "mirel://drag-over";
inline constexpr std::string_view kDragDrop = "mirel://drag-drop";
inline constexpr std::string_view kDragLeave = "mirel://drag-leave";
inline constexpr std::string_view kWindowCreated = "mirel://window-created";
inline constexpr std::string_view kWebviewCreated = "mirel://webview-created";

// The script that records one page listener in the page's registry: creates
// the registry and the entry for `event` when missing (both without
// prototype, not writable, not enumerable) and defines in it, configurable,
// the property `eventId` = { target: <target as JSON>, handlerId }.
std::string listenScript(std::string_view event, std::uint32_t eventId, const Json& target,
                         std::uint32_t handlerId);

// The script that removes the record of listener `eventId` of `event` from
// the page's registry, if it is there.
std::string unlistenScript(std::string_view event, std::uint32_t eventId);

// The script that hands one emission to the page's dispatch function:
//   (function () { const fn = window['<function name>']; fn && fn({event: '<event>',
//   payload: <payloadJson>}, [<ids>]) })()
// `event` is a valid event name, which needs no escaping; a backslash, single
// quote or line break in it is escaped all the same. `payloadJson` must be
// JSON text.
std::string deliveryScript(std::string_view event, std::string_view payloadJson,
                           std::span<const std::uint32_t> ids);

}  // namespace pelo::bridge::events
