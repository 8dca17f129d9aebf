/*
 * Checks event names and converts event targets between JSON and EventTarget. Reading and writing
 * share one table of kind names, so a name found at index i becomes the kind with value i, and a
 * kind finds its name the same way. EventTarget::kindHasLabel decides in both directions whether a
 * label takes part. Bad input comes back as a failed Result with a message.
 */
#include "bridge/event_name.hpp"

#include <array>

#include "base/percent.hpp"
#include "base/unicode.hpp"
#include "bridge/args.hpp"

namespace pelo::bridge {

namespace {

bool isNameCharacter(char32_t c) {
    if (c == '-' || c == '/' || c == ':' || c == '_') return true;
    return unicode::isAlphabetic(c) || unicode::isNumeric(c);
}

// Must keep the order of EventTarget::Kind: "Window" stands at index 3 because Kind::Window is 3.
constexpr std::array<std::string_view, 6> kKindNames = {"Any",     "AnyLabel", "App",
                                                        "Window", "Webview",  "WebviewWindow"};

}  // namespace

bool isValidEventName(std::string_view name) {
    if (!isValidUtf8(name)) return false;
    for (char32_t c : unicode::decodeUtf8(name))
        if (!isNameCharacter(c)) return false;
    return true;
}

std::string invalidEventNameMessage(std::string_view name) {
    // The name may be here because it is broken UTF-8, on which a strict dump would throw; replace
    // writes U+FFFD instead.
    return "only alphanumeric, '-', '/', ':', '_' permitted for event names: " +
           Json(name).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string_view eventTargetKindName(EventTarget::Kind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

Result<EventTarget> readEventTarget(const Json& value) {
    if (!value.is_object()) return fail(invalidType(value, "an event target object"));
    const Fields fields(value);
    auto kind = fields.required("kind");
    if (!kind) return std::unexpected(kind.error());
    if (!(*kind)->is_string()) return fail(invalidType(**kind, "an event target kind"));
    const auto& kindText = (*kind)->get_ref<const std::string&>();

    EventTarget target;
    bool known = false;
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
        // The match is exact, so "window" in lower case is an unknown variant.
        if (kKindNames[i] == kindText) {
            target.kind = static_cast<EventTarget::Kind>(i);
            known = true;
            break;
        }
    }
    if (!known) {
        std::string expected;
        for (auto name : kKindNames) expected.append(expected.empty() ? "`" : ", `").append(name).append("`");
        return fail("unknown variant `" + kindText + "`, expected one of " + expected);
    }

    // For Any and App the label stays empty even if the page sent one, so the result still equals
    // EventTarget::any() or app().
    if (EventTarget::kindHasLabel(target.kind)) {
        auto label = fields.required("label");
        if (!label) return std::unexpected(label.error());
        auto text = decodeString(**label);
        if (!text) return std::unexpected(text.error());
        target.label = std::move(*text);
    }
    return target;
}

Json writeEventTarget(const EventTarget& target) {
    Json out = Json::object();
    out["kind"] = std::string(eventTargetKindName(target.kind));
    if (EventTarget::kindHasLabel(target.kind)) out["label"] = target.label;
    return out;
}

}  // namespace pelo::bridge
