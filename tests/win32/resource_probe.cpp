// A small Windows program linked with the executable's resources, so that
// their checks do not need the shell itself:
//   - scripts/ci/check-resources.py reads its resources back out of the file;
//   - run with no argument (under Wine), it loads the icon group 32512 at 32
//     pixels as Windows does for a window and compares the decoded pixels with
//     the context's default window icon; exit status 0 when they are equal.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "context/app_context.hpp"

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "resource probe: %s (error %lu)\n", what, GetLastError());
    return 1;
}

}  // namespace

int main() {
    auto ctx = pelo::context::createContext("https://erp.example.com/pelo");
    if (!ctx) return fail("the context did not build");
    const pelo::context::Icon& expected = ctx->defaultWindowIcon;

    HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
    if (icon == nullptr) return fail("icon group 32512 does not load at 32 pixels");
    ICONINFO info{};
    if (!GetIconInfo(icon, &info) || info.hbmColor == nullptr) return fail("the icon has no colour image");

    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = static_cast<LONG>(expected.width);
    bmi.bmiHeader.biHeight = -static_cast<LONG>(expected.height);  // rows top to bottom
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgra(static_cast<size_t>(expected.width) * expected.height * 4);
    HDC dc = GetDC(nullptr);
    const int rows = GetDIBits(dc, info.hbmColor, 0, expected.height, bgra.data(), &bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    if (bitmap.bmWidth != static_cast<LONG>(expected.width) || bitmap.bmHeight != static_cast<LONG>(expected.height)) {
        std::fprintf(stderr, "resource probe: the icon is %ldx%ld, the default window icon %ux%u\n", bitmap.bmWidth,
                     bitmap.bmHeight, expected.width, expected.height);
        return 1;
    }
    if (rows != static_cast<int>(expected.height)) return fail("the icon's pixels cannot be read");

    size_t differences = 0;
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        const bool same = bgra[i] == expected.rgba[i + 2] && bgra[i + 1] == expected.rgba[i + 1] &&
                          bgra[i + 2] == expected.rgba[i] && bgra[i + 3] == expected.rgba[i + 3];
        if (!same && differences++ < 5)
            std::fprintf(stderr, "pixel %zu: icon %u,%u,%u,%u, default window icon %u,%u,%u,%u\n", i / 4, bgra[i + 2],
                         bgra[i + 1], bgra[i], bgra[i + 3], expected.rgba[i], expected.rgba[i + 1],
                         expected.rgba[i + 2], expected.rgba[i + 3]);
    }
    if (differences != 0) {
        std::fprintf(stderr, "resource probe: %zu pixels of the 32-pixel icon differ from the default window icon\n",
                     differences);
        return 1;
    }
    std::printf("icon group 32512 at 32 pixels equals the default window icon (%ux%u)\n", expected.width,
                expected.height);
    return 0;
}
