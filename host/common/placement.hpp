#pragma once
// Where a new window goes and how large it is: the placement every host
// shares (centring in the work area, keeping the window inside it).
#include <cstdint>
#include <optional>
#include <variant>

#include "host/seam/host.hpp"

namespace pelo::context {
struct WindowSettings;
}  // namespace pelo::context

namespace pelo::host {

struct PixelRect {
    std::int32_t x = 0, y = 0;
    std::int32_t width = 0, height = 0;
};

struct OverflowMargin {
    std::uint32_t width = 0, height = 0;  // logical pixels
};

struct PlacementInput {
    PixelRect workArea;      // of the chosen monitor, physical pixels
    double scale = 1.0;      // that monitor's scale factor
    double width = 800;      // requested inner size, logical pixels
    double height = 600;
    bool decorations = true;
    std::int32_t frameWidth = 0;  // left plus right border, physical pixels
    std::int32_t frameTop = 0;    // title bar plus top border, physical pixels
    bool center = false;
    // Keep the window inside the work area (less the margin when given).
    std::optional<std::variant<bool, OverflowMargin>> preventOverflow;
};

struct Placement {
    PhysicalSize inner;                          // physical pixels
    std::optional<PhysicalPosition> outer;       // top-left of the frame, physical pixels
};

Placement placeWindow(const PlacementInput& input);

// What a window's settings ask of its placement (size, frame, centring,
// overflow); the work area, scale and frame sizes are the host's to add.
PlacementInput placementRequest(const context::WindowSettings& settings);

// The size a window counts when it is centred: its outer width (the frame's
// sides included) and its height down to the bottom of its client area (the
// frame's top part included, its bottom border not, as current Windows draws
// that invisible). `outer` and `client` are the window's rectangles on the
// desktop; a window without a frame has them equal.
struct CountedSize {
    std::int64_t width = 0, height = 0;
};
CountedSize countedSize(const PixelRect& outer, const PixelRect& client);

// The outer top-left corner that centres a window of the counted size in the
// work area: half of the free space, in whole pixels (integer halving).
PhysicalPosition centeredIn(const PixelRect& workArea, CountedSize counted);

}  // namespace pelo::host
