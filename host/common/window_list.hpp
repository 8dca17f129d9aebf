#pragma once
// The open windows of a host runtime, in the order they were created, each
// under its label (unique among open windows). Owned by the UI thread.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "host/seam/host.hpp"

namespace pelo::host {

template <typename Impl>
class WindowList {
public:
    // Fails when an open window already has the label, or one is being
    // made under it.
    Result<void> checkLabelFree(const std::string& label) const {
        if (find(label) || std::find(making_.begin(), making_.end(), label) != making_.end())
            return fail("a window with label `" + label + "` already exists");
        return {};
    }

    // Makes a window under a label no open window has and puts it in the
    // list. `make` (returning a Result<std::shared_ptr<Impl>>) runs only once
    // the label is known to be free; a refused or failed window leaves the
    // list as it was. The label stays taken while `make` runs: a host that
    // serves its messages meanwhile (the web view's start) may meet another
    // request for it.
    template <typename Make>
    Result<Impl*> create(const std::string& label, Make&& make) {
        if (auto labelFree = checkLabelFree(label); !labelFree) return std::unexpected(labelFree.error());
        making_.push_back(label);
        auto window = std::forward<Make>(make)();
        making_.erase(std::find(making_.begin(), making_.end(), label));
        if (!window) return std::unexpected(window.error());
        return add(std::move(*window));
    }

    // The same, and then the runtime's menu host (none when null) gets the
    // new window through its windowCreated hook: the application menu.
    template <typename Make, typename Menus>
    Result<Impl*> create(const std::string& label, Make&& make, Menus* menus) {
        auto created = create(label, std::forward<Make>(make));
        if (created && menus) menus->windowCreated(**created);
        return created;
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
    std::vector<std::string> making_;  // labels of windows being made
};

}  // namespace pelo::host
