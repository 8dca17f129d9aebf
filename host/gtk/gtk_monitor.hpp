#pragma once
// Monitors of a GDK display as the seam describes them (UI thread only).
// GDK measures in its own pixels; a monitor's physical pixels are those
// times its (integer) scale factor. The scale factor the seam reports is
// that integer times the text scale (the screen's font resolution / 96,
// what GDK_DPI_SCALE or the desktop's large-text setting change), by which
// WebKitGTK zooms its pages: one logical pixel of the window commands is
// one CSS pixel of the page.
#include <gtk/gtk.h>

#include <vector>

#include "host/seam/host.hpp"

namespace pelo::host::gtk {

Monitor monitorRecord(GdkMonitor* monitor);

// The screen's font resolution / 96 (1 when the screen has none).
double textScale(GdkScreen* screen);

// The primary monitor, else the first one; nullptr when there is none.
GdkMonitor* primaryGdkMonitor(GdkDisplay* display);

// The monitor whose area holds the point (logical desktop coordinates);
// nullptr when none does.
GdkMonitor* gdkMonitorContaining(GdkDisplay* display, double x, double y);

// Every monitor, the primary one first.
std::vector<Monitor> monitorRecords(GdkDisplay* display);

// The mouse cursor on the desktop, physical pixels.
Result<PhysicalPosition> pointerPosition(GdkDisplay* display);

}  // namespace pelo::host::gtk
