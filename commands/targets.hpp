#pragma once
// What the window and web-view commands share: finding the target window or
// web view by label, running an operation on it on the UI thread, and the
// forms their answers and errors take.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"
#include "base/json.hpp"
#include "bridge/args.hpp"
#include "bridge/call.hpp"
#include "commands/services.hpp"
#include "context/window_settings.hpp"
#include "host/seam/host.hpp"

namespace pelo::commands {

// "runtime error: {}" around a platform's message.
Error runtimeError(const Error& error);

// A platform result, its error as "runtime error: {}".
template <class T>
Result<T> platform(Result<T> result) {
    if (!result) return std::unexpected(runtimeError(result.error()));
    return result;
}

// A finished operation answers null.
Result<Json> nullAnswer(Result<void> done);

// The target named by the optional "label": the caller's own label when it is
// absent, null or empty.
Result<std::string> targetLabel(const bridge::Args& args, const std::string& caller);

// The web-view half of creating a window (page scripts, schemes, message
// handler) for a settings record; the application supplies it.
using WebviewSetupFactory = std::function<host::WebViewSetup(const context::WindowSettings&)>;

// What the handlers of the window and web-view groups share; they keep it
// alive while they run, even if the group itself goes away meanwhile.
struct TargetServices {
    ShellServices services;
    WebviewSetupFactory webviewSetup;

    host::Runtime& runtime() const { return *services.runtime; }
};

// A command handler that reads its arguments with bridge::Args.
using ArgsHandler = std::function<Result<Json>(const bridge::Invocation&, const bridge::Args&)>;

// The handler of a command whose value is the answer.
CommandHandler argsCommand(ArgsHandler handler);

// Runs `op` on the UI thread with the window `label`: "window not found" when
// no open window has it.
template <class Op>
Result<Json> onWindow(host::Runtime& runtime, const std::string& label, Op&& op) {
    auto result = runtime.call([&]() -> Result<Json> {
        host::Window* window = runtime.findWindow(label);
        if (!window) return fail("window not found");
        return op(*window);
    });
    if (!result) return std::unexpected(runtimeError(result.error()));
    return std::move(*result);
}

// A web view with the window that holds it.
struct FoundWebview {
    host::Window* window = nullptr;
    host::WebView* webview = nullptr;
};

// UI thread: the web view `label` among the content web views of the windows.
FoundWebview findWebview(host::Runtime& runtime, const std::string& label);

// Runs `op` on the UI thread with the web view `label`: "webview not found"
// when no open web view has it.
template <class Op>
Result<Json> onWebview(host::Runtime& runtime, const std::string& label, Op&& op) {
    auto result = runtime.call([&]() -> Result<Json> {
        FoundWebview found = findWebview(runtime, label);
        if (!found.webview) return fail("webview not found");
        return op(found);
    });
    if (!result) return std::unexpected(runtimeError(result.error()));
    return std::move(*result);
}

}  // namespace pelo::commands
