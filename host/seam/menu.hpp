#pragma once
// The native side of menus. The core keeps the menus pages build (their
// items, texts, states and order) and tells a MenuHost what to mirror: each
// menu or item is a node with a number chosen by the core; menus and
// submenus hold other nodes in order. A node may sit in several menus at
// once. All methods run on the UI thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "context/icon.hpp"
#include "host/seam/host.hpp"

namespace pelo::host {

using MenuNodeId = std::uint64_t;

enum class MenuNodeKind { Menu, Submenu, Item, Check, Icon, Predefined };

// The items whose action the platform supplies.
enum class PredefinedMenuItem {
    Separator, Copy, Cut, Paste, SelectAll, Undo, Redo, Minimize, Maximize, Fullscreen, Hide, HideOthers,
    ShowAll, CloseWindow, Quit, Services, About,
};

// What the "About" item shows; every member optional.
struct AboutMetadata {
    std::optional<std::string> name, version, shortVersion, comments, copyright, license, website, websiteLabel,
        credits;
    std::vector<std::string> authors;
    std::optional<context::Icon> icon;
};

// The state of one node. Which members matter depends on the kind: menus use
// none but `id`; submenus `text`, `enabled` and `icon`; check items also
// `checked`; predefined items `predefined`, `text` and `about`.
struct MenuNodeState {
    MenuNodeKind kind = MenuNodeKind::Item;
    std::string id;  // the menu id reported on activation
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<std::string> accelerator;  // e.g. "CmdOrCtrl+Shift+S"
    std::optional<context::Icon> icon;
    std::optional<PredefinedMenuItem> predefined;
    std::optional<AboutMetadata> about;
};

class MenuHost {
public:
    virtual ~MenuHost() = default;

    // Receives every activation of an item, by node; the core reports the
    // item's menu id to the page and flips the mark of a check item (sending
    // update() with the new state, which a toolkit that flips marks itself
    // already shows). Set once by the core before any node is made; call it
    // on the UI thread.
    using ActivationHandler = std::function<void(MenuNodeId node)>;
    virtual void setActivationHandler(ActivationHandler handler) = 0;

    // Makes a node. A host may refuse what it cannot show (an accelerator it
    // cannot parse, for instance); the message reaches the page.
    virtual Result<void> create(MenuNodeId node, const MenuNodeState& state) = 0;
    // Replaces the state of a node (text, enabled, checked, accelerator, icon).
    virtual Result<void> update(MenuNodeId node, const MenuNodeState& state) = 0;
    // Puts `child` into the menu or submenu `parent` at `position`.
    virtual Result<void> insert(MenuNodeId parent, std::size_t position, MenuNodeId child) = 0;
    // Takes the child at `position` out of `parent`.
    virtual Result<void> remove(MenuNodeId parent, std::size_t position) = 0;
    // The core no longer uses the node (its menus have let go of it first).
    virtual void destroy(MenuNodeId node) = 0;

    // Shows a menu as a context menu of `window` at a point of its client
    // area, or at the mouse cursor.
    virtual Result<void> popup(MenuNodeId menu, Window& window, std::optional<PhysicalPosition> at) = 0;
    // The menu bar of every window that has none of its own; nullopt: none.
    virtual Result<void> setAppMenu(std::optional<MenuNodeId> menu) = 0;
    // The menu bar of one window; nullopt: none.
    virtual Result<void> setWindowMenu(Window& window, std::optional<MenuNodeId> menu) = 0;
};

}  // namespace pelo::host
