#include "host/win32/win32_webview_runtime.hpp"

#include "host/win32/win32_api.hpp"
#include "host/win32/webview2_loader.hpp"

#include <commctrl.h>
#include <shellapi.h>

#include "host/webview2/runtime_detection.hpp"

namespace pelo::host::win32 {

namespace {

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

bool webRuntimeInstalled() { return availableWebView2Version().has_value(); }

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
