#pragma once
// Argument values of the window and web-view commands and their decoders,
// and the JSON forms of the values they answer with.
//
// Decoders take one JSON value and return the value or the decoder's
// message (bridge::Args wraps that into the invalid-args text).
#include <cstdint>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/json.hpp"
#include "context/icon.hpp"
#include "host/seam/host.hpp"

namespace pelo::commands {

// How a size or position argument is measured: "Physical" values are used as
// they are, "Logical" ones are multiplied by the target window's scale factor.
enum class Unit { Physical, Logical };

// {"Physical": {"width": u32, "height": u32}} or {"Logical": {"width": n, "height": n}}
struct Size {
    Unit unit = Unit::Physical;
    double width = 0;
    double height = 0;
    Result<host::PhysicalSize> toPhysical(double scaleFactor) const;
};

// {"Physical": {"x": i32, "y": i32}} or {"Logical": {"x": n, "y": n}}
struct Position {
    Unit unit = Unit::Physical;
    double x = 0;
    double y = 0;
    Result<host::PhysicalPosition> toPhysical(double scaleFactor) const;
};

// A single length: {"Physical": u32} or {"Logical": n}.
struct PixelUnit {
    Unit unit = Unit::Physical;
    double value = 0;
    Result<std::uint32_t> toPhysical(double scaleFactor) const;
};

// "minWidth", "minHeight", "maxWidth", "maxHeight": optional PixelUnits;
// an absent one means no limit on that side.
struct WindowSizeConstraints {
    std::optional<PixelUnit> minWidth, minHeight, maxWidth, maxHeight;
    Result<host::SizeConstraints> toPhysical(double scaleFactor) const;
};

Result<Size> readSize(const Json& value);
Result<Position> readPosition(const Json& value);
Result<PixelUnit> readPixelUnit(const Json& value);
Result<WindowSizeConstraints> readWindowSizeConstraints(const Json& value);

// {"type": "Critical"} or {"type": "Informational"}.
Result<host::UserAttentionType> readUserAttentionType(const Json& value);
// {"status": "none" | "normal" | "indeterminate" | "paused" | "error", "progress": u64}, both optional.
Result<host::ProgressBarState> readProgressBarState(const Json& value);
// A text matched after conversion to lower case; an unknown text gives Default.
Result<host::CursorIcon> readCursorIcon(const Json& value);
// "East", "North", "NorthEast", "NorthWest", "South", "SouthEast", "SouthWest", "West".
Result<host::ResizeDirection> readResizeDirection(const Json& value);
// "light" or "dark".
Result<host::Theme> readTheme(const Json& value);
// "visible", "transparent" or "overlay", ignoring case; another text gives Visible.
Result<host::TitleBarStyle> readTitleBarStyle(const Json& value);

// Checks that an image can serve as an icon (the pixels of an image argument,
// see commands/image.hpp): "invalid icon: ..." otherwise.
Result<void> checkIcon(const context::Icon& icon);

// ---- answers ---------------------------------------------------------------

Json sizeJson(host::PhysicalSize size);              // {"width", "height"}
Json positionJson(host::PhysicalPosition position);  // {"x", "y"}
Json themeJson(host::Theme theme);                   // "light" / "dark"
// {"name", "size", "position", "workArea": {"position", "size"}, "scaleFactor"}
Json monitorJson(const host::Monitor& monitor);
// A monitor record, or null.
Json monitorJson(const std::optional<host::Monitor>& monitor);

}  // namespace pelo::commands
