/*
 * Holds the steps that window and web-view commands share: choosing a target label, finding its
 * web view, and turning results into answers or errors.
 */
#include "commands/targets.hpp"

namespace pelo::commands {

Error runtimeError(const Error& error) { return Error("runtime error: " + error.message); }

Result<Json> nullAnswer(Result<void> done) {
    if (!done) return std::unexpected(done.error());
    return Json(nullptr);
}

Result<std::string> targetLabel(const bridge::Args& args, const std::string& caller) {
    auto label = args.optString("label");
    if (!label) return std::unexpected(label.error());
    // The outer result carries a decoding error, the inner optional tells whether a label was
    // given.
    if (!*label || (*label)->empty()) return caller;
    return std::move(**label);
}

CommandHandler argsCommand(ArgsHandler handler) {
    return [handler = std::move(handler)](const bridge::Invocation& call) -> CommandResult {
        const bridge::Args args(call);
        auto answer = handler(call, args);
        if (!answer) return std::unexpected(answer.error());
        return ok(*answer);
    };
}

FoundWebview findWebview(host::Runtime& runtime, const std::string& label) {
    // Windows without a web view are skipped; when none matches, both pointers of the result are
    // null.
    for (host::Window* w : runtime.windows())
        if (host::WebView* view = w->webview(); view && view->label() == label) return {w, view};
    return {};
}

}  // namespace pelo::commands
