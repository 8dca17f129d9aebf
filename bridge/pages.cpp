/*
 * Queues scripts to the UI thread and runs one only while its web view still shows the document it
 * was written for. Both evaluate calls end in post, whose queued work compares the number it
 * carries with the current one before it looks for the web view. endDocument changes that number
 * under the same mutex, which turns away scripts still waiting.
 */
#include "bridge/pages.hpp"

namespace pelo::bridge {

host::WebView* findWebview(host::Runtime& runtime, const std::string& label) {
    for (host::Window* window : runtime.windows())
        if (host::WebView* webview = window->webview(); webview && webview->label() == label) return webview;
    return nullptr;
}

Result<void> Pages::evaluate(const PageDocument& document, std::string script, std::function<void()> dropped) {
    // The guard goes in front here, once, for every script a page gets.
    script.insert(0, documentGuard(document.id));
    return post(document.webviewLabel, document.number, std::move(script), std::move(dropped));
}

Result<void> Pages::evaluateUnguarded(const std::string& webviewLabel, std::uint64_t number, std::string script) {
    return post(webviewLabel, number, std::move(script), {});
}

Result<void> Pages::post(const std::string& webviewLabel, std::uint64_t number, std::string script,
                         std::function<void()> dropped) {
    // Shared with the queued work: whoever does not run the script releases
    // what was kept for it, once.
    auto done = std::make_shared<std::function<void()>>(std::move(dropped));
    // Captures the shared number table instead of `this`; the runtime is held by reference, so it
    // must outlive the queued work.
    auto posted = runtime_.post([&runtime = runtime_, documents = documents_, webviewLabel, number,
                                 script = std::move(script), done]() mutable {
        const bool current = documents->of(webviewLabel) == number;
        host::WebView* webview = current ? findWebview(runtime, webviewLabel) : nullptr;
        if (webview) {
            webview->evaluateScript(std::move(script));
        } else if (*done) {
            (*done)();
        }
        *done = nullptr;
    });
    if (!posted && *done) {
        (*done)();
        *done = nullptr;
    }
    return posted;
}

std::uint64_t Pages::Documents::of(std::string_view webviewLabel) const {
    std::lock_guard lock(mutex);
    auto it = numbers.find(webviewLabel);
    return it == numbers.end() ? 0 : it->second;
}

std::uint64_t Pages::documentOf(std::string_view webviewLabel) const { return documents_->of(webviewLabel); }

void Pages::endDocument(std::string_view webviewLabel) {
    std::lock_guard lock(documents_->mutex);
    // The counter serves all labels. If "a" ends, then "b", then "a" again, they get 1, 2 and 3: a
    // script queued for "a" under 1 now finds 3, so its `dropped` runs instead.
    const std::uint64_t next = ++documents_->last;
    if (auto it = documents_->numbers.find(webviewLabel); it != documents_->numbers.end())
        it->second = next;
    else
        documents_->numbers.emplace(std::string(webviewLabel), next);
}

}  // namespace pelo::bridge
