#pragma once
// Where a new window goes and how large it is: the placement every host
// shares (centring in the work area, keeping the window inside it).
#include <cstdint>
#include <optional>
#include <variant>

#include "host/host.hpp"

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

}  // namespace pelo::host
