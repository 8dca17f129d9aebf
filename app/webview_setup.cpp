#include "app/webview_setup.hpp"

#include "app/startup.hpp"

namespace pelo::app {

std::string renderCallScriptFor(const std::string& /*invokeKey*/, const host::PlatformForms& /*forms*/) {
    return "/* call script */";
}

host::WebViewSetup webviewSetupFor(Application& app, const context::WindowSettings& /*settings*/) {
    host::WebViewSetup setup;
    setup.scripts.push_back({app.callScript, true});
    for (auto& script : app.groups->pageScripts()) setup.scripts.push_back(std::move(script));
    return setup;
}

}  // namespace pelo::app
