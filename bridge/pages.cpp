#include "bridge/pages.hpp"

namespace pelo::bridge {

host::WebView* findWebview(host::Runtime& runtime, const std::string& label) {
    for (host::Window* window : runtime.windows())
        if (host::WebView* webview = window->webview(); webview && webview->label() == label) return webview;
    return nullptr;
}

Result<void> Pages::evaluate(const std::string& label, std::string script) {
    return runtime_.post([&runtime = runtime_, label, script = std::move(script)]() mutable {
        if (host::WebView* webview = findWebview(runtime, label)) webview->evaluateScript(std::move(script));
    });
}

}  // namespace pelo::bridge
