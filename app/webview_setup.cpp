#include "app/webview_setup.hpp"

#include "app/startup.hpp"
#include "bridge/app_origin.hpp"
#include "bridge/page_scripts.hpp"

namespace pelo::app {

std::string renderCallScriptFor(const std::string& invokeKey, const host::PlatformForms& forms) {
    return bridge::renderCallScript(invokeKey, forms);
}

std::string startAddress(const context::WindowSettings& settings, const host::PlatformForms& forms) {
    if (settings.url.kind != context::WebviewUrl::Kind::App) return settings.url.text;
    const std::string& path = settings.url.text;
    return forms.appOriginBase + (path.starts_with("/") ? "" : "/") + path;
}

WebviewParts webviewParts(const Application& app) {
    return WebviewParts{app.runtime->platform(), app.callScript, app.context, app.groups, app.protocol};
}

host::WebViewSetup webviewSetupFor(const WebviewParts& parts, const context::WindowSettings& settings) {
    host::WebViewSetup setup;
    setup.url = startAddress(settings, parts.forms);

    bridge::ScriptListParams params;
    params.windowLabel = settings.label;
    params.webviewLabel = settings.label;
    params.useHttpsScheme = settings.useHttpsScheme;
    params.callScript = parts.callScript;
    params.forms = parts.forms;
    if (auto groups = parts.groups.lock()) params.groupScripts = groups->pageScripts();
    params.freezePrototype = parts.context->settings.freezePrototype;
    setup.scripts = bridge::buildScriptList(params);

    auto origin = std::make_shared<bridge::AppOriginHandler>(
        bridge::startOrigin(setup.url, settings.useHttpsScheme), parts.context);
    if (auto protocol = parts.protocol.lock()) {
        setup.schemes.emplace_back(std::string(bridge::kIpcScheme), protocol->schemeHandler());
        setup.onMessage = protocol->messageHandler();
    }
    setup.schemes.emplace_back(std::string(bridge::kAppScheme), origin->schemeHandler());
    return setup;
}

}  // namespace pelo::app
