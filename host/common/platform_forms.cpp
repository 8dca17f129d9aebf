#include "host/common/platform_forms.hpp"

#include "host/webview2/webview2_records.hpp"

namespace pelo::host {

PlatformForms linuxPlatformForms() {
    PlatformForms forms;
    forms.osName = "linux";
    forms.ipcBase = "ipc://localhost";
    forms.appOriginBase = "mirel://localhost";
    // The host channel's function is bound here, at document start: a page
    // that later replaces window.webkit or wraps the handler's postMessage
    // does not see what the bridge posts.
    forms.hostChannelBootstrap =
        "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: "
        "Function.prototype.call.bind(window.webkit.messageHandlers.ipc.postMessage, "
        "window.webkit.messageHandlers.ipc) }) });";
    forms.pathSeparator = '/';
    forms.pathDelimiter = ':';
    return forms;
}

PlatformForms windowsPlatformForms(bool useHttps) {
    const std::string scheme = useHttps ? "https" : "http";
    PlatformForms forms;
    forms.osName = "windows";
    forms.ipcBase = scheme + "://ipc.localhost";
    forms.appOriginBase = scheme + "://mirel.localhost";
    forms.hostChannelBootstrap = std::string(webview2::kHostChannelBootstrap);
    forms.pathSeparator = '\\';
    forms.pathDelimiter = ';';
    return forms;
}

}  // namespace pelo::host
