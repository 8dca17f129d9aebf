#pragma once
// What the WebView2 host does when the runtime reports that one of a web
// view's processes failed (ProcessFailed), and the text the window shows when
// its page cannot be shown again.
//
// Only the browser process's exit is ours to mend: the runtime then closes the
// web view for good, and the host makes a new one in the same window. A render
// process that exited gets the runtime's own error page (a reload mends it), an
// unresponsive one is the runtime's to watch, and every other process (GPU,
// utility, plugins, the sandbox helper) the runtime starts again by itself.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelo::host::webview2 {

// COREWEBVIEW2_PROCESS_FAILED_KIND: the values the host tells apart. The
// runtime may send values newer than these; they count as "any other".
inline constexpr int kBrowserProcessExited = 0;
inline constexpr int kRenderProcessExited = 1;
inline constexpr int kRenderProcessUnresponsive = 2;

enum class ProcessFailureStep {
    Nothing,   // the runtime's own handling stands (or there is nothing to do)
    Recreate,  // make the web view again in the same window
    GiveUp,    // the browser process keeps ending: show the message instead
};

// The browser-process exits of one web view, across the web views made for
// it. More than kRecreationLimit exits within kRecreationWindow give up: a
// runtime that cannot keep a browser process alive would otherwise have the
// window start one after the other for as long as it is open. Three tries a
// minute mend a crash that was a one-off, or one that a freshly started
// process gets past, and cost little when they fail.
class ProcessFailures {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kRecreationLimit = 3;
    static constexpr std::chrono::seconds kRecreationWindow{60};

    // The step for a failure of `kind` reported at `now`. Each browser exit
    // counts, whether it is mended or not.
    ProcessFailureStep onFailure(int kind, Clock::time_point now);

    // The browser exits within the window, the last one included.
    std::size_t recentExits() const { return exits_.size(); }

private:
    std::vector<Clock::time_point> exits_;
};

// The address the new web view loads: the address of the last document the
// old one committed, or the first address when it committed none.
std::string recoveryAddress(std::string_view lastCommitted, std::string_view first);

// What the window shows in place of its page when the page cannot be shown
// again: "The page could not be shown again: <reason>".
std::string notShownAgainText(std::string_view reason);
// The reason when the browser process keeps ending: "the browser process
// ended <n> times within 60 seconds".
std::string tooManyExitsReason(std::size_t exits);

}  // namespace pelo::host::webview2
