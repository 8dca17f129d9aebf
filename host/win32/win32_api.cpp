/*
 * Wraps the Win32 calls behind text conversion, folder creation, DPI, dark mode and images, so
 * that callers deal in UTF-8 strings, optionals and plain handles. Functions that depend on the
 * Windows version are resolved at run time through systemExport; where one is missing, an older
 * call stands in or the step is left out. The DPI helpers keep the pointer they looked up, and
 * windowsBuild its number, in a function-local static, so that those lookups happen once per
 * process. Both image functions check the image first, share one resampler and one bitmap builder,
 * and hand over a handle that the caller must destroy.
 */
#include "host/win32/win32_api.hpp"

#include <dwmapi.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/utf16.hpp"
#include "context/icon.hpp"

namespace pelo::host::win32 {

// ---- text --------------------------------------------------------------------------

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

// Windows and char16_t code units have the same size, as asserted above, so the cast only changes
// the type. Passing the size keeps embedded NULs.
std::wstring wide(std::string_view utf8) {
    const std::u16string text = utf8ToUtf16(utf8);
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

// The view need not end in a NUL: its size alone bounds the conversion.
std::string narrow(std::wstring_view utf16) {
    return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

std::string systemErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and expects the address of
    // the pointer where a buffer would go, hence the cast; the memory must go back through
    // LocalFree. IGNORE_INSERTS leaves placeholders such as %1 alone, because no arguments are
    // passed for them.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length && buffer) text = narrow(std::wstring_view(buffer, length));
    if (buffer) LocalFree(buffer);
    // "Access is denied.\r\n" becomes "Access is denied", so the text can stand inside a longer
    // message.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    // Reached when the system has no message for the code, so callers never get an empty text.
    if (text.empty()) text = "system error " + std::to_string(code);
    return text;
}

Error lastError(std::string_view what) {
    // Read before anything else: building the strings below may call into the system and overwrite
    // the thread's last error.
    const DWORD code = GetLastError();
    return Error(std::string(what) + ": " + systemErrorText(code));
}

// ---- files ----------------------------------------------------------------------------

Result<void> createFolders(std::wstring_view folder) {
    // Closing separators are cut so that the last level is a name; a path of one character is left
    // as it is.
    std::wstring path(folder);
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    // A file with the same name does not count: the directory attribute must be set.
    const auto isFolder = [](const std::wstring& p) {
        const DWORD attributes = GetFileAttributesW(p.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    };
    // An empty path counts as success, with nothing to create.
    if (path.empty() || isFolder(path)) return {};
    // Each level from the top down; the parts of the root ("\\?\", "C:",
    // "\\server\share") cannot be made and need not be: what counts is
    // whether the whole path is a folder at the end.
    DWORD failure = ERROR_PATH_NOT_FOUND;
    std::size_t at = 0;
    do {
        // Each round takes a longer prefix: "C:\a\b" gives "C:", "C:\a" and, once no separator is
        // left, the whole path. Searching from at + 1 steps past the previous separator and keeps
        // the prefix at least one character long, so back() below is valid.
        at = path.find_first_of(L"\\/", at + 1);
        const std::wstring level = path.substr(0, at);
        // In a do loop, continue still evaluates the condition, so skipping the last level ends
        // the loop as well.
        if (level.back() == L':' || level.back() == L'\\' || level.back() == L'/' || isFolder(level)) continue;
        // A failure is only remembered, because a deeper level may still succeed, or another
        // process may have made this one in the meantime. The latest error is the one reported.
        if (!CreateDirectoryW(level.c_str(), nullptr)) failure = GetLastError();
    } while (at != std::wstring::npos);
    if (isFolder(path)) return {};
    return fail(systemErrorText(failure));
}

// ---- run-time lookups ------------------------------------------------------------------

void* systemExport(const wchar_t* dll, const char* name) {
    HMODULE module = GetModuleHandleW(dll);
    if (!module) {
        // Only from the system folder: a DLL of this name elsewhere on the
        // search path (beside the executable, in the current folder) is never
        // loaded.
        wchar_t folder[MAX_PATH];
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        // When the buffer is too small the call returns the size it needs instead of a length, so
        // such a value must not be used to read the buffer.
        if (length == 0 || length >= MAX_PATH) return nullptr;
        std::wstring path(folder, length);
        path += L'\\';
        path += dll;
        // The library is never freed, so pointers into it stay valid and callers can keep them in
        // statics.
        module = LoadLibraryW(path.c_str());
    }
    if (!module) return nullptr;
    // The name may also be an ordinal packed with MAKEINTRESOURCEA, as the uxtheme callers pass
    // it; GetProcAddress accepts both.
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}

DWORD windowsBuild() {
    // The lambda runs on the first call only, and C++ makes that initialisation thread-safe.
    // RtlGetVersion reports the real version, whereas GetVersionEx depends on what the program's
    // manifest declares. A failure gives 0, which the comparisons in allowDarkMode and
    // setDarkTitleBar treat as an old system.
    static const DWORD build = [] {
        using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
        auto get = systemFunction<RtlGetVersion>(L"ntdll.dll", "RtlGetVersion");
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof info;
        if (!get || get(&info) != 0) return DWORD{0};
        return info.dwBuildNumber;
    }();
    return build;
}

// ---- process set-up -------------------------------------------------------------------

void enableDpiAwareness() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    if (auto setContext = systemFunction<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        // Per monitor v2 (-4), else per monitor (-3).
        if (!setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))))
            setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3)));
        return;
    }
    using SetAwareness = HRESULT(WINAPI*)(int);
    // Windows 8.1 has this function but not the context one above.
    if (auto setAwareness = systemFunction<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
        setAwareness(2);  // per monitor
        return;
    }
    using SetAware = BOOL(WINAPI*)();
    if (auto setAware = systemFunction<SetAware>(L"user32.dll", "SetProcessDPIAware")) setAware();
}

bool allowDarkMode() {
    // The dark-mode functions of uxtheme are exported by ordinal only, from
    // Windows 10 1809 on; older systems and stand-ins lack them.
    const DWORD build = windowsBuild();
    if (build < 17763) return false;
    void* modeOrAllow = systemExport(L"uxtheme.dll", MAKEINTRESOURCEA(135));
    if (!modeOrAllow) return false;
    // The same ordinal takes an app mode from build 18362 on and a BOOL before it, so the build
    // decides which signature the pointer is cast to.
    if (build >= 18362) {
        // SetPreferredAppMode(AllowDark)
        reinterpret_cast<int(WINAPI*)(int)>(reinterpret_cast<void (*)()>(modeOrAllow))(1);
    } else {
        // AllowDarkModeForApp(TRUE)
        reinterpret_cast<BOOL(WINAPI*)(BOOL)>(reinterpret_cast<void (*)()>(modeOrAllow))(TRUE);
    }
    // Both calls are optional: the result stays true when either export is missing.
    if (auto refresh = systemFunction<void(WINAPI*)()>(L"uxtheme.dll", MAKEINTRESOURCEA(104))) refresh();
    if (auto flush = systemFunction<void(WINAPI*)()>(L"uxtheme.dll", MAKEINTRESOURCEA(136))) flush();
    return true;
}

// ---- DPI --------------------------------------------------------------------------------

UINT dpiForMonitor(HMONITOR monitor) {
    using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // A failed lookup is kept too, so an older system goes straight to the fallback on later
    // calls.
    static const auto getDpi = systemFunction<GetDpi>(L"shcore.dll", "GetDpiForMonitor");
    if (getDpi && monitor) {
        UINT x = 0, y = 0;
        if (SUCCEEDED(getDpi(monitor, 0 /* effective DPI */, &x, &y)) && x) return x;
    }
    // The fallback reads the DPI of the screen's device context, the same for whichever monitor
    // was asked about; 96 stands for 100 % scaling when even that is unavailable.
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT dpiForWindow(HWND window) {
    using GetDpi = UINT(WINAPI*)(HWND);
    static const auto getDpi = systemFunction<GetDpi>(L"user32.dll", "GetDpiForWindow");
    // GetDpiForWindow answers 0 for an invalid window; that too leads to the monitor's DPI.
    if (getDpi && window)
        if (UINT dpi = getDpi(window)) return dpi;
    return dpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

int systemMetricForDpi(int index, UINT dpi) {
    using ForDpi = int(WINAPI*)(int, UINT);
    static const auto forDpi = systemFunction<ForDpi>(L"user32.dll", "GetSystemMetricsForDpi");
    if (forDpi && dpi) return forDpi(index, dpi);
    HDC screen = GetDC(nullptr);
    const int system = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    const int value = GetSystemMetrics(index);
    // GetSystemMetrics answers for the system's DPI, so the value is scaled: 16 at a system DPI of
    // 96 becomes 24 for a dpi of 144. A dpi of 0 returns it unscaled.
    return dpi && system > 0 ? MulDiv(value, static_cast<int>(dpi), system) : value;
}

RECT adjustForDpi(RECT client, DWORD style, DWORD exStyle, UINT dpi, bool menuBar) {
    using Adjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = systemFunction<Adjust>(L"user32.dll", "AdjustWindowRectExForDpi");
    RECT r = client;
    if (!(adjust && adjust(&r, style, menuBar, exStyle, dpi))) {
        // Starts again from the client rectangle, in case the failed call changed r. The older
        // function takes no DPI, so dpi has no effect on this path.
        r = client;
        AdjustWindowRectEx(&r, style, menuBar, exStyle);
    }
    return r;
}

// ---- appearance --------------------------------------------------------------------------

std::optional<std::uint32_t> appsUseLightTheme() {
    DWORD value = 0, size = sizeof value;
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // RRF_RT_REG_DWORD makes the call fail for a value of another type, so success means that a
    // real DWORD was read.
    if (status != ERROR_SUCCESS) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool highContrastOn() {
    HIGHCONTRASTA contrast{};
    // The system checks the size field, so it must be set before the call. A failed query counts
    // as high contrast being off.
    contrast.cbSize = sizeof contrast;
    if (!SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0)) return false;
    return (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

void setDarkTitleBar(HWND window, bool dark, bool darkModeAllowed) {
    const DWORD build = windowsBuild();
    if (build >= 17763) {
        // Only the per-window permission depends on darkModeAllowed; the title bar attribute below
        // is set either way.
        if (darkModeAllowed)
            if (auto allow = systemFunction<BOOL(WINAPI*)(HWND, BOOL)>(L"uxtheme.dll", MAKEINTRESOURCEA(133)))
                allow(window, dark);
        // The immersive dark-mode attribute: 20, before build 18985 19.
        const DWORD attribute = build >= 18985 ? 20 : 19;
        // The attribute is read as a four-byte BOOL, so the bool cannot be passed by its own
        // address.
        BOOL value = dark ? TRUE : FALSE;
        DwmSetWindowAttribute(window, attribute, &value, sizeof value);
    } else {
        // The property's handle is just the number 0 or 1, not an object that has to be freed. An
        // unknown build (0) also ends up here.
        SetPropW(window, L"UseImmersiveDarkModeColors", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(dark ? 1 : 0)));
    }
}

// ---- images -------------------------------------------------------------------------------

namespace {

// The exact size check keeps the resampler's indexing inside the buffer. With both sides at most
// 4096 the pixels take no more than 4096 * 4096 * 4 = 67108864 bytes, and the product is computed
// in std::size_t.
bool validImage(const context::Icon& image) {
    return image.width > 0 && image.height > 0 && image.width <= 4096 && image.height <= 4096 &&
           image.rgba.size() == std::size_t{image.width} * image.height * 4;
}

// The image resampled to width x height (box filter over premultiplied
// pixels), as premultiplied RGBA.
std::vector<std::uint8_t> resamplePremultiplied(const context::Icon& image, int width, int height) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
    // Source pixels per target pixel. Every source pixel that a target pixel touches counts fully,
    // without partial weights: going from width 5 to 2 gives sx = 2.5, so target 0 averages
    // columns 0 to 2 and target 1 columns 2 to 4, with column 2 in both.
    const double sx = static_cast<double>(image.width) / width, sy = static_cast<double>(image.height) / height;
    for (int y = 0; y < height; ++y) {
        const int y0 = static_cast<int>(std::floor(y * sy));
        // Keeps at least one source row when enlarging: with sy = 0.5, target row 1 spans
        // floor(0.5) = 0 to ceil(1.0) = 1, which is row 0 alone.
        const int y1 = std::max(y0 + 1, static_cast<int>(std::ceil((y + 1) * sy)));
        for (int x = 0; x < width; ++x) {
            const int x0 = static_cast<int>(std::floor(x * sx));
            const int x1 = std::max(x0 + 1, static_cast<int>(std::ceil((x + 1) * sx)));
            double r = 0, g = 0, b = 0, a = 0;
            int count = 0;
            // The upper ends are clamped because rounding in the products could carry them past
            // the image's edge.
            for (int yy = y0; yy < std::min<int>(y1, image.height); ++yy)
                for (int xx = x0; xx < std::min<int>(x1, image.width); ++xx) {
                    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(yy) * image.width + xx) * 4];
                    // Weighting by alpha keeps the colour of transparent pixels out of the result:
                    // opaque red averaged with transparent white gives (128, 0, 0, 128), without
                    // any white.
                    const double alpha = p[3] / 255.0;
                    r += p[0] * alpha;
                    g += p[1] * alpha;
                    b += p[2] * alpha;
                    a += p[3];
                    ++count;
                }
            std::uint8_t* q = &out[(static_cast<std::size_t>(y) * width + x) * 4];
            // The buffer starts zeroed, so a skipped pixel is fully transparent.
            if (count == 0) continue;
            q[0] = static_cast<std::uint8_t>(std::lround(r / count));
            q[1] = static_cast<std::uint8_t>(std::lround(g / count));
            q[2] = static_cast<std::uint8_t>(std::lround(b / count));
            q[3] = static_cast<std::uint8_t>(std::lround(a / count));
        }
    }
    return out;
}

// A top-down 32-bit DIB section holding width x height RGBA pixels, which
// Windows orders blue, green, red, alpha. Null when it cannot be made.
HBITMAP dibSection(const std::vector<std::uint8_t>& rgba, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The pixel memory belongs to the bitmap and goes away with it; it is never freed separately.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    // Rows of 32-bit pixels need no padding, so one index runs through both buffers. The vector
    // must hold no more than width * height * 4 bytes, since its size bounds the writes.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        out[i + 0] = rgba[i + 2];
        out[i + 1] = rgba[i + 1];
        out[i + 2] = rgba[i + 0];
        out[i + 3] = rgba[i + 3];
    }
    return bitmap;
}

}  // namespace

HICON iconFromImage(const context::Icon& image, int width, int height) {
    if (!validImage(image)) return nullptr;
    // One non-positive side is enough to select the image's own size for both.
    if (width <= 0 || height <= 0) {
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
    }
    std::vector<std::uint8_t> pixels;
    if (width == static_cast<int>(image.width) && height == static_cast<int>(image.height)) {
        // At the original size the pixels are copied, which avoids the rounding of premultiplying
        // and dividing back.
        pixels = image.rgba;
    } else {
        pixels = resamplePremultiplied(image, width, height);
        // Adding a / 2 rounds to nearest: colour 64 at alpha 128 gives (64 * 255 + 64) / 128 =
        // 128. Pixels with alpha 0 are skipped to avoid dividing by zero.
        for (std::size_t i = 0; i < pixels.size(); i += 4)  // icons keep straight alpha
            if (const int a = pixels[i + 3]; a > 0)
                for (int c = 0; c < 3; ++c)
                    pixels[i + c] = static_cast<std::uint8_t>(std::min(255, (pixels[i + c] * 255 + a / 2) / a));
    }
    HBITMAP color = dibSection(pixels, width, height);
    if (!color) return nullptr;
    // The mask is all zero: the colour bitmap's alpha decides.
    std::vector<std::uint8_t> maskBits(static_cast<std::size_t>((width + 15) / 16 * 2) * height, 0);
    // Rows of the one-bit mask are padded to 16 bits: a width of 20 needs (20 + 15) / 16 * 2 = 4
    // bytes per row.
    HBITMAP mask = CreateBitmap(width, height, 1, 1, maskBits.data());
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = color;
    HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
    // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not the icon was
    // made.
    if (mask) DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

HBITMAP menuBitmapFromImage(const context::Icon& image, int size) {
    if (!validImage(image) || size <= 0) return nullptr;
    // The longer side decides and the factor never exceeds 1, so small images are not enlarged: 64
    // x 32 for size 16 gives 0.25 and thus 16 x 8. The lower bound of 1 below keeps a very thin
    // image from rounding to a side of 0.
    const double fit = std::min(1.0, static_cast<double>(size) / std::max(image.width, image.height));
    const int width = std::max(1, static_cast<int>(std::lround(image.width * fit)));
    const int height = std::max(1, static_cast<int>(std::lround(image.height * fit)));
    return dibSection(resamplePremultiplied(image, width, height), width, height);
}

}  // namespace pelo::host::win32
