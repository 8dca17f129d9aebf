#pragma once
// The Windows host: Win32 windows; web views come from the WebView2 runtime.
#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "host/seam/host.hpp"

namespace pelo::context {
struct WindowSettings;
}

namespace pelo::host::win32 {

// The page-visible forms of this platform.
PlatformForms platformForms();

// Makes the content web view of a new window (UI thread); an error fails
// the window's creation.
using WebViewFactory =
    std::function<Result<std::unique_ptr<WebView>>(Window& window, const context::WindowSettings&, WebViewSetup)>;

struct Win32Options {
    std::string identifier;  // names the profile folder
    // Default: the WebView2 web view, after the runtime check (the task
    // dialog and "Could not find the webview runtime, ..." without it).
    WebViewFactory webviews;
};

// Sets the process up for windows (DPI awareness, dark mode, COM on the
// calling thread, which becomes the UI thread), looks for the web engine's
// runtime and makes the event loop's hidden window.
Result<std::unique_ptr<Runtime>> createRuntime(Win32Options options);

}  // namespace pelo::host::win32
