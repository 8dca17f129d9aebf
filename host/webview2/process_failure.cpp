/*
 * Keeps a sliding record of browser-process exits to choose between a new web view and giving up,
 * and builds the address and texts that go with either outcome.
 */
#include "host/webview2/process_failure.hpp"

#include <algorithm>

namespace pelo::host::webview2 {

ProcessFailureStep ProcessFailures::onFailure(int kind, Clock::time_point now) {
    if (kind != kBrowserProcessExited) return ProcessFailureStep::Nothing;
    // Expired exits go first, so the fourth exit inside the window gives up, while one exactly 60
    // seconds old no longer counts.
    std::erase_if(exits_, [now](Clock::time_point at) { return now - at >= kRecreationWindow; });
    exits_.push_back(now);
    return exits_.size() > kRecreationLimit ? ProcessFailureStep::GiveUp : ProcessFailureStep::Recreate;
}

std::string recoveryAddress(std::string_view lastCommitted, std::string_view first) {
    return std::string(lastCommitted.empty() ? first : lastCommitted);
}

std::string notShownAgainText(std::string_view reason) {
    return "The page could not be shown again: " + std::string(reason);
}

std::string tooManyExitsReason(std::size_t exits) {
    return "the browser process ended " + std::to_string(exits) + " times within " +
           std::to_string(ProcessFailures::kRecreationWindow.count()) + " seconds";
}

}  // namespace pelo::host::webview2
