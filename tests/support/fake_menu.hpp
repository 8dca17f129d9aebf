#pragma once
// A MenuHost without a display: keeps each node's state and children as the
// core mirrored them, records popups and menu bars, and lets a test activate
// an item as a user would.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/seam/menu.hpp"

namespace pelo::testing {

class FakeMenuHost final : public host::MenuHost {
public:
    void setActivationHandler(ActivationHandler handler) override;
    Result<void> create(host::MenuNodeId node, const host::MenuNodeState& state) override;
    Result<void> update(host::MenuNodeId node, const host::MenuNodeState& state) override;
    Result<void> insert(host::MenuNodeId parent, std::size_t position, host::MenuNodeId child) override;
    Result<void> remove(host::MenuNodeId parent, std::size_t position) override;
    void destroy(host::MenuNodeId node) override;
    Result<void> popup(host::MenuNodeId menu, host::Window& window, std::optional<host::PhysicalPosition> at) override;
    Result<void> setAppMenu(std::optional<host::MenuNodeId> menu) override;
    Result<void> setWindowMenu(host::Window& window, std::optional<host::MenuNodeId> menu) override;

    // ---- test controls (any thread) -------------------------------------------
    struct Node {
        host::MenuNodeState state;
        std::vector<host::MenuNodeId> children;
    };
    struct Popup {
        host::MenuNodeId menu;
        std::string window;
        std::optional<host::PhysicalPosition> at;
    };
    // The live node whose menu id is `id`.
    std::optional<host::MenuNodeId> findById(const std::string& id) const;
    std::optional<Node> node(host::MenuNodeId node) const;
    std::size_t liveNodes() const;
    std::vector<Popup> popups() const;
    std::optional<host::MenuNodeId> appMenu() const;
    std::optional<host::MenuNodeId> windowMenu(const std::string& label) const;
    // Like a click on the item (call it on the UI thread).
    void activate(host::MenuNodeId node);

    // The next create() or update() fails with this text.
    std::optional<std::string> failNext;

private:
    mutable std::mutex mutex_;
    ActivationHandler handler_;
    std::map<host::MenuNodeId, Node> nodes_;
    std::vector<Popup> popups_;
    std::optional<host::MenuNodeId> appMenu_;
    std::map<std::string, host::MenuNodeId> windowMenus_;
};

}  // namespace pelo::testing
