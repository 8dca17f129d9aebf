#pragma once
// What a new web view gets from the core: its page scripts, the custom
// schemes and the message handler.
#include <string>

#include "context/window_settings.hpp"
#include "host/host.hpp"

namespace pelo::app {

struct Application;

// The call script, rendered once per process with the invoke key.
std::string renderCallScriptFor(const std::string& invokeKey, const host::PlatformForms& forms);

// The address a window's web view starts on.
std::string startAddress(const context::WindowSettings& settings, const host::PlatformForms& forms);

// The web-view half of window creation for one settings record.
host::WebViewSetup webviewSetupFor(Application& app, const context::WindowSettings& settings);

}  // namespace pelo::app
