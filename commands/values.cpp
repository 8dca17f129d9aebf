/*
 * Turns JSON values into sizes, positions, constraints and named options for windows, and turns
 * host values back into JSON answers. Reading and scaling are separate steps: the readers keep
 * each number as a double beside its unit, and toPhysical later applies a scale factor and checks
 * the integer range. Names become enum values through tables in which the position of a name is
 * its value, so the order of those tables matters. A failed step hands its error text back to the
 * caller.
 */
#include "commands/values.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "bridge/args.hpp"

namespace pelo::commands {

namespace {

using bridge::decodeI32;
using bridge::decodeNumber;
using bridge::decodeString;
using bridge::decodeU32;
using bridge::decodeU64;
using bridge::invalidType;

// Formats numbers for error texts in their JSON form.
std::string numberText(double v) { return Json(v).dump(); }

// The one member of a unit-tagged value: {"Physical": ...} or {"Logical": ...}.
Result<std::pair<Unit, const Json*>> unitMember(const Json& value, std::string_view typeName) {
    // The result points into `value` instead of copying the member, so `value` has to outlive it.
    const std::string expected =
        std::string(typeName) + ": an object with the single member `Physical` or `Logical`";
    if (!value.is_object()) return fail(invalidType(value, expected));
    // Exactly one member is required before begin() is read. An empty object fails here with
    // "invalid length 0", and one that has both units fails with "invalid length 2" instead of one
    // unit being picked.
    if (value.size() != 1)
        return fail("invalid length " + std::to_string(value.size()) + ", expected " + expected);
    // The iterator is kept: a binding to *items().begin() would outlive it.
    const auto member = value.begin();
    const std::string& key = member.key();
    const Json& inner = member.value();
    if (key == "Physical") return std::pair{Unit::Physical, &inner};
    if (key == "Logical") return std::pair{Unit::Logical, &inner};
    return fail("unknown variant `" + key + "`, expected `Physical` or `Logical`");
}

// A logical length: a finite number, not negative when `nonNegative`.
Result<double> logicalNumber(const Json& value, bool nonNegative) {
    auto n = decodeNumber(value);
    if (!n) return n;
    // Checked before the sign, so a negative infinity is reported as not finite.
    if (!std::isfinite(*n)) return fail("invalid value: " + numberText(*n) + ", expected a finite number");
    if (nonNegative && *n < 0)
        return fail("invalid value: floating point `" + numberText(*n) + "`, expected a number not below 0");
    return n;
}

// Reads the two members of a size or position object with `read`.
template <class Read>
Result<std::pair<double, double>> pairOf(const Json& object, const char* first, const char* second,
                                         std::string_view expected, Read read) {
    if (!object.is_object()) return fail(invalidType(object, expected));
    const bridge::Fields fields(object);
    // Both members are looked up before either is read: when the first has a wrong type and the
    // second is missing, the missing one is reported.
    auto a = fields.required(first);
    if (!a) return std::unexpected(a.error());
    auto b = fields.required(second);
    if (!b) return std::unexpected(b.error());
    auto x = read(**a);
    if (!x) return std::unexpected(x.error());
    auto y = read(**b);
    if (!y) return std::unexpected(y.error());
    // A double holds every 32-bit integer exactly, so physical values lose nothing here.
    return std::pair{static_cast<double>(*x), static_cast<double>(*y)};
}

// `value` in physical pixels, rounded and checked against the range of T.
template <class T>
Result<T> scaled(double value, Unit unit, double scaleFactor) {
    // Only logical values are scaled and rounded, with halves going away from zero: 33 at factor
    // 1.5 is 49.5 and becomes 50, and -3 becomes -4.5 and then -5. Physical values ignore the
    // factor.
    const double physical = unit == Unit::Logical ? std::round(value * scaleFactor) : value;
    // The check has to come before the cast, because converting a double outside the range of T is
    // undefined. Finiteness is tested separately since a NaN would pass both comparisons. For an
    // unsigned T the lower bound is 0, so negative results fail.
    if (!std::isfinite(physical) || physical < static_cast<double>(std::numeric_limits<T>::min()) ||
        physical > static_cast<double>(std::numeric_limits<T>::max()))
        return fail("invalid value: " + numberText(value) + " at scale factor " + numberText(scaleFactor) +
                    " is out of range for physical pixels");
    return static_cast<T>(physical);
}

// Finds an exact match and casts its index to E. The names must therefore stand in the order of
// enumerators numbered from 0 without gaps; a name put in the middle shifts the value of those
// after it.
template <class E, std::size_t N>
std::optional<E> fromName(std::string_view text, const std::array<std::string_view, N>& names) {
    auto it = std::find(names.begin(), names.end(), text);
    if (it == names.end()) return std::nullopt;
    return static_cast<E>(it - names.begin());
}

// Lists the names for an error text, with " or " before the last and commas between the others:
// three names a, b, c give "`a`, `b` or `c`", and two give "`a` or `b`".
template <std::size_t N>
std::string expectedNames(const std::array<std::string_view, N>& names) {
    std::string out;
    for (std::size_t i = 0; i < N; ++i) {
        if (i) out += i + 1 == N ? " or " : ", ";
        out.append("`").append(names[i]).append("`");
    }
    return out;
}

// An exact name of `names`, as an enum value.
template <class E, std::size_t N>
Result<E> namedVariant(const Json& value, const std::array<std::string_view, N>& names) {
    auto text = decodeString(value);
    if (!text) return std::unexpected(text.error());
    // Case counts here: "dark" is a theme, but "Dark" ends in the error below, which lists the
    // accepted names.
    if (auto e = fromName<E>(*text, names)) return *e;
    return fail("unknown variant `" + *text + "`, expected " + expectedNames(names));
}

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values other than EOF, which a plain char can hold for non-ASCII bytes.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// In the order of host::CursorIcon.
constexpr std::array<std::string_view, 35> kCursorIcons{
    "default",    "crosshair", "hand",     "arrow",        "move",     "text",     "wait",
    "help",       "progress",  "notallowed", "contextmenu", "cell",    "verticaltext", "alias",
    "copy",       "nodrop",    "grab",     "grabbing",     "allscroll", "zoomin",  "zoomout",
    "eresize",    "nresize",   "neresize", "nwresize",     "sresize",  "seresize", "swresize",
    "wresize",    "ewresize",  "nsresize", "neswresize",   "nwseresize", "colresize", "rowresize"};
// Has to follow the order of host::ResizeDirection, because fromName casts the index: "South"
// gives the value 4.
constexpr std::array<std::string_view, 8> kResizeDirections{"East",  "North",     "NorthEast", "NorthWest",
                                                            "South", "SouthEast", "SouthWest", "West"};
// Indexed as host::UserAttentionType, so "Critical" gives 0 and "Informational" 1.
constexpr std::array<std::string_view, 2> kAttentionTypes{"Critical", "Informational"};
// Indexed as host::ProgressBarStatus; "paused" gives 3.
constexpr std::array<std::string_view, 5> kProgressStatuses{"none", "normal", "indeterminate", "paused", "error"};
// Indexed as host::Theme; "light" gives 0 and "dark" 1.
constexpr std::array<std::string_view, 2> kThemes{"light", "dark"};

}  // namespace

// ---- units -----------------------------------------------------------------

Result<host::PhysicalSize> Size::toPhysical(double scaleFactor) const {
    // Each side is scaled on its own: a logical 800 by 600 at factor 1.25 becomes 1000 by 750.
    // When both are out of range, the error is about the width.
    auto w = scaled<std::uint32_t>(width, unit, scaleFactor);
    if (!w) return std::unexpected(w.error());
    auto h = scaled<std::uint32_t>(height, unit, scaleFactor);
    if (!h) return std::unexpected(h.error());
    return host::PhysicalSize{*w, *h};
}

// Uses signed pixels, so coordinates below zero are kept: a logical x of -10 at factor 1.5 becomes
// -15.
Result<host::PhysicalPosition> Position::toPhysical(double scaleFactor) const {
    auto px = scaled<std::int32_t>(x, unit, scaleFactor);
    if (!px) return std::unexpected(px.error());
    auto py = scaled<std::int32_t>(y, unit, scaleFactor);
    if (!py) return std::unexpected(py.error());
    return host::PhysicalPosition{*px, *py};
}

Result<std::uint32_t> PixelUnit::toPhysical(double scaleFactor) const {
    return scaled<std::uint32_t>(value, unit, scaleFactor);
}

Result<host::SizeConstraints> WindowSizeConstraints::toPhysical(double scaleFactor) const {
    host::SizeConstraints out;
    // Pairs each source side with its destination, so one loop converts all four. The pointers
    // refer to this object and to the local `out`, and are used only within this call.
    const std::pair<const std::optional<PixelUnit>*, std::optional<std::uint32_t>*> sides[] = {
        {&minWidth, &out.minWidth}, {&minHeight, &out.minHeight}, {&maxWidth, &out.maxWidth},
        {&maxHeight, &out.maxHeight}};
    for (const auto& [from, to] : sides) {
        // A side that was not given stays unset in the result and does not turn into 0. One side
        // out of range fails the whole conversion.
        if (!*from) continue;
        auto v = (*from)->toPhysical(scaleFactor);
        if (!v) return std::unexpected(v.error());
        *to = *v;
    }
    return out;
}

Result<Size> readSize(const Json& value) {
    auto member = unitMember(value, "a Size");
    if (!member) return std::unexpected(member.error());
    const auto [unit, inner] = *member;
    // Physical sides must be unsigned 32-bit integers, logical ones finite numbers from 0 up.
    // pairOf returns doubles for either reader, which gives both branches of the conditional the
    // same type.
    auto wh = unit == Unit::Physical
                  ? pairOf(*inner, "width", "height", "a physical size object with `width` and `height`", decodeU32)
                  : pairOf(*inner, "width", "height", "a logical size object with `width` and `height`",
                           [](const Json& v) { return logicalNumber(v, true); });
    if (!wh) return std::unexpected(wh.error());
    return Size{unit, wh->first, wh->second};
}

Result<Position> readPosition(const Json& value) {
    auto member = unitMember(value, "a Position");
    if (!member) return std::unexpected(member.error());
    const auto [unit, inner] = *member;
    // Unlike sizes, positions may be negative in both units: decodeI32 reads signed integers, and
    // `false` turns off the sign check for logical numbers.
    auto xy = unit == Unit::Physical
                  ? pairOf(*inner, "x", "y", "a physical position object with `x` and `y`", decodeI32)
                  : pairOf(*inner, "x", "y", "a logical position object with `x` and `y`",
                           [](const Json& v) { return logicalNumber(v, false); });
    if (!xy) return std::unexpected(xy.error());
    return Position{unit, xy->first, xy->second};
}

// Here the tag holds a bare number instead of an object, as in {"Logical": 12.5}, which gives the
// logical unit with the value 12.5.
Result<PixelUnit> readPixelUnit(const Json& value) {
    auto member = unitMember(value, "a PixelUnit");
    if (!member) return std::unexpected(member.error());
    const auto [unit, inner] = *member;
    if (unit == Unit::Physical) {
        auto v = decodeU32(*inner);
        if (!v) return std::unexpected(v.error());
        return PixelUnit{unit, static_cast<double>(*v)};
    }
    auto v = logicalNumber(*inner, true);
    if (!v) return std::unexpected(v.error());
    return PixelUnit{unit, *v};
}

Result<WindowSizeConstraints> readWindowSizeConstraints(const Json& value) {
    if (!value.is_object())
        return fail(invalidType(value, "size constraints: an object with `minWidth`, `minHeight`, `maxWidth`, "
                                       "`maxHeight`"));
    WindowSizeConstraints out;
    // Maps each JSON name to the field it fills. The names are also used in the error texts.
    const std::pair<const char*, std::optional<PixelUnit>*> sides[] = {{"minWidth", &out.minWidth},
                                                                       {"minHeight", &out.minHeight},
                                                                       {"maxWidth", &out.maxWidth},
                                                                       {"maxHeight", &out.maxHeight}};
    const bridge::Fields fields(value);
    for (const auto& [name, to] : sides) {
        const Json* side = fields.optional(name);
        if (!side) continue;
        auto unit = readPixelUnit(*side);
        // The prefix tells which side was wrong, since the inner message names only the unit
        // value.
        if (!unit) return fail("field `" + std::string(name) + "`: " + unit.error().message);
        *to = *unit;
    }
    return out;
}

// ---- named values ----------------------------------------------------------

Result<host::UserAttentionType> readUserAttentionType(const Json& value) {
    if (!value.is_object()) return fail(invalidType(value, "an object with the member `type`"));
    auto type = bridge::Fields(value).required("type");
    if (!type) return std::unexpected(type.error());
    // The value of `type` must match a table name exactly: {"type": "Critical"} is accepted,
    // "critical" is not.
    return namedVariant<host::UserAttentionType>(**type, kAttentionTypes);
}

Result<host::ProgressBarState> readProgressBarState(const Json& value) {
    if (!value.is_object()) return fail(invalidType(value, "an object with `status` and `progress`"));
    host::ProgressBarState out;
    const bridge::Fields fields(value);
    // Both members may be left out, and what is left out keeps the default of
    // host::ProgressBarState. A member that is given but malformed fails the whole read.
    if (const Json* given = fields.optional("status")) {
        auto status = namedVariant<host::ProgressBarStatus>(*given, kProgressStatuses);
        if (!status) return fail("field `status`: " + status.error().message);
        out.status = *status;
    }
    if (const Json* given = fields.optional("progress")) {
        auto progress = decodeU64(*given);
        if (!progress) return fail("field `progress`: " + progress.error().message);
        out.progress = *progress;
    }
    return out;
}

Result<host::CursorIcon> readCursorIcon(const Json& value) {
    auto text = decodeString(value);
    if (!text) return std::unexpected(text.error());
    // An unknown name falls back to the default cursor, and only a value that is not a string
    // fails. Lowering the text first lets "NotAllowed" match "notallowed", so table entries must
    // stay in lower case.
    return fromName<host::CursorIcon>(lower(*text), kCursorIcons).value_or(host::CursorIcon::Default);
}

Result<host::ResizeDirection> readResizeDirection(const Json& value) {
    return namedVariant<host::ResizeDirection>(value, kResizeDirections);
}

Result<host::Theme> readTheme(const Json& value) { return namedVariant<host::Theme>(value, kThemes); }

Result<host::TitleBarStyle> readTitleBarStyle(const Json& value) {
    auto text = decodeString(value);
    if (!text) return std::unexpected(text.error());
    const std::string style = lower(*text);
    if (style == "transparent") return host::TitleBarStyle::Transparent;
    if (style == "overlay") return host::TitleBarStyle::Overlay;
    // Any other text, including an empty one, means the visible style. Case does not matter, as
    // the text was lowered above.
    return host::TitleBarStyle::Visible;
}

// ---- images ----------------------------------------------------------------

Result<void> checkIcon(const context::Icon& icon) {
    // Without this check a zero side would need 0 bytes, and an icon with empty data would pass
    // the size comparison.
    if (icon.width == 0 || icon.height == 0) return fail("invalid icon: the image has no pixels");
    // Four bytes per pixel, so 16 by 16 needs 1024. Widening the first factor makes the product
    // 64-bit: 65536 by 65536 needs 17179869184 bytes, which would wrap to 0 in 32 bits.
    const std::uint64_t needed = std::uint64_t{icon.width} * icon.height * 4;
    if (icon.rgba.size() != needed)
        return fail("invalid icon: the rgba data holds " + std::to_string(icon.rgba.size()) + " bytes, but a " +
                    std::to_string(icon.width) + "x" + std::to_string(icon.height) + " image needs " +
                    std::to_string(needed));
    return {};
}

// ---- answers -----------------------------------------------------------------

Json sizeJson(host::PhysicalSize size) { return Json{{"width", size.width}, {"height", size.height}}; }

Json positionJson(host::PhysicalPosition position) { return Json{{"x", position.x}, {"y", position.y}}; }

Json themeJson(host::Theme theme) { return theme == host::Theme::Dark ? "dark" : "light"; }

Json monitorJson(const host::Monitor& monitor) {
    // The name is present even when the monitor has none, as null. Both branches are wrapped in
    // Json because the conditional needs one common type.
    return Json{{"name", monitor.name ? Json(*monitor.name) : Json(nullptr)},
                {"size", sizeJson(monitor.size)},
                {"position", positionJson(monitor.position)},
                {"workArea", Json{{"position", positionJson(monitor.workAreaPosition)},
                                  {"size", sizeJson(monitor.workAreaSize)}}},
                {"scaleFactor", monitor.scaleFactor}};
}

// Lets a lookup that found no monitor answer null instead of failing.
Json monitorJson(const std::optional<host::Monitor>& monitor) {
    return monitor ? monitorJson(*monitor) : Json(nullptr);
}

}  // namespace pelo::commands
