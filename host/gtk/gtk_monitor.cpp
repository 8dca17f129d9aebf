/*
 * Turns GDK's monitor and pointer data into the seam's records, reading GDK afresh on each call
 * and keeping no state. monitorRecords builds its list through monitorRecord, which multiplies GDK
 * coordinates by the integer scale and lets textScale affect only the reported scale factor. The
 * two lookups return GDK's own monitor objects, which the display owns, so callers must not unref
 * them.
 */
#include "host/gtk/gtk_monitor.hpp"

#include <algorithm>
#include <cmath>

namespace pelo::host::gtk {

double textScale(GdkScreen* screen) {
    const double resolution = screen ? gdk_screen_get_resolution(screen) : -1;
    // A resolution GTK would not set (unset is -1) counts as none.
    if (!(resolution >= 24 && resolution <= 96 * 8)) return 1.0;
    return resolution / 96.0;
}

Monitor monitorRecord(GdkMonitor* monitor) {
    Monitor out;
    const char* model = gdk_monitor_get_model(monitor);
    if (model && *model) out.name = model;
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    // Integer scale 2 at resolution 120 reports 2.5, while an area 1920 wide becomes 3840, not
    // 4800.
    out.scaleFactor = scale * textScale(gdk_display_get_default_screen(gdk_monitor_get_display(monitor)));
    GdkRectangle area, work;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    out.position = {area.x * scale, area.y * scale};
    // Clamping before the cast keeps a negative width from wrapping to a huge unsigned size.
    out.size = {static_cast<std::uint32_t>(std::max(0, area.width) * scale),
                static_cast<std::uint32_t>(std::max(0, area.height) * scale)};
    out.workAreaPosition = {work.x * scale, work.y * scale};
    out.workAreaSize = {static_cast<std::uint32_t>(std::max(0, work.width) * scale),
                        static_cast<std::uint32_t>(std::max(0, work.height) * scale)};
    return out;
}

GdkMonitor* primaryGdkMonitor(GdkDisplay* display) {
    if (!display) return nullptr;
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
    return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

GdkMonitor* gdkMonitorContaining(GdkDisplay* display, double x, double y) {
    if (!display) return nullptr;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        // Right and bottom edges are exclusive, so x = 1920 between two side-by-side monitors
        // matches only the second.
        if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height) return monitor;
    }
    return nullptr;
}

std::vector<Monitor> monitorRecords(GdkDisplay* display) {
    std::vector<Monitor> out;
    if (!display) return out;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (primary) out.push_back(monitorRecord(primary));
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        // Skips the primary already added; when there is none, all monitors stay in GDK's order.
        if (monitor != primary) out.push_back(monitorRecord(monitor));
    }
    return out;
}

Result<PhysicalPosition> pointerPosition(GdkDisplay* display) {
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("no pointer device");
    double x = 0, y = 0;
    gdk_device_get_position_double(pointer, nullptr, &x, &y);
    // floor, unlike a plain cast, sends -0.5 to -1, which matters for monitors left of or above
    // the origin.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, static_cast<int>(std::floor(x)),
                                                           static_cast<int>(std::floor(y)));
    const int scale = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
    // Rounding comes after scaling to keep fractions: 10.5 at scale 2 gives 21.
    return PhysicalPosition{static_cast<std::int32_t>(std::lround(x * scale)),
                            static_cast<std::int32_t>(std::lround(y * scale))};
}

}  // namespace pelo::host::gtk
