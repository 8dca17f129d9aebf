/*
 * Works out a window's inner size in physical pixels and, if it is to be centered, its outer
 * position. placementRequest() carries over only what the settings ask for; scale, work area and
 * frame sizes keep their defaults until the caller sets them for placeWindow().
 */
#include "host/common/placement.hpp"

#include <algorithm>
#include <cmath>

#include "context/window_settings.hpp"

namespace pelo::host {

PlacementInput placementRequest(const context::WindowSettings& settings) {
    PlacementInput in;
    in.width = settings.width;
    in.height = settings.height;
    in.decorations = settings.decorations;
    in.center = settings.center;
    if (settings.preventOverflow) {
        if (const bool* on = std::get_if<bool>(&*settings.preventOverflow)) {
            in.preventOverflow = *on;
        } else {
            const auto& margin = std::get<context::PreventOverflowMargin>(*settings.preventOverflow);
            in.preventOverflow = OverflowMargin{margin.width, margin.height};
        }
    }
    return in;
}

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
            keepInside = true;
            margin = std::get<OverflowMargin>(*in.preventOverflow);
        }
    }
    if (keepInside) {
        // The margin is scaled and taken off once as a total, not per side.
        const std::int64_t availableWidth = in.workArea.width - std::llround(margin.width * in.scale);
        const std::int64_t availableHeight = in.workArea.height - std::llround(margin.height * in.scale);
        if (width > availableWidth) width = availableWidth;
        const std::int64_t countedHeight = height + frameTop;
        // With 960 available, height 950 and frameTop 30 count as 980, so the inner height shrinks
        // by 20 to 930.
        if (countedHeight > availableHeight) height -= countedHeight - availableHeight;
        // A large margin can push the limit to zero or below, which would wrap in the unsigned
        // casts.
        width = std::max<std::int64_t>(width, 1);
        height = std::max<std::int64_t>(height, 1);
    }

    Placement out;
    out.inner = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    if (in.center) out.outer = centeredIn(in.workArea, CountedSize{width + frameWidth, height + frameTop});
    return out;
}

CountedSize countedSize(const PixelRect& outer, const PixelRect& client) {
    // Measures from the outer top to the client bottom, leaving out any frame below: outer y 100,
    // client y 130 and height 600 give 630.
    return {outer.width, std::int64_t{client.y} + client.height - outer.y};
}

PhysicalPosition centeredIn(const PixelRect& workArea, CountedSize counted) {
    // A window larger than the work area gets a negative offset: 1200 in 1000 starts 100 before
    // its edge.
    return PhysicalPosition{static_cast<std::int32_t>(workArea.x + (workArea.width - counted.width) / 2),
                            static_cast<std::int32_t>(workArea.y + (workArea.height - counted.height) / 2)};
}

}  // namespace pelo::host
