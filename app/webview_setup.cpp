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
    // The engine that reaches the app origin over http serves it over https
    // when the web view asks for that: the page goes where its filter is.
    std::string base = forms.appOriginBase;
    if (settings.useHttpsScheme && base.starts_with("http://")) base.insert(4, "s");
    return base + (path.starts_with("/") ? "" : "/") + path;
}

WebviewParts webviewParts(const Application& app) {
    return WebviewParts{app.runtime->platform(), app.callScript, app.context,      app.groups,
                        app.protocol,              app.events,     app.channelQueue, app.resources};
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
        bridge::startOrigin(setup.url, settings.useHttpsScheme, parts.forms), parts.context);
    if (auto protocol = parts.protocol.lock()) {
        setup.schemes.emplace_back(std::string(bridge::kIpcScheme), protocol->schemeHandler());
        setup.onMessage = protocol->messageHandler();
    }
    setup.schemes.emplace_back(std::string(bridge::kAppScheme), origin->schemeHandler());

    // What a page leaves in the shell goes with it: its listeners (and their
    // hold on the close request) and its parked channel data when the web
    // view commits the next document; those and its resource table when the
    // web view closes. Held weakly, like the protocol: a web view that
    // outlives the application's bridge finds nothing left to drop.
    setup.onDocumentCommitted = [events = parts.events, queue = parts.channelQueue, resources = parts.resources](
                                    const std::string& label, const std::string&) {
        if (auto bus = events.lock()) bus->forgetWebview(label);
        if (auto q = queue.lock()) q->dropWebview(label);
        if (auto tables = resources.lock()) tables->openWebview(label);
    };
    setup.onClosed = [events = parts.events, queue = parts.channelQueue,
                      resources = parts.resources](const std::string& label) {
        if (auto bus = events.lock()) bus->forgetWebview(label);
        if (auto q = queue.lock()) q->dropWebview(label);
        if (auto tables = resources.lock()) tables->dropWebview(label);
    };
    return setup;
}

}  // namespace pelo::app
