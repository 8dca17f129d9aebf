#include "host/win32/win32_webview.hpp"

#include "context/window_settings.hpp"
#include "host/runtime_detection.hpp"
#include "host/win32/webview2_abi.hpp"
#include "host/win32/win32_webview_runtime.hpp"

namespace pelo::host::win32 {

Result<std::unique_ptr<WebView>> createWebView(WindowTable& table, Win32WindowImpl&, const context::WindowSettings&,
                                               WebViewSetup) {
    if (!table.webRuntimeInstalled()) {
        showRuntimeMissingDialog();
        return fail(std::string(kRuntimeMissingError));
    }
    // Hosting the runtime's web views comes with the WebView2 host.
    return fail("failed to create webview: hosting WebView2 web views is not implemented yet");
}

}  // namespace pelo::host::win32
