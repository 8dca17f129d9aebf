/*
 * Holds the shared header lookup and the default window and monitor operations, which are built on
 * the virtual methods a host overrides. Centring reads the current monitor and moves the window
 * through setPosition; the monitor queries search availableMonitors. Errors from those calls are
 * passed on unchanged.
 */
#include "host/seam/host.hpp"

#include <algorithm>

namespace pelo::host {

// Returns the first match when a name repeats. The pointer refers into headers, so it lasts only
// as long as that entry.
const std::string* findHeader(const Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        // Equal lengths must be established first, since std::equal gets no end for name.
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                // Header names are ASCII: compared without regard to case.
                const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
                return lower(a) == lower(b);
            }))
            return &value;
    }
    return nullptr;
}

Error unsupported(std::string_view operation) {
    return Error(std::string(operation) + " is not supported on this platform");
}

Result<void> Window::center() {
    auto monitor = currentMonitor();
    if (!monitor) return std::unexpected(monitor.error());
    if (!*monitor) return fail("failed to get monitor");
    const Monitor& m = **monitor;
    const PhysicalSize outer = outerSize();
    // Integer halving of the free space, as the window placement at creation does.
    const auto half = [](std::int64_t free) { return free / 2; };
    // Widened to 64 bits because unsigned subtraction would wrap for a window larger than the work
    // area; 1000 - 1200 gives an offset of -100.
    const std::int64_t x = m.workAreaPosition.x + half(std::int64_t{m.workAreaSize.width} - outer.width);
    const std::int64_t y = m.workAreaPosition.y + half(std::int64_t{m.workAreaSize.height} - outer.height);
    return setPosition({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
}

Result<std::optional<Monitor>> Runtime::primaryMonitor() const {
    auto all = availableMonitors();
    if (!all) return std::unexpected(all.error());
    if (all->empty()) return std::optional<Monitor>{};
    return std::optional<Monitor>(all->front());
}

Result<std::optional<Monitor>> Runtime::monitorFromPoint(double x, double y) const {
    auto all = availableMonitors();
    if (!all) return std::unexpected(all.error());
    for (const Monitor& m : *all) {
        const double left = m.position.x, top = m.position.y;
        // The right and bottom edges are excluded, so x = 1920 between two side-by-side monitors
        // belongs to the one starting there.
        if (x >= left && x < left + m.size.width && y >= top && y < top + m.size.height)
            return std::optional<Monitor>(m);
    }
    return std::optional<Monitor>{};
}

}  // namespace pelo::host
