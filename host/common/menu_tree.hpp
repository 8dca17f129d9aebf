#pragma once
// The node table behind a host's native menus: what each node is, its
// shortcut in the platform's form, its children, and the places (items of a
// menu bar or a context menu) where it shows. The rules of the tree are the
// same on every platform; what a place is, and how it is drawn, is the
// host's. UI thread only, like the MenuHost that owns it.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "host/seam/menu.hpp"

namespace pelo::host {

inline bool isMenuContainer(MenuNodeKind kind) { return kind == MenuNodeKind::Menu || kind == MenuNodeKind::Submenu; }

template <class Shortcut, class Place>
class MenuTree {
public:
    struct Node {
        MenuNodeState state;
        std::optional<Shortcut> shortcut;
        std::vector<MenuNodeId> children;
        std::vector<Place*> placements;
    };
    // Reads an item's accelerator text ("CmdOrCtrl+S") in the platform's form.
    using ShortcutReader = std::function<Result<Shortcut>(const std::string& accelerator)>;

    explicit MenuTree(ShortcutReader read) : read_(std::move(read)) {}

    Node* find(MenuNodeId id) {
        auto it = nodes_.find(id);
        return it == nodes_.end() ? nullptr : &it->second;
    }

    Result<void> create(MenuNodeId id, const MenuNodeState& state) {
        if (nodes_.contains(id)) return fail("menu node " + std::to_string(id) + " exists already");
        if (state.kind == MenuNodeKind::Predefined && !state.predefined)
            return fail("a predefined item needs its kind");
        auto shortcut = shortcutOf(state);
        if (!shortcut) return std::unexpected(shortcut.error());
        Node& node = nodes_[id];
        node.state = state;
        node.shortcut = std::move(*shortcut);
        return {};
    }

    // Gives a node its new state (what a node is never changes) and returns
    // it; the host then shows the state in each of its places.
    Result<Node*> update(MenuNodeId id, const MenuNodeState& state) {
        Node* node = find(id);
        if (!node) return fail("no such menu node");
        MenuNodeState next = state;
        next.kind = node->state.kind;
        next.predefined = node->state.predefined;
        auto shortcut = shortcutOf(next);
        if (!shortcut) return std::unexpected(shortcut.error());
        node->state = std::move(next);
        node->shortcut = std::move(*shortcut);
        return node;
    }

    // Puts `childId` at `position` among the children of `parentId` and
    // returns the parent, whose places the host then fills.
    Result<Node*> insert(MenuNodeId parentId, std::size_t position, MenuNodeId childId) {
        Node* parent = find(parentId);
        Node* child = find(childId);
        if (!parent || !child) return fail("no such menu node");
        if (!isMenuContainer(parent->state.kind)) return fail("only menus and submenus hold items");
        if (child->state.kind == MenuNodeKind::Menu) return fail("a menu cannot be an item of another menu");
        if (position > parent->children.size()) return fail("position past the end of the menu");
        if (reaches(childId, parentId)) return fail("a menu cannot contain itself");
        parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(position), childId);
        return parent;
    }

    // Takes the child at `position` out of `parentId` and returns the
    // parent, whose places the host then empties at that position.
    Result<Node*> remove(MenuNodeId parentId, std::size_t position) {
        Node* parent = find(parentId);
        if (!parent) return fail("no such menu node");
        if (position >= parent->children.size()) return fail("position past the end of the menu");
        parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(position));
        return parent;
    }

    // Forgets a node; its places are the host's to mark first.
    void erase(MenuNodeId id) { nodes_.erase(id); }

private:
    bool reaches(MenuNodeId from, MenuNodeId target) const {
        if (from == target) return true;
        auto it = nodes_.find(from);
        if (it == nodes_.end()) return false;
        return std::any_of(it->second.children.begin(), it->second.children.end(),
                           [&](MenuNodeId child) { return reaches(child, target); });
    }

    // Items, check items and icon items take a shortcut; other nodes keep none.
    Result<std::optional<Shortcut>> shortcutOf(const MenuNodeState& state) const {
        const bool takesOne =
            state.kind == MenuNodeKind::Item || state.kind == MenuNodeKind::Check || state.kind == MenuNodeKind::Icon;
        if (!takesOne || !state.accelerator) return std::optional<Shortcut>();
        auto shortcut = read_(*state.accelerator);
        if (!shortcut) return std::unexpected(shortcut.error());
        return std::optional<Shortcut>(std::move(*shortcut));
    }

    ShortcutReader read_;
    std::map<MenuNodeId, Node> nodes_;
};

}  // namespace pelo::host
