/*
 * Keeps a tree of menu nodes in step with the host's native menus. A MenuPlan goes to make, which
 * creates the native item and its node and then fills containers through insert; insert calls
 * resolve, which calls make again for fresh entries, so a whole tree is built by recursion.
 * Changes go to the host first and to the node afterwards, so a refusal leaves the node as it was.
 * Activations come back from the host by node number. A node's destructor posts forget, which
 * drops the number and the native item.
 */
#include "commands/menu.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "bridge/args.hpp"

namespace pelo::commands {

namespace {

// Read in both directions, by menuItemKindName and decodeMenuItemKind. A new kind also needs
// adding to the error text of the decoder and to hostKind.
constexpr std::array<std::pair<MenuItemKind, std::string_view>, 6> kKindNames = {{
    {MenuItemKind::Menu, "Menu"},
    {MenuItemKind::MenuItem, "MenuItem"},
    {MenuItemKind::Predefined, "Predefined"},
    {MenuItemKind::Submenu, "Submenu"},
    {MenuItemKind::Check, "Check"},
    {MenuItemKind::Icon, "Icon"},
}};

// Whether `target` is `from` or lies anywhere below it.
bool reaches(const MenuNode& from, const MenuNode& target, std::set<const MenuNode*>& seen) {
    if (&from == &target) return true;
    // An item can sit in several menus, so a node may be met twice. A second visit can answer
    // false at once, since the first one covers everything below it.
    if (!seen.insert(&from).second) return false;
    for (const auto& child : from.children())
        if (reaches(*child, target, seen)) return true;
    return false;
}

}  // namespace

std::string_view menuItemKindName(MenuItemKind kind) {
    for (const auto& [k, name] : kKindNames)
        if (k == kind) return name;
    return "MenuItem";
}

Result<MenuItemKind> decodeMenuItemKind(const Json& value) {
    if (!value.is_string()) return fail(bridge::invalidType(value, "a menu item kind"));
    const auto& text = value.get_ref<const std::string&>();
    // The match is exact, so "menuitem" is refused where "MenuItem" is accepted.
    for (const auto& [kind, name] : kKindNames)
        if (name == text) return kind;
    return fail("unknown variant `" + text +
                "`, expected one of `Menu`, `MenuItem`, `Predefined`, `Submenu`, `Check`, `Icon`");
}

host::MenuNodeKind hostKind(MenuItemKind kind) {
    switch (kind) {
        case MenuItemKind::Menu: return host::MenuNodeKind::Menu;
        case MenuItemKind::Submenu: return host::MenuNodeKind::Submenu;
        case MenuItemKind::Predefined: return host::MenuNodeKind::Predefined;
        case MenuItemKind::Check: return host::MenuNodeKind::Check;
        case MenuItemKind::Icon: return host::MenuNodeKind::Icon;
        // Leaves the switch for the return below, which also gives a value outside the enum a host
        // kind.
        case MenuItemKind::MenuItem: break;
    }
    return host::MenuNodeKind::Item;
}

Error menuError(std::string_view message) { return Error("menu error: " + std::string(message)); }
Error unexpectedMenuItemKind() { return Error("unexpected menu item kind"); }

// ---- nodes ------------------------------------------------------------------

MenuNode::~MenuNode() {
    // The last holder may let go on any thread; the host hears of it on the
    // UI thread. Once the loop has ended there is nobody left to tell.
    if (!runtime_) return;
    (void)runtime_->post([system = system_, node = node_] {
        // Only the number travels in the task, as the node itself is gone by the time it runs. The
        // system may be gone too, hence the lock.
        if (auto s = system.lock()) s->forget(node);
    });
}

// ---- the menu system -----------------------------------------------------------

std::shared_ptr<MenuSystem> MenuSystem::create(host::Runtime* runtime, host::MenuHost* host) {
    std::shared_ptr<MenuSystem> system(new MenuSystem(runtime, host));
    // The handler holds a weak pointer, so the host does not keep the system alive, and an
    // activation that comes after its end does nothing.
    if (host)
        host->setActivationHandler([weak = std::weak_ptr<MenuSystem>(system)](host::MenuNodeId node) {
            if (auto s = weak.lock()) s->activate(node);
        });
    return system;
}

// Runs on the UI thread from the task that a node's destructor posts. The number is not given out
// again, so a late call cannot hit a newer node.
void MenuSystem::forget(host::MenuNodeId node) {
    nodes_.erase(node);
    if (host_) host_->destroy(node);
}

// An existing node wins over a fresh plan. A Menu is refused as a child, even one just made from a
// plan; that one is then released, and its destructor has the native side cleaned up.
Result<std::shared_ptr<MenuNode>> MenuSystem::resolve(const MenuPlan::Entry& entry) {
    std::shared_ptr<MenuNode> child = entry.existing;
    if (!child && entry.fresh) {
        auto made = make(*entry.fresh);
        if (!made) return made;
        child = std::move(*made);
    }
    if (!child) return std::unexpected(menuError("no item given"));
    if (child->kind() == MenuItemKind::Menu) return std::unexpected(unexpectedMenuItemKind());
    return child;
}

Result<std::shared_ptr<MenuNode>> MenuSystem::make(const MenuPlan& plan) {
    // Ids and node numbers count separately: on a new system, a plan with id "open" followed by
    // one without an id gives the ids "open" and "menu-1" and the numbers 1 and 2. Pages may
    // repeat an id; the number is what tells nodes apart.
    std::string id = plan.id ? *plan.id : "menu-" + std::to_string(nextId_++);
    const host::MenuNodeId number = nextNode_++;
    host::MenuNodeState state = plan.state;
    state.kind = hostKind(plan.kind);
    state.id = id;
    // The native item comes before the node, so a failure here leaves no node whose destructor
    // would ask the host to destroy something it does not have. The number is used up all the
    // same.
    if (host_)
        if (auto made = host_->create(number, state); !made) return std::unexpected(menuError(made.error().message));
    // From here on the node's destructor tells the host when it goes.
    std::shared_ptr<MenuNode> node(new MenuNode(plan.kind, std::move(id), number, runtime_, weak_from_this()));
    node->state_ = std::move(state);
    node->handler_ = plan.handler;
    // The map holds weak pointers: it finds nodes for activate without keeping them alive.
    // Parents, resource tables and the menu bars are what hold them.
    nodes_[number] = node;
    // Items given for a kind that is no container are ignored. If filling fails, the node is
    // dropped on return and its destructor tidies up the native side.
    if (node->isContainer() && !plan.items.empty()) {
        auto filled = insert(*node, 0, plan.items);
        if (!filled) return std::unexpected(filled.error());
    }
    return node;
}

Result<void> MenuSystem::insert(MenuNode& menu, std::size_t position, std::span<const MenuPlan::Entry> entries) {
    if (!menu.isContainer()) return std::unexpected(unexpectedMenuItemKind());
    // A position equal to the item count is allowed and appends.
    if (position > menu.children_.size())
        return std::unexpected(menuError("position " + std::to_string(position) + " is past the end of the menu (" +
                                         std::to_string(menu.children_.size()) + " items)"));
    std::size_t added = 0;
    // Takes back the entries placed so far, last one first, so that the earlier positions stay
    // valid: with position 2 and three added, it removes 4, 3 and 2. The host's answer is ignored,
    // because the caller is already returning the first error.
    auto undo = [&] {
        for (std::size_t i = added; i > 0; --i) {
            if (host_) (void)host_->remove(menu.node_, position + i - 1);
            menu.children_.erase(menu.children_.begin() + static_cast<std::ptrdiff_t>(position + i - 1));
        }
    };
    for (const auto& entry : entries) {
        auto child = resolve(entry);
        if (!child) {
            undo();
            return std::unexpected(child.error());
        }
        std::set<const MenuNode*> seen;
        // Refuses the menu itself and any submenu that holds it somewhere below. Such a loop of
        // shared pointers would never be freed. The set is new for each entry, since the search
        // starts from another node each time.
        if (reaches(**child, menu, seen)) {
            undo();
            return std::unexpected(menuError("a menu cannot contain itself"));
        }
        // Entries keep their given order: with position 1, the third entry goes to 3.
        const std::size_t at = position + added;
        if (host_)
            if (auto done = host_->insert(menu.node_, at, (*child)->node_); !done) {
                undo();
                return std::unexpected(menuError(done.error().message));
            }
        // Reached only once the host has accepted the item, so children_ and the native menu keep
        // the same order, which the positions in removeAt rely on.
        menu.children_.insert(menu.children_.begin() + static_cast<std::ptrdiff_t>(at), std::move(*child));
        ++added;
    }
    return {};
}

Result<void> MenuSystem::remove(MenuNode& menu, const MenuNode& item) {
    if (!menu.isContainer()) return std::unexpected(unexpectedMenuItemKind());
    // Compares by address, not by menu id, since ids can repeat. If the item is in the menu more
    // than once, the first place is the one removed.
    auto it = std::find_if(menu.children_.begin(), menu.children_.end(),
                           [&](const auto& child) { return child.get() == &item; });
    if (it == menu.children_.end()) return std::unexpected(menuError("the item is not in this menu"));
    auto removed = removeAt(menu, static_cast<std::size_t>(it - menu.children_.begin()));
    if (!removed) return std::unexpected(removed.error());
    return {};
}

Result<std::shared_ptr<MenuNode>> MenuSystem::removeAt(MenuNode& menu, std::size_t position) {
    if (!menu.isContainer()) return std::unexpected(unexpectedMenuItemKind());
    // Past the end is a success with a null pointer, so callers must check the pointer as well as
    // the Result.
    if (position >= menu.children_.size()) return std::shared_ptr<MenuNode>();
    if (host_)
        if (auto done = host_->remove(menu.node_, position); !done)
            return std::unexpected(menuError(done.error().message));
    auto it = menu.children_.begin() + static_cast<std::ptrdiff_t>(position);
    // Taken out before the erase, so the item outlives its place in the menu and can be handed to
    // the caller.
    std::shared_ptr<MenuNode> item = std::move(*it);
    menu.children_.erase(it);
    return item;
}

// The second half of update, which passes a changed copy of the state. The node takes it on only
// after the host agrees, so a failed update changes nothing.
Result<void> MenuSystem::commit(MenuNode& item, host::MenuNodeState next) {
    if (host_)
        if (auto done = host_->update(item.node_, next); !done) return std::unexpected(menuError(done.error().message));
    item.state_ = std::move(next);
    return {};
}

Result<void> MenuSystem::popup(const MenuNode& menu, host::Window& window, std::optional<host::PhysicalPosition> at) {
    if (!menu.isContainer()) return std::unexpected(unexpectedMenuItemKind());
    // Unlike building and editing, showing a menu has no meaning without a host, so this fails
    // instead of passing quietly.
    if (!host_) return std::unexpected(menuError("native menus are not available"));
    if (auto done = host_->popup(menu.node_, window, at); !done) return std::unexpected(menuError(done.error().message));
    return {};
}

Result<std::shared_ptr<MenuNode>> MenuSystem::setAppMenu(std::shared_ptr<MenuNode> menu) {
    if (!host_) return std::unexpected(menuError("native menus are not available"));
    if (auto done = host_->setAppMenu(menu ? std::optional(menu->node_) : std::nullopt); !done)
        return std::unexpected(menuError(done.error().message));
    // A null menu clears the bar. The system holds the new menu from here on, so it stays alive
    // even if the page closes its resource.
    return std::exchange(appMenu_, std::move(menu));
}

Result<std::shared_ptr<MenuNode>> MenuSystem::setWindowMenu(host::Window& window, std::shared_ptr<MenuNode> menu) {
    if (!host_) return std::unexpected(menuError("native menus are not available"));
    if (auto done = host_->setWindowMenu(window, menu ? std::optional(menu->node_) : std::nullopt); !done)
        return std::unexpected(menuError(done.error().message));
    // Menus of windows that have gone are let go of here.
    if (runtime_)
        std::erase_if(windowMenus_, [&](const auto& entry) { return runtime_->findWindow(entry.first) == nullptr; });
    std::shared_ptr<MenuNode> previous;
    // The old menu is moved out before its entry is overwritten or erased, so the caller receives
    // it. It stays null if this window had none.
    if (auto it = windowMenus_.find(window.label()); it != windowMenus_.end()) previous = std::move(it->second);
    if (menu)
        windowMenus_[window.label()] = std::move(menu);
    else
        windowMenus_.erase(window.label());
    return previous;
}

void MenuSystem::activate(host::MenuNodeId number) {
    auto it = nodes_.find(number);
    if (it == nodes_.end()) return;
    std::shared_ptr<MenuNode> node = it->second.lock();
    // The last holder may have let go while the posted forget is still waiting. The number is then
    // still in the map, but there is no node to act on.
    if (!node) return;
    if (node->kind() == MenuItemKind::Check) {
        // The flip is made on a copy and goes through commit, so the mark stays as it was if the
        // host refuses. The handler below is told in either case.
        host::MenuNodeState next = node->state_;
        next.checked = !next.checked;
        (void)commit(*node, std::move(next));
    }
    // A page that has gone cannot be told; the send's failure is dropped.
    if (node->handler_) (void)node->handler_->sendJson(Json(node->id()));
}

// ---- the default menu -------------------------------------------------------

std::string predefinedText(host::PredefinedMenuItem item, const std::optional<host::AboutMetadata>& about) {
    using P = host::PredefinedMenuItem;
    switch (item) {
        case P::Separator: return "";
        case P::Copy: return "Copy";
        case P::Cut: return "Cut";
        case P::Paste: return "Paste";
        case P::SelectAll: return "Select All";
        case P::Undo: return "Undo";
        case P::Redo: return "Redo";
        case P::Minimize: return "Minimize";
        case P::Maximize: return "Maximize";
        case P::Fullscreen: return "Toggle Full Screen";
        case P::Hide: return "Hide";
        case P::HideOthers: return "Hide Others";
        case P::ShowAll: return "Show All";
        case P::CloseWindow: return "Close Window";
        case P::Quit: return "Quit";
        case P::Services: return "Services";
        // With the name "Notes" this gives "About Notes"; without metadata or a name it is plain
        // "About".
        case P::About: return about && about->name ? "About " + *about->name : "About";
    }
    return "";
}

// Only describes the menu; nothing native exists until the plan is given to MenuSystem::make. No
// ids are set, so make invents them depth first: on a new system the menu is "menu-1", File
// "menu-2", its two items "menu-3" and "menu-4", and Edit "menu-5".
MenuPlan defaultMenuPlan(std::string_view productName, std::string_view version) {
    using P = host::PredefinedMenuItem;
    auto predefined = [](P item, std::optional<host::AboutMetadata> about = std::nullopt) {
        auto plan = std::make_shared<MenuPlan>();
        plan->kind = MenuItemKind::Predefined;
        plan->state.predefined = item;
        // The text has to be worked out before the next line moves the metadata away.
        plan->state.text = predefinedText(item, about);
        plan->state.about = std::move(about);
        return MenuPlan::Entry{nullptr, std::move(plan)};
    };
    auto submenu = [](std::string text, std::vector<MenuPlan::Entry> items) {
        auto plan = std::make_shared<MenuPlan>();
        plan->kind = MenuItemKind::Submenu;
        plan->state.text = std::move(text);
        plan->items = std::move(items);
        // A null first member marks the entry as fresh, so resolve makes a node from the plan.
        return MenuPlan::Entry{nullptr, std::move(plan)};
    };
    host::AboutMetadata about;
    about.name = std::string(productName);
    about.version = std::string(version);

    MenuPlan menu;
    menu.kind = MenuItemKind::Menu;
    menu.items = {
        submenu("File", {predefined(P::CloseWindow), predefined(P::Quit)}),
        submenu("Edit", {predefined(P::Undo), predefined(P::Redo), predefined(P::Separator), predefined(P::Cut),
                         predefined(P::Copy), predefined(P::Paste), predefined(P::Separator),
                         predefined(P::SelectAll)}),
        submenu("View", {predefined(P::Fullscreen)}),
        submenu("Window", {predefined(P::Minimize), predefined(P::Maximize), predefined(P::Separator),
                           predefined(P::CloseWindow)}),
        submenu("Help", {predefined(P::About, about)}),
    };
    return menu;
}

}  // namespace pelo::commands
