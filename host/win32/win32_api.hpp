#pragma once
// What every file of the Windows host shares: the Windows headers with the
// settings we build against, UTF-8/UTF-16 text, system error texts, the
// functions that newer Windows versions add (looked up at run time so that
// older ones still start), and icons and bitmaps made from RGBA images.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef WINVER
#define WINVER 0x0A00
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace pelo::context {
struct Icon;
}

namespace pelo::host::win32 {

// ---- text --------------------------------------------------------------------------

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's message for an error code, without the trailing line break.
std::string systemErrorText(DWORD code);
// "<what>: <system message>" for GetLastError().
Error lastError(std::string_view what);

// ---- files ----------------------------------------------------------------------------

// Creates the folder and every missing folder above it; an existing folder
// is no error. Fails with the system's message (in the user's language, as
// UTF-8) when the folder cannot be made.
Result<void> createFolders(std::wstring_view folder);

// ---- run-time lookups ------------------------------------------------------------------

// An export of a DLL of the system folder (never one found elsewhere on
// the search path); nullptr when the DLL or the export is missing.
void* systemExport(const wchar_t* dll, const char* name);

template <class F>
F systemFunction(const wchar_t* dll, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(systemExport(dll, name)));
}

// The build number of the running Windows (7601 for Windows 7 SP1, 17763
// and up for Windows 10 1809 and later).
DWORD windowsBuild();

// ---- process set-up -------------------------------------------------------------------

// Per-monitor DPI awareness: version 2, else version 1, else the
// shell-scaling call, else the plain system-DPI call. Whatever the system
// refuses, the next one is tried.
void enableDpiAwareness();

// Lets the process use dark title bars and menus (Windows 10 1809 and
// later). True when dark mode is allowed.
bool allowDarkMode();

// ---- DPI --------------------------------------------------------------------------------

UINT dpiForMonitor(HMONITOR monitor);
UINT dpiForWindow(HWND window);
inline double scaleOf(UINT dpi) { return dpi / 96.0; }

// A system metric (SM_CXSMICON, ...) at `dpi`: the system's value for that
// DPI where Windows tells it (Windows 10 1607 and later), else the value at
// the system's DPI scaled to `dpi`.
int systemMetricForDpi(int index, UINT dpi);

// The outer rectangle of a window with these styles around `client`, at
// `dpi` (no menu bar).
RECT adjustForDpi(RECT client, DWORD style, DWORD exStyle, UINT dpi, bool menuBar = false);

// ---- appearance --------------------------------------------------------------------------

// The per-user app mode value "AppsUseLightTheme"; nullopt when absent.
std::optional<std::uint32_t> appsUseLightTheme();
bool highContrastOn();
// Dark or light title bar of a window (and its menus where allowed).
void setDarkTitleBar(HWND window, bool dark, bool darkModeAllowed);

// ---- images -------------------------------------------------------------------------------

// An icon made from the image (a copy); nullptr when the pixel data does
// not match the size. The caller destroys it.
HICON iconFromImage(const context::Icon& image, int width = 0, int height = 0);
// A 32-bit bitmap with premultiplied alpha for menus, scaled to fit
// `size` x `size`; nullptr when the pixel data does not match the size.
HBITMAP menuBitmapFromImage(const context::Icon& image, int size);

}  // namespace pelo::host::win32
