/*
 * Keeps native menus in step with a tree of menu nodes. A change goes to the tree first, which
 * checks it; the core then repeats it at each placement of the node through the hooks the platform
 * host implements. Views own the places, while nodes hold plain pointers to them, so a place has
 * to be forgotten before it is freed. Bars are rebuilt from two records, the windows' own menus
 * and the application menu. A chosen item is copied into an Activation before its handler and
 * action run.
 */
#include "host/common/menu_host_core.hpp"

#include <algorithm>
#include <utility>

namespace pelo::host {

bool isHiddenPredefined(const MenuNodeState& state) {
    if (state.kind != MenuNodeKind::Predefined || !state.predefined) return false;
    switch (*state.predefined) {
        case PredefinedMenuItem::HideOthers:
        case PredefinedMenuItem::ShowAll:
        case PredefinedMenuItem::Services: return true;
        default: return false;
    }
}

// The reader is only stored here. It runs from create() and update(), and an error from the parser
// or from checkShortcut() makes those fail before the node is changed.
MenuHostCore::MenuHostCore(Hooks hooks)
    : hooks_(std::move(hooks)), tree_([this](const std::string& text) -> Result<Accelerator> {
          auto parsed = parseAccelerator(text);
          if (!parsed) return std::unexpected(parsed.error());
          if (auto bindable = checkShortcut(*parsed, text); !bindable) return std::unexpected(bindable.error());
          return std::move(*parsed);
      }) {}

MenuHostCore::~MenuHostCore() = default;

Window* MenuHostCore::windowByLabel(const std::string& label) const {
    if (!hooks_.windows) return nullptr;
    for (Window* window : hooks_.windows())
        if (window && window->label() == label) return window;
    return nullptr;
}

// ---- nodes -----------------------------------------------------------------------------

void MenuHostCore::setActivationHandler(ActivationHandler handler) { handler_ = std::move(handler); }

Result<void> MenuHostCore::create(MenuNodeId id, const MenuNodeState& state) { return tree_.create(id, state); }

Result<void> MenuHostCore::update(MenuNodeId id, const MenuNodeState& state) {
    auto node = tree_.update(id, state);
    if (!node) return std::unexpected(node.error());
    // Loops over a copy, so a hook that changes the node's placement list cannot invalidate the
    // iteration.
    for (MenuPlace* p : std::vector<MenuPlace*>((*node)->placements)) applyState(*p, **node);
    return {};
}

Result<void> MenuHostCore::insert(MenuNodeId parentId, std::size_t position, MenuNodeId childId) {
    auto parent = tree_.insert(parentId, position, childId);
    if (!parent) return std::unexpected(parent.error());
    // By now the tree has refused a node that would contain itself, so the recursion in
    // placeNode() ends.
    for (MenuPlace* p : std::vector<MenuPlace*>((*parent)->placements)) {
        placeNode(childId, *p, position);
        childrenChanged(*p);
    }
    return {};
}

Result<void> MenuHostCore::remove(MenuNodeId parentId, std::size_t position) {
    auto parent = tree_.remove(parentId, position);
    if (!parent) return std::unexpected(parent.error());
    for (MenuPlace* p : std::vector<MenuPlace*>((*parent)->placements)) {
        // A place that shows no children has nothing to take out, although the node's own list
        // did.
        if (position >= p->children.size()) continue;
        // The order matters: unplace() expects the item to be a child still, and forget() has to
        // clear the node's pointers before erase() frees the place.
        unplace(*p, *p->children[position]);
        forget(*p->children[position]);
        p->children.erase(p->children.begin() + static_cast<std::ptrdiff_t>(position));
        childrenChanged(*p);
    }
    return {};
}

void MenuHostCore::destroy(MenuNodeId id) {
    if (!find(id)) return;
    // Menus still shown from this node go with it.
    bool bars = false;
    if (appMenu_ == id) {
        appMenu_.reset();
        bars = true;
    }
    // With application menu 3 and menu 7 set for one window, destroying 7 erases that window's
    // entry, and the refresh below gives it menu 3. The records have to be cleared before the
    // refresh, or the bars would keep the old menu.
    bars |= std::erase_if(ownMenus_, [&](const auto& entry) { return entry.second == id; }) > 0;
    closePopupsOf(id);
    if (bars) refreshAllBars();
    // Places still holding the node (its menus should have let go first)
    // keep their items until those menus change.
    if (Node* node = find(id))
        for (MenuPlace* p : node->placements) p->live = false;
    tree_.erase(id);
}

// ---- places ------------------------------------------------------------------------------

MenuPlace& MenuHostCore::placeNode(MenuNodeId id, MenuPlace& parent, std::size_t index) {
    // destroy() leaves the id in its parent's child list, so the node may be missing. It still
    // gets a dead place to keep the indexes equal: with children 4, 5, 6 and 5 destroyed, 6 stays
    // at index 2, where remove() looks for it.
    Node* node = find(id);
    std::unique_ptr<MenuPlace> made = makePlace(node, parent, index);
    made->node = id;
    made->live = node != nullptr;
    made->view = parent.view;
    made->parent = &parent;
    MenuPlace& p = *made;
    // Only the owning pointer moves when the vector grows, so `p` and the pointers kept in
    // placements stay valid.
    parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(index), std::move(made));
    if (!node) return p;
    node->placements.push_back(&p);
    applyState(p, *node);
    if (node->state.kind == MenuNodeKind::Submenu && holdsChildren(p))
        for (std::size_t i = 0; i < node->children.size(); ++i) placeNode(node->children[i], p, i);
    return p;
}

// Works from the leaves up and frees nothing; the memory stays with the parent place or the view
// until the caller lets go of it.
void MenuHostCore::forget(MenuPlace& p) {
    for (auto& child : p.children) forget(*child);
    releasePlace(p);
    if (Node* node = p.live ? find(p.node) : nullptr) std::erase(node->placements, &p);
}

// ---- views ---------------------------------------------------------------------------------

MenuView& MenuHostCore::addView(std::unique_ptr<MenuView> view, MenuView::Kind kind, MenuNodeId menu,
                                std::string windowLabel) {
    view->kind = kind;
    // Serials are not reused, so one kept after its view was dropped finds nothing in
    // viewBySerial().
    view->serial = nextSerial_++;
    view->menu = menu;
    view->windowLabel = std::move(windowLabel);
    MenuView& raw = *view;
    views_.push_back(std::move(view));
    MenuPlace& root = *raw.root;
    root.node = menu;
    root.view = &raw;
    root.parent = nullptr;
    // The menu has to exist: the result is used without a check. For bars, the setters verify the
    // node and destroy() clears its records before erasing it.
    Node* node = find(menu);
    node->placements.push_back(&root);
    for (std::size_t i = 0; i < node->children.size(); ++i) placeNode(node->children[i], root, i);
    return raw;
}

void MenuHostCore::dropView(MenuView& view) {
    auto it = std::find_if(views_.begin(), views_.end(), [&](const auto& v) { return v.get() == &view; });
    if (it == views_.end()) return;
    // Taken out of the list first, so lookups made while the view closes no longer find it;
    // `owned` keeps it alive until closeView() returns.
    std::unique_ptr<MenuView> owned = std::move(*it);
    views_.erase(it);
    forget(*owned->root);
    closeView(*owned);
}

MenuView* MenuHostCore::barOf(const std::string& label) const {
    for (const auto& view : views_)
        if (view->kind == MenuView::Kind::Bar && view->windowLabel == label) return view.get();
    return nullptr;
}

MenuView* MenuHostCore::viewBySerial(std::uint64_t serial) const {
    for (const auto& view : views_)
        if (view->serial == serial) return view.get();
    return nullptr;
}

// ---- menu bars and context menus -----------------------------------------------------------

std::optional<MenuNodeId> MenuHostCore::barMenuOf(const std::string& label) const {
    if (auto it = ownMenus_.find(label); it != ownMenus_.end()) return it->second;
    return appMenu_;
}

Result<void> MenuHostCore::refreshBar(Window& window) {
    const std::string& label = window.label();
    const std::optional<MenuNodeId> wanted = barMenuOf(label);
    MenuView* current = barOf(label);
    // An empty `wanted` never equals a menu id, so a bar that should go falls through to
    // removeBar().
    if (current && wanted == current->menu && barShows(*current, window)) return {};
    // The old bar goes before the new one is made, so if makeBar() fails the window is left
    // without a bar.
    if (current) removeBar(*current, &window);
    if (!wanted) return {};
    auto bar = makeBar(window);
    if (!bar) return std::unexpected(bar.error());
    if (!*bar) return fail("the window has no native window");
    attachBar(window, addView(std::move(*bar), MenuView::Kind::Bar, *wanted, label));
    return {};
}

void MenuHostCore::removeBar(MenuView& bar, Window* window) {
    detachBar(bar, window);
    dropView(bar);
}

void MenuHostCore::refreshAllBars() {
    if (!hooks_.windows) return;
    // A window whose bar cannot be made does not stop the others, and setAppMenu() still reports
    // success.
    for (Window* window : hooks_.windows())
        if (window) (void)refreshBar(*window);
}

Result<void> MenuHostCore::setAppMenu(std::optional<MenuNodeId> menu) {
    if (menu) {
        Node* node = find(*menu);
        if (!node || node->state.kind != MenuNodeKind::Menu) return fail("no such menu");
    }
    appMenu_ = menu;
    refreshAllBars();
    return {};
}

Result<void> MenuHostCore::setWindowMenu(Window& window, std::optional<MenuNodeId> menu) {
    if (menu) {
        Node* node = find(*menu);
        if (!node || node->state.kind != MenuNodeKind::Menu) return fail("no such menu");
        ownMenus_[window.label()] = *menu;
    } else {
        // Clearing the window's own menu brings back the application menu, not an empty bar.
        ownMenus_.erase(window.label());
    }
    // The record stays even if this fails, so a later refresh tries the same menu again.
    return refreshBar(window);
}

void MenuHostCore::windowCreated(Window& window) {
    // A new window has no menu of its own, whatever an earlier window of
    // the same label had.
    ownMenus_.erase(window.label());
    (void)refreshBar(window);
}

Result<void> MenuHostCore::popup(MenuNodeId menu, Window& window, std::optional<PhysicalPosition> at) {
    Node* node = find(menu);
    // Submenus are accepted here, unlike for bars, which take only nodes of kind Menu.
    if (!node || !isMenuContainer(node->state.kind)) return fail("no such menu");
    return showPopup(menu, window, at);
}

// ---- activation ------------------------------------------------------------------------------

std::optional<MenuHostCore::Activation> MenuHostCore::activationOf(const MenuPlace& place) {
    const Node* node = place.live ? find(place.node) : nullptr;
    if (!node || !node->state.enabled) return std::nullopt;
    Activation a;
    a.node = place.node;
    a.windowLabel = place.view->windowLabel;
    // Copied only for predefined nodes, since the state of another kind may carry a value too, and
    // activate() would run it.
    if (node->state.kind == MenuNodeKind::Predefined) a.predefined = node->state.predefined;
    if (a.predefined == PredefinedMenuItem::About) a.about = node->state.about.value_or(AboutMetadata{});
    return a;
}

void MenuHostCore::activate(const Activation& activation) {
    // The handler may change the menus; only the copy is used after it.
    if (handler_) {
        // The handler may replace itself through setActivationHandler(); the copy keeps the
        // running function alive.
        ActivationHandler handler = handler_;
        handler(activation.node);
    }
    if (activation.predefined) runPredefined(activation);
}

void MenuHostCore::runPredefined(const Activation& activation) {
    using P = PredefinedMenuItem;
    const P item = *activation.predefined;
    // Handled before the window lookup because it needs no window.
    if (item == P::Quit) {
        if (hooks_.quit) hooks_.quit();
        return;
    }
    // Looked up only now, as the handler may have closed the window. Editing items and About
    // accept nullptr; the others stop below.
    Window* window = windowByLabel(activation.windowLabel);
    switch (item) {
        case P::Copy:
        case P::Cut:
        case P::Paste:
        case P::SelectAll:
        case P::Undo:
        case P::Redo: runEditItem(item, window); return;
        case P::About: showAbout(activation.about.value_or(AboutMetadata{}), window); return;
        default: break;
    }
    if (!window) return;
    // The window's own operations, or the host's where a window offers none.
    switch (item) {
        case P::Minimize:
            if (!window->minimize()) nativeWindowItem(*window, item, false);
            break;
        case P::Maximize: {
            auto maximized = window->isMaximized();
            const bool on = maximized ? *maximized : nativeWindowState(*window, item);
            // `on` is the state before the change. For a maximized window it is true, so
            // unmaximize() is tried, and if that fails the host is told `on` = true and has to
            // restore the window.
            if (on ? !window->unmaximize() : !window->maximize()) nativeWindowItem(*window, item, on);
            break;
        }
        case P::Fullscreen: {
            auto fullscreen = window->isFullscreen();
            const bool on = fullscreen ? *fullscreen : nativeWindowState(*window, item);
            if (!window->setFullscreen(!on)) nativeWindowItem(*window, item, on);
            break;
        }
        case P::Hide:
            if (!window->hide()) nativeWindowItem(*window, item, false);
            break;
        case P::CloseWindow: window->close(); break;
        default: break;  // HideOthers, ShowAll, Services: not shown
    }
}

}  // namespace pelo::host
