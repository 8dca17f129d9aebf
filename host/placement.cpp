/*
 * Turns a requested logical window size into physical pixels and, on request, an outer position.
 * The size is scaled first, then shrunk to the work area, and centring comes last so that it uses
 * the final size.
 */
#include "host/placement.hpp"

#include <algorithm>
#include <cmath>

namespace pelo::host {

Placement placeWindow(const PlacementInput& in) {
    std::int64_t width = std::llround(in.width * in.scale);
    std::int64_t height = std::llround(in.height * in.scale);
    const std::int64_t frameWidth = in.decorations ? in.frameWidth : 0;
    const std::int64_t frameTop = in.decorations ? in.frameTop : 0;

    bool keepInside = false;
    OverflowMargin margin;
    if (in.preventOverflow) {
        if (const bool* on = std::get_if<bool>(&*in.preventOverflow)) {
            keepInside = *on;
        } else {
            // Giving a margin switches the limit on by itself.
            keepInside = true;
            margin = std::get<OverflowMargin>(*in.preventOverflow);
        }
    }
    if (keepInside) {
        const std::int64_t availableWidth = in.workArea.width - std::llround(margin.width * in.scale);
        const std::int64_t availableHeight = in.workArea.height - std::llround(margin.height * in.scale);
        if (width > availableWidth) width = availableWidth;
        const std::int64_t countedHeight = height + frameTop;
        // The title bar counts towards the height: 1000 plus 40 against 1000 available leaves 960.
        if (countedHeight > availableHeight) height -= countedHeight - availableHeight;
        // A margin larger than the work area makes the limits negative, which would wrap in the
        // unsigned cast below.
        width = std::max<std::int64_t>(width, 1);
        height = std::max<std::int64_t>(height, 1);
    }

    Placement out;
    out.inner = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    if (in.center) {
        const std::int64_t countedWidth = width + frameWidth, countedHeight = height + frameTop;
        // An oversized window gets a negative offset: (1000 - 1200) / 2 is -100.
        out.outer = PhysicalPosition{static_cast<std::int32_t>(in.workArea.x + (in.workArea.width - countedWidth) / 2),
                                     static_cast<std::int32_t>(in.workArea.y + (in.workArea.height - countedHeight) / 2)};
    }
    return out;
}

}  // namespace pelo::host
