#pragma once
// The Windows host: Win32 windows; web views come from the WebView2 runtime.
#include <memory>
#include <string>

#include "base/error.hpp"
#include "host/host.hpp"

namespace pelo::host::win32 {

// The page-visible forms of this platform.
PlatformForms platformForms();

struct Win32Options {
    std::string identifier;  // names the profile folder
};

// Sets the process up for windows (DPI awareness, dark mode, COM on the
// calling thread, which becomes the UI thread), looks for the web engine's
// runtime and makes the event loop's hidden window.
Result<std::unique_ptr<Runtime>> createRuntime(Win32Options options);

}  // namespace pelo::host::win32
