/*
 * Turns a JSON record of window settings into a WindowSettings value or an error. Both entry
 * points for such records end in readMembers, which looks up each key in kFields and calls that
 * row's reader; a reader reports trouble as a Problem, to which describe adds the field name.
 * Records given as text first pass through DuplicateAwareBuilder, which collects the outermost
 * members in a list so that repeated keys survive until readMembers sees them. Reading stops at
 * the first problem, and the settings filled so far are dropped.
 */
#include "context/window_settings.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <span>
#include <unordered_set>
#include <utility>

#include "base/url.hpp"

namespace pelo::context {

namespace {

// ---------------------------------------------------------------------------
// Value readers. Each reads one JSON value into its member and reports a
// problem as either a wrong JSON type or a bad value of the right type.

struct Problem {
    // Picks the opening words in describe: "invalid type" when true, "invalid value" when false.
    bool wrongType;
    std::string text;
};
using Check = std::optional<Problem>;  // nullopt: the value was read

Check wrongType(std::string expected) { return Problem{true, "expected " + std::move(expected)}; }
Check badValue(std::string text) { return Problem{false, std::move(text)}; }

// "invalid type for field `width`: expected a number"
Error describe(const Problem& problem, std::string_view field) {
    return Error(std::string(problem.wrongType ? "invalid type" : "invalid value") + " for field `" +
                 std::string(field) + "`: " + problem.text);
}

// "`a`, `b`, `c`"
std::string quotedList(std::span<const std::string_view> names) {
    std::string out;
    for (auto name : names) {
        if (!out.empty()) out += ", ";
        out.append("`").append(name).append("`");
    }
    return out;
}

// The position of the name becomes the enum value: "suspend" is at index 1 of kThrottlingNames and
// gives the enumerator with value 1. A name table must therefore follow the order of its enum's
// values, which have to run from 0 without gaps.
template <class E, std::size_t N>
std::optional<E> enumFromName(std::string_view text, const std::array<std::string_view, N>& names) {
    auto it = std::find(names.begin(), names.end(), text);
    if (it == names.end()) return std::nullopt;
    return static_cast<E>(it - names.begin());
}

// Reads a text that must be one of `names` (exact match) into `out`.
template <class E, std::size_t N>
Check readEnum(const Json& v, E& out, const std::array<std::string_view, N>& names) {
    if (!v.is_string()) return wrongType("a string");
    auto e = enumFromName<E>(v.get_ref<const std::string&>(), names);
    if (!e) return badValue("unknown variant `" + v.get<std::string>() + "`, expected one of " + quotedList(names));
    out = *e;
    return std::nullopt;
}

// A JSON integer that is not negative; floats and negative numbers give none.
std::optional<std::uint64_t> nonNegativeInteger(const Json& v) {
    // Covers parsed numbers, which the library stores as unsigned when they have no minus sign.
    // The signed case below serves values built in code from a signed integer, such as an int 5.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

constexpr std::array<std::string_view, 2> kThemeNames{"light", "dark"};
constexpr std::array<std::string_view, 3> kThrottlingNames{"disabled", "suspend", "throttle"};
constexpr std::array<std::string_view, 2> kScrollBarStyleNames{"default", "fluentOverlay"};
constexpr std::array<std::string_view, 27> kEffectNames{
    "appearanceBased", "light", "dark", "mediumLight", "ultraDark", "titlebar", "selection",
    "menu", "popover", "sidebar", "headerView", "sheet", "windowBackground", "hudWindow",
    "fullScreenUI", "tooltip", "contentBackground", "underWindowBackground", "underPageBackground", "mica",
    "micaDark", "micaLight", "tabbed", "tabbedDark", "tabbedLight", "blur", "acrylic"};
constexpr std::array<std::string_view, 3> kEffectStateNames{"followsWindowActiveState", "active", "inactive"};

Check read(const Json& v, bool& out) {
    if (!v.is_boolean()) return wrongType("a boolean");
    out = v.get<bool>();
    return std::nullopt;
}

Check read(const Json& v, double& out) {
    if (!v.is_number()) return wrongType("a number");
    out = v.get<double>();
    return std::nullopt;
}

Check read(const Json& v, std::string& out) {
    if (!v.is_string()) return wrongType("a string");
    out = v.get<std::string>();
    return std::nullopt;
}

Check read(const Json& v, Theme& out) { return readEnum(v, out, kThemeNames); }
Check read(const Json& v, BackgroundThrottling& out) { return readEnum(v, out, kThrottlingNames); }
Check read(const Json& v, ScrollBarStyle& out) { return readEnum(v, out, kScrollBarStyleNames); }
Check read(const Json& v, WindowEffect& out) { return readEnum(v, out, kEffectNames); }
Check read(const Json& v, WindowEffectState& out) { return readEnum(v, out, kEffectStateNames); }

Check read(const Json& v, std::vector<WindowEffect>& out) {
    if (!v.is_array()) return wrongType("an array of effect names");
    // Drops earlier contents so the list holds just the names read here. One unknown name fails
    // the whole list, and `out` then keeps the effects read before it.
    out.clear();
    for (const auto& name : v) {
        WindowEffect effect{};
        if (auto problem = read(name, effect)) return problem;
        out.push_back(effect);
    }
    return std::nullopt;
}

// Any letter case; a text that names no style gives the visible title bar.
Check read(const Json& v, TitleBarStyle& out) {
    if (!v.is_string()) return wrongType("a string");
    std::string text = v.get<std::string>();
    // Folds the letters A to Z alone and leaves other bytes as they are, so the result does not
    // depend on the locale.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    out = text == "transparent" ? TitleBarStyle::Transparent
          : text == "overlay"   ? TitleBarStyle::Overlay
                                : TitleBarStyle::Visible;
    return std::nullopt;
}

Check read(const Json& v, PreventOverflow& out) {
    if (v.is_boolean()) {
        out = v.get<bool>();
        return std::nullopt;
    }
    if (!v.is_object()) return wrongType("a boolean or a margin object with `width` and `height`");
    // Filled on the side and assigned once both members are read, so a failure leaves `out`
    // unchanged.
    PreventOverflowMargin margin;
    for (auto [name, member] : {std::pair{"width", &margin.width}, std::pair{"height", &margin.height}}) {
        auto it = v.find(name);
        if (it == v.end()) return badValue(std::string("missing margin member `") + name + "`");
        auto n = nonNegativeInteger(*it);
        // The upper limit is tested before the narrowing cast, which would turn 4294967296 into 0.
        if (!n || *n > std::numeric_limits<std::uint32_t>::max())
            return badValue(std::string("margin member `") + name + "`: expected an integer from 0 to 4294967295");
        *member = static_cast<std::uint32_t>(*n);
    }
    out = margin;
    return std::nullopt;
}

Check read(const Json& v, LogicalPosition& out) {
    if (!v.is_object()) return wrongType("a position object with the numbers `x` and `y`");
    // Writes straight into `out`, so x may already be set when y turns out to be missing or wrong.
    for (auto [name, member] : {std::pair{"x", &out.x}, std::pair{"y", &out.y}}) {
        auto it = v.find(name);
        if (it == v.end()) return badValue(std::string("missing position member `") + name + "`");
        if (!it->is_number()) return badValue(std::string("position member `") + name + "`: expected a number");
        *member = it->get<double>();
    }
    return std::nullopt;
}

Check read(const Json& v, Color& out) {
    // The type is tested here although readColor does so too, because an error from readColor is
    // reported as a bad value and not as a wrong type.
    if (!v.is_string() && !v.is_array() && !v.is_object())
        return wrongType("a color: a hex string, an array of 3 or 4 integers, or an object with `red`, `green`, "
                         "`blue` and `alpha`");
    auto color = readColor(v);
    if (!color) return badValue(color.error().message);
    out = *color;
    return std::nullopt;
}

Check read(const Json& v, WindowEffectsConfig& out) {
    if (!v.is_object()) return wrongType("an effects object");
    // The nested error becomes the text of the outer one, giving "invalid value for field
    // `windowEffects`: missing field `effects`". readWindowEffects in turn uses the read overloads
    // here for its own members.
    auto effects = readWindowEffects(v);
    if (!effects) return badValue(effects.error().message);
    out = std::move(*effects);
    return std::nullopt;
}

Check read(const Json& v, std::array<std::uint8_t, 16>& out) {
    if (!v.is_array()) return wrongType("an array of 16 integers from 0 to 255");
    if (v.size() != out.size()) return badValue("expected 16 bytes, got " + std::to_string(v.size()));
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto n = nonNegativeInteger(v[i]);
        if (!n || *n > 255) return badValue("byte " + std::to_string(i) + ": expected an integer from 0 to 255");
        out[i] = static_cast<std::uint8_t>(*n);
    }
    return std::nullopt;
}

// An absolute URL with the scheme http or https is an external page, one
// with any other scheme a custom-protocol page; any other text is a path
// below the app origin.
Check read(const Json& v, WebviewUrl& out) {
    if (!v.is_string()) return wrongType("a string");
    const auto& text = v.get_ref<const std::string&>();
    // A text that parses is kept as href() writes it; one that does not is kept unchanged as the
    // app path.
    if (auto url = parseUrl(text)) {
        bool web = url->scheme == "http" || url->scheme == "https";
        out = {web ? WebviewUrl::Kind::External : WebviewUrl::Kind::CustomProtocol, url->href()};
    } else {
        out = {WebviewUrl::Kind::App, text};
    }
    return std::nullopt;
}

// Null is the same as leaving the field out.
template <class T>
Check read(const Json& v, std::optional<T>& out) {
    // The overloads above treat null as a wrong type, so among them it is accepted for optional
    // members alone.
    if (v.is_null()) {
        out.reset();
        return std::nullopt;
    }
    // Read into a separate value so that a failure does not leave a half-read one in `out`.
    T value{};
    if (auto problem = read(v, value)) return problem;
    out = std::move(value);
    return std::nullopt;
}

// Has its own reader because a proxy must parse as a URL, whereas the reader for `url` would take
// a text that fails to parse as an app path. The parsed form is stored.
Check readProxyUrl(const Json& v, WindowSettings& s) {
    if (v.is_null()) {
        s.proxyUrl.reset();
        return std::nullopt;
    }
    if (!v.is_string()) return wrongType("a string");
    auto url = parseUrl(v.get_ref<const std::string&>());
    if (!url) return badValue("expected an absolute URL: " + url.error().message);
    s.proxyUrl = url->href();
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The fields of the record: key, alternative keys and reader.

struct Field {
    // The name used in error messages, also when the record spelled the field another way.
    std::string_view key;
    std::array<std::string_view, 2> alternatives;  // unused slots are empty
    Check (*read)(const Json&, WindowSettings&);
};

// Makes one function per member, with the overload of read chosen by the member's type at compile
// time. An overload for a new type has to be declared above this template in the unnamed
// namespace, or the call inside will not find it.
template <auto Member>
Check readMember(const Json& v, WindowSettings& s) {
    return read(v, s.*Member);
}

using W = WindowSettings;

// A row is all it takes to accept a field: lookup, duplicate check and the list of accepted keys
// work from this table. readMembers sizes its `seen` array by it and uses row numbers as indexes,
// so a field must not have two rows.
constexpr std::array kFields{
    Field{"label", {}, readMember<&W::label>},
    Field{"create", {}, readMember<&W::create>},
    Field{"url", {}, readMember<&W::url>},
    Field{"userAgent", {"user-agent"}, readMember<&W::userAgent>},
    Field{"dragDropEnabled", {"drag-drop-enabled"}, readMember<&W::dragDropEnabled>},
    Field{"center", {}, readMember<&W::center>},
    Field{"x", {}, readMember<&W::x>},
    Field{"y", {}, readMember<&W::y>},
    Field{"width", {}, readMember<&W::width>},
    Field{"height", {}, readMember<&W::height>},
    Field{"minWidth", {"min-width"}, readMember<&W::minWidth>},
    Field{"minHeight", {"min-height"}, readMember<&W::minHeight>},
    Field{"maxWidth", {"max-width"}, readMember<&W::maxWidth>},
    Field{"maxHeight", {"max-height"}, readMember<&W::maxHeight>},
    Field{"preventOverflow", {"prevent-overflow"}, readMember<&W::preventOverflow>},
    Field{"resizable", {}, readMember<&W::resizable>},
    Field{"maximizable", {}, readMember<&W::maximizable>},
    Field{"minimizable", {}, readMember<&W::minimizable>},
    Field{"closable", {}, readMember<&W::closable>},
    Field{"title", {}, readMember<&W::title>},
    Field{"fullscreen", {}, readMember<&W::fullscreen>},
    Field{"focus", {}, readMember<&W::focus>},
    Field{"focusable", {}, readMember<&W::focusable>},
    Field{"transparent", {}, readMember<&W::transparent>},
    Field{"maximized", {}, readMember<&W::maximized>},
    Field{"visible", {}, readMember<&W::visible>},
    Field{"decorations", {}, readMember<&W::decorations>},
    Field{"alwaysOnBottom", {"always-on-bottom"}, readMember<&W::alwaysOnBottom>},
    Field{"alwaysOnTop", {"always-on-top"}, readMember<&W::alwaysOnTop>},
    Field{"visibleOnAllWorkspaces", {"visible-on-all-workspaces"}, readMember<&W::visibleOnAllWorkspaces>},
    Field{"contentProtected", {"content-protected"}, readMember<&W::contentProtected>},
    Field{"skipTaskbar", {"skip-taskbar"}, readMember<&W::skipTaskbar>},
    Field{"windowClassname", {}, readMember<&W::windowClassname>},
    Field{"theme", {}, readMember<&W::theme>},
    Field{"titleBarStyle", {"title-bar-style"}, readMember<&W::titleBarStyle>},
    Field{"trafficLightPosition", {"traffic-light-position"}, readMember<&W::trafficLightPosition>},
    Field{"hiddenTitle", {"hidden-title"}, readMember<&W::hiddenTitle>},
    Field{"acceptFirstMouse", {"accept-first-mouse"}, readMember<&W::acceptFirstMouse>},
    Field{"tabbingIdentifier", {"tabbing-identifier"}, readMember<&W::tabbingIdentifier>},
    Field{"additionalBrowserArgs", {"additional-browser-args"}, readMember<&W::additionalBrowserArgs>},
    Field{"shadow", {}, readMember<&W::shadow>},
    Field{"windowEffects", {"window-effects"}, readMember<&W::windowEffects>},
    Field{"incognito", {}, readMember<&W::incognito>},
    Field{"parent", {}, readMember<&W::parent>},
    Field{"proxyUrl", {"proxy-url"}, readProxyUrl},
    Field{"zoomHotkeysEnabled", {"zoom-hotkeys-enabled"}, readMember<&W::zoomHotkeysEnabled>},
    Field{"browserExtensionsEnabled", {"browser-extensions-enabled"}, readMember<&W::browserExtensionsEnabled>},
    Field{"useHttpsScheme", {"use-https-scheme"}, readMember<&W::useHttpsScheme>},
    Field{"devtools", {}, readMember<&W::devtools>},
    Field{"backgroundColor", {"background-color"}, readMember<&W::backgroundColor>},
    Field{"backgroundThrottling", {"background-throttling"}, readMember<&W::backgroundThrottling>},
    Field{"javascriptDisabled", {"javascript-disabled"}, readMember<&W::javascriptDisabled>},
    Field{"allowLinkPreview", {"allow-link-preview"}, readMember<&W::allowLinkPreview>},
    Field{"disableInputAccessoryView",
          {"disable-input-accessory-view", "disable_input_accessory_view"},
          readMember<&W::disableInputAccessoryView>},
    Field{"dataDirectory", {"data-directory"}, readMember<&W::dataDirectory>},
    Field{"dataStoreIdentifier", {"data-store-identifier"}, readMember<&W::dataStoreIdentifier>},
    Field{"scrollBarStyle", {"scroll-bar-style"}, readMember<&W::scrollBarStyle>},
};

// Returns the row itself for a main key or an alternative, so "minWidth" and "min-width" end at
// the same address. Comparison is exact, including letter case.
const Field* findField(std::string_view key) {
    for (const auto& field : kFields) {
        if (field.key == key) return &field;
        // Unused slots are skipped; otherwise an empty key would match the first field that has
        // one.
        for (auto alternative : field.alternatives)
            if (!alternative.empty() && alternative == key) return &field;
    }
    return nullptr;
}

// Every key and alternative key, in table order, as the unknown-field error lists them.
const std::string& acceptedKeys() {
    static const std::string list = [] {
        std::vector<std::string_view> names;
        for (const auto& field : kFields) {
            names.push_back(field.key);
            for (auto alternative : field.alternatives)
                if (!alternative.empty()) names.push_back(alternative);
        }
        return quotedList(names);
    }();
    return list;
}

// Walks (key, value) members in order; duplicates in `members` are reported.
template <class Members>
Result<WindowSettings> readMembers(const Members& members) {
    WindowSettings settings;
    // Marks rows and not key texts, so "min-width" after "minWidth" fails with "duplicate field
    // `minWidth`".
    std::array<bool, kFields.size()> seen{};
    for (const auto& [key, value] : members) {
        const Field* field = findField(key);
        if (!field) return fail("unknown field `" + std::string(key) + "`, expected one of " + acceptedKeys());
        // findField returns a pointer into kFields, so the difference is the row number: 2 for
        // "url".
        auto index = static_cast<std::size_t>(field - kFields.data());
        if (seen[index]) return fail("duplicate field `" + std::string(field->key) + "`");
        seen[index] = true;
        if (auto problem = field->read(value, settings)) return std::unexpected(describe(*problem, field->key));
    }
    return settings;
}

constexpr std::string_view kNotAnObject = "invalid type: expected a window settings object";

// ---------------------------------------------------------------------------
// Building a Json value from text while keeping what a parsed object loses: a
// key written twice. The members of the outermost object are kept as a list
// (duplicates included) for readMembers; inside nested objects a repeated key
// stops the parse.

class DuplicateAwareBuilder {
public:
    // A deque keeps its elements in place when appended to, so pointers to a member's value stay
    // valid as more members arrive. For {"x": 1, "x": 2} it holds two entries, and readMembers
    // reports the second.
    std::deque<std::pair<std::string, Json>> members;  // of the outermost object
    Json root;                                         // the outermost value when it is no object
    bool rootIsObject = false;
    std::optional<std::string> error;

    // The parser calls these functions in the order of the text, and a false result stops it.
    // Scalars go straight to place, which has no failure case.
    bool null() { return place(nullptr); }
    bool boolean(bool b) { return place(b); }
    bool number_integer(Json::number_integer_t n) { return place(n); }
    bool number_unsigned(Json::number_unsigned_t n) { return place(n); }
    bool number_float(Json::number_float_t n, const Json::string_t&) { return place(n); }
    bool string(Json::string_t& s) { return place(std::move(s)); }
    bool binary(Json::binary_t& b) { return place(Json::binary(std::move(b))); }

    bool start_object(std::size_t) {
        if (!enter()) return false;
        // The outermost object gets no entry in open_, since its members go to the list. An empty
        // open_ thus tells key() that it is at the outermost level.
        if (!started_) {
            started_ = true;
            rootIsObject = true;
            return true;
        }
        open_.push_back({placeValue(Json::object()), {}});
        return true;
    }

    bool key(Json::string_t& k) {
        if (open_.empty()) {
            // Null holds the place until placeValue writes the value that follows the key.
            members.emplace_back(std::move(k), nullptr);
            slot_ = &members.back().second;
            return true;
        }
        auto& top = open_.back();
        // insert copies the key, since the text is needed again for the error or for the member
        // itself.
        if (!top.keys.insert(k).second) {
            error = "duplicate field `" + k + "`";
            return false;
        }
        // The key is known to be new: append directly instead of letting the
        // ordered map search its members again for every key.
        auto& object = static_cast<Json::object_t::Container&>(top.value->get_ref<Json::object_t&>());
        object.emplace_back(std::move(k), nullptr);
        slot_ = &object.back().second;
        return true;
    }

    bool end_object() {
        --depth_;
        // The stack is empty when the outermost object closes, as that object was not pushed.
        if (!open_.empty()) open_.pop_back();
        return true;
    }

    bool start_array(std::size_t) {
        if (!enter()) return false;
        open_.push_back({placeValue(Json::array()), {}});
        return true;
    }

    bool end_array() {
        --depth_;
        // Unlike objects, arrays are pushed at the outermost level too, so there is an entry to
        // pop.
        open_.pop_back();
        return true;
    }

    // Runs for malformed text; a parse stopped by another callback does not come here, so that
    // callback's message stays in `error`.
    bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
        error = std::string("invalid JSON: ") + e.what();
        return false;
    }

private:
    struct Open {
        Json* value;
        std::unordered_set<std::string> keys;  // of an object
    };

    // Outside input nests no deeper than the project allows anywhere else.
    bool enter() {
        // The outermost array or object counts as level one, so kMaxJsonDepth levels pass and one
        // more fails. end_object and end_array give the level back, which makes this a limit on
        // nesting and not on the number of containers.
        if (++depth_ <= kMaxJsonDepth) return true;
        error = "invalid JSON: recursion limit exceeded (more than " + std::to_string(kMaxJsonDepth) +
                " nested arrays and objects)";
        return false;
    }

    bool place(Json value) {
        placeValue(std::move(value));
        return true;
    }

    // Puts a value where the text has it and returns its address, which stays
    // valid while the value is open (its container grows only after it closes).
    Json* placeValue(Json value) {
        // An outermost array or scalar lands in root; the parse goes on, but
        // readWindowSettingsText then refuses the result.
        if (!started_) {
            started_ = true;
            root = std::move(value);
            return &root;
        }
        if (!open_.empty() && open_.back().value->is_array()) {
            auto& array = open_.back().value->get_ref<Json::array_t&>();
            array.push_back(std::move(value));
            return &array.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }

    bool started_ = false;
    int depth_ = 0;
    std::vector<Open> open_;
    // Set by key() and used by the value right after it. Once a nested value closes it may point
    // into that value, which does no harm because the next member's key sets it again.
    Json* slot_ = nullptr;
};

}  // namespace

// A parsed object holds a key once, so the duplicate check in readMembers finds just two spellings
// of one field here, such as `proxyUrl` beside `proxy-url`.
Result<WindowSettings> readWindowSettings(const Json& object) {
    if (!object.is_object()) return fail(std::string(kNotAnObject));
    return readMembers(object.get_ref<const Json::object_t&>());
}

Result<WindowSettings> readWindowSettingsText(std::string_view jsonText) {
    DuplicateAwareBuilder builder;
    try {
        if (!Json::sax_parse(jsonText, &builder)) return fail(builder.error.value_or("invalid JSON"));
    } catch (const Json::exception& e) {
        return fail(std::string("invalid JSON: ") + e.what());
    }
    // Text that is valid JSON but no object, such as [] or 5, ends here.
    if (!builder.rootIsObject) return fail(std::string(kNotAnObject));
    return readMembers(builder.members);
}

// Members other than the four read below are ignored, whereas an unknown key in the window record
// is an error. `effects` is required, though it may be an empty array.
Result<WindowEffectsConfig> readWindowEffects(const Json& value) {
    if (!value.is_object()) return fail("invalid type: expected an effects object");
    WindowEffectsConfig config;

    auto effects = value.find("effects");
    if (effects == value.end()) return fail("missing field `effects`");
    if (auto p = read(*effects, config.effects)) return std::unexpected(describe(*p, "effects"));
    // This and the members after it may be left out and then keep the defaults of
    // WindowEffectsConfig.
    if (auto it = value.find("state"); it != value.end())
        if (auto p = read(*it, config.state)) return std::unexpected(describe(*p, "state"));
    if (auto it = value.find("radius"); it != value.end())
        if (auto p = read(*it, config.radius)) return std::unexpected(describe(*p, "radius"));
    if (auto it = value.find("color"); it != value.end())
        if (auto p = read(*it, config.color)) return std::unexpected(describe(*p, "color"));
    return config;
}

}  // namespace pelo::context
