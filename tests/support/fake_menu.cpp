/*
 * Records menus in memory as a flat table of numbered nodes, where each parent lists its children
 * by number, so a tree is built by creating nodes and then inserting them. Popups, the application
 * menu and each window's menu are kept beside it, and a test reads them back through the query
 * methods or plays a click with activate(). One mutex guards the table and these records, and
 * queries return copies.
 */
#include "support/fake_menu.hpp"

namespace pelo::testing {

void FakeMenuHost::setActivationHandler(ActivationHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

Result<void> FakeMenuHost::create(host::MenuNodeId node, const host::MenuNodeState& state) {
    std::lock_guard lock(mutex_);
    // The text is cleared as it is read, so one call fails. Only create() and update() look at it.
    if (failNext) return fail(*std::exchange(failNext, std::nullopt));
    // Creating a number that already exists replaces its state and empties its list of children.
    nodes_[node] = Node{state, {}};
    return {};
}

Result<void> FakeMenuHost::update(host::MenuNodeId node, const host::MenuNodeState& state) {
    std::lock_guard lock(mutex_);
    if (failNext) return fail(*std::exchange(failNext, std::nullopt));
    auto it = nodes_.find(node);
    if (it == nodes_.end()) return fail("no such node");
    // Only the state is replaced; the children stay attached.
    it->second.state = state;
    return {};
}

Result<void> FakeMenuHost::insert(host::MenuNodeId parent, std::size_t position, host::MenuNodeId child) {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(parent);
    if (it == nodes_.end() || !nodes_.contains(child)) return fail("no such node");
    auto& children = it->second.children;
    // A position equal to the size appends: with two children, 0 to 2 are accepted and 3 is
    // refused.
    if (position > children.size()) return fail("position past the end");
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(position), child);
    return {};
}

Result<void> FakeMenuHost::remove(host::MenuNodeId parent, std::size_t position) {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(parent);
    if (it == nodes_.end()) return fail("no such node");
    auto& children = it->second.children;
    // Stricter than insert(), as there must be an entry to take out: with two children, only 0 and
    // 1 are valid. The child's own node stays in the table until destroy().
    if (position >= children.size()) return fail("position past the end");
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(position));
    return {};
}

void FakeMenuHost::destroy(host::MenuNodeId node) {
    std::lock_guard lock(mutex_);
    // Lists that name this node keep its number until remove() takes it out. An unknown number is
    // ignored.
    nodes_.erase(node);
}

Result<void> FakeMenuHost::popup(host::MenuNodeId menu, host::Window& window,
                                 std::optional<host::PhysicalPosition> at) {
    std::lock_guard lock(mutex_);
    // Calls are kept in order and stored by window label. The menu number is not checked against
    // the table.
    popups_.push_back(Popup{menu, window.label(), at});
    return {};
}

Result<void> FakeMenuHost::setAppMenu(std::optional<host::MenuNodeId> menu) {
    std::lock_guard lock(mutex_);
    appMenu_ = menu;
    return {};
}

Result<void> FakeMenuHost::setWindowMenu(host::Window& window, std::optional<host::MenuNodeId> menu) {
    std::lock_guard lock(mutex_);
    // No menu erases the entry, so windowMenu() gives the same empty answer for a cleared window
    // as for one that never had a menu.
    if (menu)
        windowMenus_[window.label()] = *menu;
    else
        windowMenus_.erase(window.label());
    return {};
}

std::optional<host::MenuNodeId> FakeMenuHost::findById(const std::string& id) const {
    std::lock_guard lock(mutex_);
    // Searches every node, attached or not. If several share an id, the first one met is returned.
    for (const auto& [number, node] : nodes_)
        if (node.state.id == id) return number;
    return std::nullopt;
}

std::optional<FakeMenuHost::Node> FakeMenuHost::node(host::MenuNodeId node) const {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(node);
    if (it == nodes_.end()) return std::nullopt;
    // A snapshot: later updates do not show in it, and it stays valid after the node is destroyed.
    return it->second;
}

std::size_t FakeMenuHost::liveNodes() const {
    std::lock_guard lock(mutex_);
    // Counts nodes created and not yet destroyed, so a test can notice ones left over.
    return nodes_.size();
}

std::vector<FakeMenuHost::Popup> FakeMenuHost::popups() const {
    std::lock_guard lock(mutex_);
    return popups_;
}

std::optional<host::MenuNodeId> FakeMenuHost::appMenu() const {
    std::lock_guard lock(mutex_);
    return appMenu_;
}

std::optional<host::MenuNodeId> FakeMenuHost::windowMenu(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto it = windowMenus_.find(label);
    if (it == windowMenus_.end()) return std::nullopt;
    return it->second;
}

void FakeMenuHost::activate(host::MenuNodeId node) {
    ActivationHandler handler;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called after its release, so the handler may change menus or
        // replace itself without deadlock.
        handler = handler_;
    }
    if (handler) handler(node);
}

}  // namespace pelo::testing
