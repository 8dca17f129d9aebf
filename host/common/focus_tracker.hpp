#pragma once
// Which web view of a window holds the keyboard focus. The window counts as
// focused while one of its web views does; a move between two web views of
// the same window is no change of the window's focus.
#include <optional>
#include <string>

namespace pelo::host {

class FocusTracker {
public:
    // The web view `label` gained focus. True when the window became focused
    // (no web view of it held the focus before).
    bool gained(const std::string& label) {
        if (holder_) return false;
        holder_ = label;
        return true;
    }

    // The web view `label` lost focus. True when the window became unfocused
    // (it was the web view the tracker recorded).
    bool lost(const std::string& label) {
        if (holder_ != label) return false;
        holder_.reset();
        return true;
    }

    const std::optional<std::string>& holder() const { return holder_; }

private:
    std::optional<std::string> holder_;
};

}  // namespace pelo::host
