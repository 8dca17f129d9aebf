#pragma once
// Menus that pages build: menus, submenus and the item kinds, kept as
// resources, mirrored by the host's MenuHost and activated by the user.
//
// Threads: a MenuNode's kind, menu id and node number never change and may be
// read anywhere; its state and children, and everything MenuSystem does, are
// UI-thread only. Command handlers prepare a MenuPlan on a worker and hand it
// to the UI thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "bridge/channels.hpp"
#include "commands/resource_table.hpp"
#include "host/seam/host.hpp"
#include "host/seam/menu.hpp"

namespace pelo::commands {

// The "kind" argument and the third element of item descriptions.
enum class MenuItemKind { Menu, MenuItem, Predefined, Submenu, Check, Icon };

std::string_view menuItemKindName(MenuItemKind kind);
Result<MenuItemKind> decodeMenuItemKind(const Json& value);
host::MenuNodeKind hostKind(MenuItemKind kind);

// "menu error: {}"
Error menuError(std::string_view message);
// "unexpected menu item kind"
Error unexpectedMenuItemKind();

class MenuSystem;

class MenuNode final : public Resource {
public:
    ~MenuNode() override;

    MenuItemKind kind() const { return kind_; }
    const std::string& id() const { return id_; }
    host::MenuNodeId node() const { return node_; }
    bool isContainer() const { return kind_ == MenuItemKind::Menu || kind_ == MenuItemKind::Submenu; }

    // UI thread.
    const host::MenuNodeState& state() const { return state_; }
    const std::vector<std::shared_ptr<MenuNode>>& children() const { return children_; }

private:
    friend class MenuSystem;
    MenuNode(MenuItemKind kind, std::string id, host::MenuNodeId node, host::Runtime* runtime,
             std::weak_ptr<MenuSystem> system)
        : kind_(kind), id_(std::move(id)), node_(node), runtime_(runtime), system_(std::move(system)) {}

    const MenuItemKind kind_;
    const std::string id_;
    const host::MenuNodeId node_;
    host::Runtime* runtime_;
    std::weak_ptr<MenuSystem> system_;
    host::MenuNodeState state_;
    std::vector<std::shared_ptr<MenuNode>> children_;
    std::optional<bridge::Channel> handler_;
};

// A menu or item to create, or an existing one to place: what a command
// decoded from its arguments, ready for the UI thread.
struct MenuPlan {
    struct Entry;
    MenuItemKind kind = MenuItemKind::MenuItem;
    std::optional<std::string> id;  // made up when absent
    host::MenuNodeState state;      // kind and id are filled in by MenuSystem
    std::optional<bridge::Channel> handler;
    std::vector<Entry> items;       // menus and submenus
};

struct MenuPlan::Entry {
    std::shared_ptr<MenuNode> existing;  // or
    std::shared_ptr<MenuPlan> fresh;
};

class MenuSystem : public std::enable_shared_from_this<MenuSystem> {
public:
    // `host` may be null: menus are then kept without a native side, and
    // popup and the menu bars fail.
    static std::shared_ptr<MenuSystem> create(host::Runtime* runtime, host::MenuHost* host);

    host::MenuHost* host() const { return host_; }

    // ---- UI thread ---------------------------------------------------------
    // Makes the node of a plan, with its items.
    Result<std::shared_ptr<MenuNode>> make(const MenuPlan& plan);
    // Puts entries into a menu at `position` (at most its item count);
    // nothing changes when one of them cannot go in.
    Result<void> insert(MenuNode& menu, std::size_t position, std::span<const MenuPlan::Entry> entries);
    Result<void> remove(MenuNode& menu, const MenuNode& item);
    // The removed item, or nullptr when `position` is past the end.
    Result<std::shared_ptr<MenuNode>> removeAt(MenuNode& menu, std::size_t position);
    // Changes an item's state and mirrors it.
    template <class F>
    Result<void> update(MenuNode& item, F change) {
        host::MenuNodeState next = item.state_;
        change(next);
        return commit(item, std::move(next));
    }
    Result<void> popup(const MenuNode& menu, host::Window& window, std::optional<host::PhysicalPosition> at);
    // Each answers the menu it replaced (or nullptr).
    Result<std::shared_ptr<MenuNode>> setAppMenu(std::shared_ptr<MenuNode> menu);
    Result<std::shared_ptr<MenuNode>> setWindowMenu(host::Window& window, std::shared_ptr<MenuNode> menu);

    // An item was activated: a check item flips its mark, and an item with
    // a handler sends its menu id on the handler's channel.
    void activate(host::MenuNodeId node);

private:
    MenuSystem(host::Runtime* runtime, host::MenuHost* host) : runtime_(runtime), host_(host) {}
    friend class MenuNode;

    Result<void> commit(MenuNode& item, host::MenuNodeState next);
    Result<std::shared_ptr<MenuNode>> resolve(const MenuPlan::Entry& entry);
    void forget(host::MenuNodeId node);

    host::Runtime* runtime_;
    host::MenuHost* host_;
    host::MenuNodeId nextNode_ = 1;
    std::uint64_t nextId_ = 1;
    std::map<host::MenuNodeId, std::weak_ptr<MenuNode>> nodes_;
    std::shared_ptr<MenuNode> appMenu_;
    std::map<std::string, std::shared_ptr<MenuNode>> windowMenus_;
};

// The platform's default application menu: File, Edit, View, Window, Help.
MenuPlan defaultMenuPlan(std::string_view productName, std::string_view version);

// The label of a predefined item when the page gives none.
std::string predefinedText(host::PredefinedMenuItem item, const std::optional<host::AboutMetadata>& about);

}  // namespace pelo::commands
