#pragma once
// The web view of a Win32 window (UI thread only).
#include <memory>
#include <string>

#include "base/error.hpp"
#include "host/seam/host.hpp"
#include "host/win32/win32_window.hpp"

namespace pelo::context {
struct WindowSettings;
}

namespace pelo::host::win32 {

// Builds the web view of `window` from its settings. Without the web
// engine's runtime it shows the runtime-missing dialog, waits until the user
// has closed it and fails with "Could not find the webview runtime, make
// sure it is installed"; nothing is created then. The profile folder is
// `identifier` in the user's local application data unless the settings
// name one.
Result<std::unique_ptr<WebView>> createWebView(WindowTable& table, Win32WindowImpl& window,
                                               const context::WindowSettings& settings, WebViewSetup setup,
                                               const std::string& identifier);

}  // namespace pelo::host::win32
