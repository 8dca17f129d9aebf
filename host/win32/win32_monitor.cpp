/*
 * Asks Win32 for monitors, work areas and the cursor and converts the answers to the seam's types.
 * monitorRecords gathers the handles and describes each through monitorRecord. Nothing is cached,
 * so each call reflects the desktop at that moment.
 */
#include "host/win32/win32_monitor.hpp"

namespace pelo::host::win32 {

namespace {

// Right and bottom are exclusive: left -1920 and right 0 give a width of 1920. Clamping comes
// before the cast, which would turn a negative into a huge number.
PhysicalSize sizeOf(const RECT& r) {
    return {static_cast<std::uint32_t>(std::max<LONG>(0, r.right - r.left)),
            static_cast<std::uint32_t>(std::max<LONG>(0, r.bottom - r.top))};
}

BOOL CALLBACK collect(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* out = reinterpret_cast<std::vector<HMONITOR>*>(data);
    out->push_back(monitor);
    // TRUE keeps the enumeration going.
    return TRUE;
}

}  // namespace

std::optional<Monitor> monitorRecord(HMONITOR monitor) {
    MONITORINFOEXW info{};
    // The size tells Windows that the larger structure, with the device name, is wanted.
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
    Monitor out;
    const std::wstring device(info.szDevice);
    if (!device.empty()) out.name = narrow(device);
    out.position = {info.rcMonitor.left, info.rcMonitor.top};
    out.size = sizeOf(info.rcMonitor);
    out.workAreaPosition = {info.rcWork.left, info.rcWork.top};
    out.workAreaSize = sizeOf(info.rcWork);
    out.scaleFactor = scaleOf(dpiForMonitor(monitor));
    return out;
}

std::vector<Monitor> monitorRecords() {
    std::vector<HMONITOR> handles;
    EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&handles));
    const HMONITOR primary = primaryMonitor();
    std::vector<Monitor> out;
    if (auto first = monitorRecord(primary)) out.push_back(std::move(*first));
    // The primary is already in front; monitors that cannot be described are left out.
    for (HMONITOR handle : handles)
        if (handle != primary)
            if (auto record = monitorRecord(handle)) out.push_back(std::move(*record));
    return out;
}

HMONITOR primaryMonitor() { return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY); }

PixelRect workAreaOf(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // Failure gives an empty rectangle.
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return {};
    return {info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left,
            info.rcWork.bottom - info.rcWork.top};
}

Result<PhysicalPosition> cursorPosition() {
    POINT p{};
    if (!GetCursorPos(&p)) return std::unexpected(lastError("failed to get the cursor position"));
    return PhysicalPosition{p.x, p.y};
}

}  // namespace pelo::host::win32
