/*
 * Builds, as plain text, the scripts that add a listener record to a page's registry, delete it
 * again and hand an emission to the page's dispatch function. A record sits under the event name
 * and then the event id, so the listen and unlisten scripts must be given the same pair to meet.
 * Delivery does not look at the registry itself; it passes the ids to the dispatch function. The
 * functions keep no state and queue nothing, which is left to the caller.
 */
#include "bridge/event_scripts.hpp"

#include <string>

namespace pelo::bridge::events {

namespace {

std::string jsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// `text` made safe between single quotes in a script. Valid event names
// contain none of these characters and come out unchanged.
void appendSingleQuoted(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' || c == '\'') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out.append("\\n");
        } else if (c == '\r') {
            out.append("\\r");
        } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            // U+2028 and U+2029 end a line in older script engines.
            out.append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
            // Skips the two remaining bytes of the three-byte sequence; the loop's own step passes
            // the first.
            i += 2;
        } else {
            out.push_back(c);
        }
    }
}

}  // namespace

std::string listenScript(std::string_view event, std::uint32_t eventId, const Json& target,
                         std::uint32_t handlerId) {
    const std::string registry = "window['" + std::string(kListenersObjectName) + "']";
    // The JSON form brings its own double quotes and escapes, so it can stand directly between the
    // brackets as a property key.
    const std::string name = jsonText(Json(event));
    std::string out;
    out.reserve(600 + 2 * name.size());
    out.append("(function () {\n");
    out.append("  if (").append(registry).append(" === undefined) {\n");
    out.append("    Object.defineProperty(window, '").append(kListenersObjectName)
        .append("', { value: Object.create(null) });\n");
    out.append("  }\n");
    out.append("  const listeners = ").append(registry).append(";\n");
    out.append("  if (listeners[").append(name).append("] === undefined) {\n");
    out.append("    Object.defineProperty(listeners, ").append(name).append(", { value: Object.create(null) });\n");
    out.append("  }\n");
    out.append("  Object.defineProperty(listeners[").append(name).append("], ").append(std::to_string(eventId))
        .append(", {\n");
    out.append("    value: { target: ").append(jsonText(target)).append(", handlerId: ")
        .append(std::to_string(handlerId)).append(" },\n");
    // Properties made by defineProperty cannot be deleted by default; without this the delete in
    // unlistenScript would leave the record in place.
    out.append("    configurable: true\n");
    out.append("  });\n");
    out.append("})()");
    return out;
}

std::string unlistenScript(std::string_view event, std::uint32_t eventId) {
    const std::string name = jsonText(Json(event));
    std::string out;
    out.reserve(160 + name.size());
    out.append("(function () { const listeners = window['").append(kListenersObjectName).append("']; ");
    // Either step may yield undefined, when the page has no registry or no entry for the name; the
    // script then does nothing.
    out.append("const records = listeners && listeners[").append(name).append("]; ");
    out.append("if (records) delete records[").append(std::to_string(eventId)).append("] })()");
    return out;
}

std::string deliveryScript(std::string_view event, std::string_view payloadJson,
                           std::span<const std::uint32_t> ids) {
    std::string out;
    // An id takes at most ten digits, as in 4294967295, plus a comma, hence 11 for each.
    out.reserve(120 + event.size() + payloadJson.size() + 11 * ids.size());
    // Without a dispatch function in the page the call is skipped and the emission has no effect
    // there.
    out.append("(function () { const fn = window['").append(kListenersFunctionName).append("']; fn && fn({event: '");
    appendSingleQuoted(out, event);
    out.append("', payload: ").append(payloadJson).append("}, [");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out.push_back(',');
        out.append(std::to_string(ids[i]));
    }
    out.append("]) })()");
    return out;
}

}  // namespace pelo::bridge::events
