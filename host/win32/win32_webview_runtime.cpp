#include "host/win32/win32_webview_runtime.hpp"

#include "host/win32/win32_api.hpp"

#include <commctrl.h>
#include <shellapi.h>

#include "host/runtime_detection.hpp"

namespace pelo::host::win32 {

namespace {

// The client key of the stable runtime channel.
constexpr const wchar_t* kClientKey = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<std::string> readVersion(HKEY root, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kClientKey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return std::nullopt;
    std::optional<std::string> out;
    DWORD bytes = 0;
    if (RegGetValueW(key, nullptr, L"pv", RRF_RT_REG_SZ, nullptr, nullptr, &bytes) == ERROR_SUCCESS && bytes > 0 &&
        bytes < 4096) {
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegGetValueW(key, nullptr, L"pv", RRF_RT_REG_SZ, nullptr, value.data(), &size) == ERROR_SUCCESS) {
            value.resize(wcsnlen(value.c_str(), value.size()));
            out = narrow(value);
        }
    }
    RegCloseKey(key);
    return out;
}

HRESULT CALLBACK dialogEvent(HWND, UINT notification, WPARAM, LPARAM lParam, LONG_PTR) {
    if (notification == TDN_HYPERLINK_CLICKED && lParam) {
        // Only the download page is opened, whatever the link names.
        const std::wstring url = wide(kRuntimeDownloadUrl);
        if (url == reinterpret_cast<const wchar_t*>(lParam))
            ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    return S_OK;
}

}  // namespace

std::vector<std::optional<std::string>> webRuntimeVersions() {
    return {
        readVersion(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY),  // per machine, 64-bit Windows (WOW6432Node)
        readVersion(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY),  // per machine, the native view
        readVersion(HKEY_CURRENT_USER, 0),                 // per user
    };
}

bool webRuntimeInstalled() {
    const auto versions = webRuntimeVersions();
    return runtimeInstalled(versions);
}

void showRuntimeMissingDialog() {
    const std::wstring title = wide(kRuntimeMissingTitle);
    const std::wstring text = wide(runtimeMissingDialogText());
    // The task dialog is in version 6 of the common controls, which the
    // application manifest selects; looked up so that a system without it
    // still shows the message.
    using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    auto taskDialog = controls ? reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void (*)()>(
                                     GetProcAddress(controls, "TaskDialogIndirect")))
                               : nullptr;
    if (taskDialog) {
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof config;
        config.hwndParent = nullptr;
        config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
        config.dwCommonButtons = TDCBF_OK_BUTTON;
        config.pszWindowTitle = title.c_str();
        config.pszMainIcon = TD_ERROR_ICON;
        config.pszContent = text.c_str();
        config.pfCallback = dialogEvent;
        int button = 0;
        if (SUCCEEDED(taskDialog(&config, &button, nullptr, nullptr))) return;
    }
    // Without the task dialog: the same text, the link as plain text.
    std::string plain = runtimeMissingDialogText();
    const std::string url(kRuntimeDownloadUrl);
    const std::string anchor = "<a href=\"" + url + "\">" + url + "</a>";
    if (auto at = plain.find(anchor); at != std::string::npos) plain.replace(at, anchor.size(), url);
    MessageBoxW(nullptr, wide(plain).c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace pelo::host::win32
