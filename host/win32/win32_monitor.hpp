#pragma once
// Monitors as the seam describes them (UI thread). The process is DPI aware,
// so every rectangle Windows reports is in physical pixels already.
#include <vector>

#include "host/seam/host.hpp"
#include "host/common/placement.hpp"
#include "host/win32/win32_api.hpp"

namespace pelo::host::win32 {

// The record of one monitor; nullopt when Windows cannot describe it.
std::optional<Monitor> monitorRecord(HMONITOR monitor);

// Every monitor, the primary one first.
std::vector<Monitor> monitorRecords();

// The primary monitor (the one holding the desktop's origin).
HMONITOR primaryMonitor();

PixelRect workAreaOf(HMONITOR monitor);

// The mouse cursor on the desktop.
Result<PhysicalPosition> cursorPosition();

}  // namespace pelo::host::win32
