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

host::WebViewSetup webviewSetupFor(Application& app, const context::WindowSettings& settings) {
    const host::PlatformForms& forms = app.runtime->platform();
    host::WebViewSetup setup;
    setup.url = startAddress(settings, forms);

    bridge::ScriptListParams params;
    params.windowLabel = settings.label;
    params.webviewLabel = settings.label;
    params.useHttpsScheme = settings.useHttpsScheme;
    params.callScript = app.callScript;
    params.forms = forms;
    params.groupScripts = app.groups->pageScripts();
    params.freezePrototype = app.context->settings.freezePrototype;
    setup.scripts = bridge::buildScriptList(params);

    auto origin = std::make_shared<bridge::AppOriginHandler>(
        bridge::startOrigin(setup.url, settings.useHttpsScheme, forms), app.context);
    setup.schemes.emplace_back(std::string(bridge::kIpcScheme), app.protocol->schemeHandler());
    setup.schemes.emplace_back(std::string(bridge::kAppScheme), origin->schemeHandler());
    setup.onMessage = app.protocol->messageHandler();

    // What a page leaves in the shell goes with it: its listeners (and their
    // hold on the close request) and its parked channel data when the web
    // view commits the next document; those and its resource table when the
    // web view closes.
    setup.onDocumentCommitted = [events = app.events, queue = app.channelQueue, resources = app.resources](
                                    const std::string& label, const std::string&) {
        events->forgetWebview(label);
        queue->dropWebview(label);
        if (resources) resources->openWebview(label);
    };
    setup.onClosed = [events = app.events, queue = app.channelQueue, resources = app.resources](const std::string& label) {
        events->forgetWebview(label);
        queue->dropWebview(label);
        if (resources) resources->dropWebview(label);
    };
    return setup;
}

}  // namespace pelo::app
