#pragma once
// Reaches the pages of web views, from any thread: the work is queued to the
// UI thread and finds the web view there, so a web view that went away in
// the meantime is simply skipped. Pages also numbers each web view's
// documents (see page_document.hpp), and a script for one document runs in
// no other.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "bridge/page_document.hpp"
#include "host/seam/host.hpp"

namespace pelo::bridge {

class Pages {
public:
    explicit Pages(host::Runtime& runtime) : runtime_(runtime) {}
    virtual ~Pages() = default;

    // Runs a script in `document`: on the UI thread, when the web view still
    // shows that document, behind the document's guard. Otherwise the script
    // runs nowhere and `dropped` (when given) runs instead, on the UI thread,
    // or here when the event loop has ended. Fails only when the event loop
    // has ended; a missing web view or a gone document is not an error.
    virtual Result<void> evaluate(const PageDocument& document, std::string script,
                                  std::function<void()> dropped = {});
    // The same without the guard, for what the shell says about a text a
    // page posted that named no document (it cannot be read as a call): it
    // runs while the web view still shows the document numbered `number`.
    Result<void> evaluateUnguarded(const std::string& webviewLabel, std::uint64_t number, std::string script);

    // The number of the document a web view shows now. A web view the shell
    // has not seen yet shows document 0.
    std::uint64_t documentOf(std::string_view webviewLabel) const;
    // The document `number` of a web view, with its id: what a call that
    // arrives now is bound to.
    PageDocument document(const std::string& webviewLabel, std::string id) const {
        return PageDocument{webviewLabel, documentOf(webviewLabel), std::move(id)};
    }
    bool isCurrent(const PageDocument& document) const { return documentOf(document.webviewLabel) == document.number; }
    // The web view's document is gone (it committed the next one, or the web
    // view closed): it gets a new number, from one counter, so a label used
    // again never gets back a number it had before.
    void endDocument(std::string_view webviewLabel);

    host::Runtime& runtime() const { return runtime_; }

private:
    // Shared with the work queued to the UI thread, which may outlast Pages.
    struct Documents {
        mutable std::mutex mutex;
        std::map<std::string, std::uint64_t, std::less<>> numbers;  // by web-view label
        std::uint64_t last = 0;
        std::uint64_t of(std::string_view webviewLabel) const;
    };

    Result<void> post(const std::string& webviewLabel, std::uint64_t number, std::string script,
                      std::function<void()> dropped);

    host::Runtime& runtime_;
    std::shared_ptr<Documents> documents_ = std::make_shared<Documents>();
};

// The web view with this label, on the UI thread: a window's content web view
// has the window's label.
host::WebView* findWebview(host::Runtime& runtime, const std::string& label);

}  // namespace pelo::bridge
