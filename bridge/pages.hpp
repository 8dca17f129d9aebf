#pragma once
// Reaches the pages of web views by label, from any thread: the work is
// queued to the UI thread and finds the web view there, so a web view that
// went away in the meantime is simply skipped.
#include <functional>
#include <string>

#include "base/error.hpp"
#include "host/host.hpp"

namespace pelo::bridge {

class Pages {
public:
    explicit Pages(host::Runtime& runtime) : runtime_(runtime) {}
    virtual ~Pages() = default;

    // Runs a script in the page of the web view `label`. Fails only when the
    // event loop has ended; a missing web view is not an error.
    virtual Result<void> evaluate(const std::string& label, std::string script);

    host::Runtime& runtime() const { return runtime_; }

private:
    host::Runtime& runtime_;
};

// The web view with this label, on the UI thread: a window's content web view
// has the window's label.
host::WebView* findWebview(host::Runtime& runtime, const std::string& label);

}  // namespace pelo::bridge
