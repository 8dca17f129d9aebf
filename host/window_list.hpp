#pragma once
// The open windows of a host runtime, in the order they were created, each
// under its label (unique among open windows). Owned by the UI thread.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "host/host.hpp"

namespace pelo::host {

template <typename Impl>
class WindowList {
public:
    // Fails when an open window already has the label.
    Result<void> checkLabelFree(const std::string& label) const {
        if (find(label)) return fail("a window with label `" + label + "` already exists");
        return {};
    }

    Impl* add(std::shared_ptr<Impl> window) {
        windows_.push_back(std::move(window));
        return windows_.back().get();
    }

    Impl* find(const std::string& label) const {
        for (const auto& w : windows_)
            if (w->label() == label) return w.get();
        return nullptr;
    }

    std::vector<Window*> all() const {
        std::vector<Window*> out;
        out.reserve(windows_.size());
        for (const auto& w : windows_) out.push_back(w.get());
        return out;
    }

    // Removes a window and hands back its record (null when it was not in
    // the list: a window whose creation failed).
    std::shared_ptr<Impl> take(const Impl* window) {
        auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == window; });
        if (it == windows_.end()) return nullptr;
        std::shared_ptr<Impl> record = std::move(*it);
        windows_.erase(it);
        return record;
    }

    // Empties the list first, so that nothing met while the windows go
    // finds them, and hands them back.
    std::vector<std::shared_ptr<Impl>> takeAll() { return std::exchange(windows_, {}); }

    bool empty() const { return windows_.empty(); }
    void clear() { windows_.clear(); }

private:
    std::vector<std::shared_ptr<Impl>> windows_;
};

}  // namespace pelo::host
