// Reads, from inside Windows (or Wine), what the smoke test needs to know of
// the shell's windows: the placement of a top-level window and the texts of
// a dialog. It waits for the window to appear (up to a limit, so that a test
// never hangs on it) and prints key=value lines.
//
//   window_probe window <title>   client/frame rectangles, work area, DPI
//   window_probe dialog <title>   the texts of the dialog's controls
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring wide(const char* text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    return out;
}

struct Search {
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK matchTitle(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    if (!IsWindowVisible(hwnd)) return TRUE;
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    if (search->title == text) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window with exactly this title, waited for up to a
// minute.
HWND waitForWindow(const std::wstring& title) {
    for (int i = 0; i < 600; ++i) {
        Search search{title};
        EnumWindows(matchTitle, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(100);
    }
    return nullptr;
}

std::wstring textOf(HWND hwnd) {
    wchar_t buffer[4096] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &copied))
        return {};
    return std::wstring(buffer, static_cast<std::size_t>(copied));
}

BOOL CALLBACK printChild(HWND hwnd, LPARAM) {
    wchar_t className[128] = {};
    GetClassNameW(hwnd, className, 128);
    std::string text = utf8(textOf(hwnd));
    // One line per control: newlines in its text are written as \n.
    std::string escaped;
    for (char c : text) {
        if (c == '\n') escaped += "\\n";
        else if (c != '\r') escaped += c;
    }
    std::printf("control=%s|%s\n", utf8(className).c_str(), escaped.c_str());
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    // Physical pixels, as the shell sees them.
    using SetContext = BOOL(WINAPI*)(HANDLE);
    auto setContext = reinterpret_cast<SetContext>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (!(setContext && setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))))) SetProcessDPIAware();

    if (argc != 3) {
        std::fprintf(stderr, "usage: window_probe window|dialog <title>\n");
        return 2;
    }
    const std::string mode = argv[1];
    HWND hwnd = waitForWindow(wide(argv[2]));
    if (!hwnd) {
        std::printf("found=0\n");
        return 1;
    }
    std::printf("found=1\n");
    if (mode == "dialog") {
        EnumChildWindows(hwnd, printChild, 0);
        return 0;
    }
    RECT client{}, frame{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    GetWindowRect(hwnd, &frame);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info);
    using GetDpi = UINT(WINAPI*)(HWND);
    auto getDpi = reinterpret_cast<GetDpi>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    std::printf("client_w=%ld\nclient_h=%ld\nclient_x=%ld\nclient_y=%ld\n", client.right, client.bottom, origin.x,
                origin.y);
    std::printf("frame_x=%ld\nframe_y=%ld\nframe_w=%ld\nframe_h=%ld\n", frame.left, frame.top, frame.right - frame.left,
                frame.bottom - frame.top);
    std::printf("work_x=%ld\nwork_y=%ld\nwork_w=%ld\nwork_h=%ld\n", info.rcWork.left, info.rcWork.top,
                info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top);
    std::printf("dpi=%u\n", getDpi ? getDpi(hwnd) : 0u);
    return 0;
}
