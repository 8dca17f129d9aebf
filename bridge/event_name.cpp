#include "bridge/event_name.hpp"

#include <array>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "bridge/args.hpp"

namespace pelo::bridge {

namespace {

bool isNumeric(UChar32 c) {
    switch (u_charType(c)) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER: return true;
        default: return false;
    }
}

bool isNameCharacter(UChar32 c) {
    if (c == '-' || c == '/' || c == ':' || c == '_') return true;
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || isNumeric(c);
}

constexpr std::array<std::string_view, 6> kKindNames = {"Any",     "AnyLabel", "App",
                                                        "Window", "Webview",  "WebviewWindow"};

}  // namespace

bool isValidEventName(std::string_view name) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    if (name.size() != static_cast<std::size_t>(length)) return false;
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || !isNameCharacter(c)) return false;
    }
    return true;
}

std::string invalidEventNameMessage(std::string_view name) {
    return "only alphanumeric, '-', '/', ':', '_' permitted for event names: " +
           Json(name).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string_view eventTargetKindName(EventTarget::Kind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

Result<EventTarget> readEventTarget(const Json& value) {
    if (!value.is_object()) return fail(invalidType(value, "an event target object"));
    auto kindIt = value.find("kind");
    if (kindIt == value.end()) return fail("missing field `kind`");
    if (!kindIt->is_string()) return fail(invalidType(*kindIt, "an event target kind"));
    const auto& kindText = kindIt->get_ref<const std::string&>();

    EventTarget target;
    bool known = false;
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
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

    if (EventTarget::kindHasLabel(target.kind)) {
        auto labelIt = value.find("label");
        if (labelIt == value.end()) return fail("missing field `label`");
        if (!labelIt->is_string()) return fail(invalidType(*labelIt, "a string"));
        target.label = labelIt->get<std::string>();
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
