#pragma once
// Monitors of a GDK display as the seam describes them (UI thread only).
// GDK measures in logical pixels; a monitor's physical pixels are its
// logical ones times its (integer) scale factor.
#include <gtk/gtk.h>

#include <vector>

#include "host/seam/host.hpp"

namespace pelo::host::gtk {

Monitor monitorRecord(GdkMonitor* monitor);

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
