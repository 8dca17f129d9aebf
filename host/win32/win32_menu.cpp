#include "host/win32/win32_menu.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "context/icon.hpp"
#include "host/accelerator.hpp"
#include "host/menu_tree.hpp"
#include "host/virtual_keys.hpp"

namespace pelo::host::win32 {

namespace {

// Command numbers of menu items; the system's own start at 0xF000.
constexpr unsigned kFirstCommand = 1;
constexpr unsigned kLastCommand = 0xEFFF;

struct Shortcut {
    Accelerator accelerator;
    WindowsShortcut keys;
};

// The shortcut an item shows beside its text: the page's accelerator, or
// for the editing items the keys the web view itself answers (shown only).
std::optional<std::string> shownShortcut(const MenuNodeState& state, const std::optional<Shortcut>& own) {
    if (own) return windowsShortcutText(own->accelerator);
    if (state.kind != MenuNodeKind::Predefined || !state.predefined) return std::nullopt;
    switch (*state.predefined) {
        case PredefinedMenuItem::Copy: return "Ctrl+C";
        case PredefinedMenuItem::Cut: return "Ctrl+X";
        case PredefinedMenuItem::Paste: return "Ctrl+V";
        case PredefinedMenuItem::SelectAll: return "Ctrl+A";
        case PredefinedMenuItem::Undo: return "Ctrl+Z";
        case PredefinedMenuItem::Redo: return "Ctrl+Y";
        default: return std::nullopt;
    }
}

// Items without an equivalent on Windows are kept out of sight.
bool isHiddenPredefined(const MenuNodeState& state) {
    if (state.kind != MenuNodeKind::Predefined || !state.predefined) return false;
    switch (*state.predefined) {
        case PredefinedMenuItem::HideOthers:
        case PredefinedMenuItem::ShowAll:
        case PredefinedMenuItem::Services: return true;
        default: return false;
    }
}

bool isSeparator(const MenuNodeState& state) {
    return state.kind == MenuNodeKind::Predefined && state.predefined == PredefinedMenuItem::Separator;
}

// Presses and releases a key with Control (and Shift) in the focused window:
// the editing items act as their keys do in the page.
void sendKeys(WORD key, bool shift) {
    INPUT inputs[6]{};
    int n = 0;
    auto add = [&](WORD vk, bool up) {
        inputs[n].type = INPUT_KEYBOARD;
        inputs[n].ki.wVk = vk;
        inputs[n].ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        ++n;
    };
    add(VK_CONTROL, false);
    if (shift) add(VK_SHIFT, false);
    add(key, false);
    add(key, true);
    if (shift) add(VK_SHIFT, true);
    add(VK_CONTROL, true);
    SendInput(static_cast<UINT>(n), inputs, sizeof(INPUT));
}

void showAbout(const AboutMetadata& about, HWND owner) {
    std::string text = about.name.value_or("");
    if (const auto& version = about.version ? about.version : about.shortVersion) {
        if (!text.empty()) text += " ";
        text += *version;
    }
    auto line = [&](const std::optional<std::string>& value) {
        if (!value || value->empty()) return;
        if (!text.empty()) text += "\n\n";
        text += *value;
    };
    line(about.comments);
    line(about.copyright);
    line(about.license);
    line(about.website);
    if (!about.authors.empty()) {
        std::string authors = "Authors: ";
        for (std::size_t i = 0; i < about.authors.size(); ++i) authors += (i ? ", " : "") + about.authors[i];
        line(authors);
    }
    line(about.credits);
    const std::string title = about.name ? "About " + *about.name : "About";
    MessageBoxW(owner, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

// The side of a menu item's icon: a small icon at the DPI of the window the
// menu shows in (the system's DPI when it has none).
int iconSizeFor(HWND window) {
    return window ? systemMetricForDpi(SM_CXSMICON, dpiForWindow(window)) : GetSystemMetrics(SM_CXSMICON);
}

// ---- the mirrored menus ------------------------------------------------------------

struct MenuView;

// One place where a node shows: its item in one menu bar or menu.
struct MenuSlot {
    MenuNodeId node = 0;
    bool live = true;          // false: the node is gone (or never was)
    bool shown = false;        // an item of `parent`'s menu stands for it
    MenuView* view = nullptr;
    MenuSlot* parent = nullptr;
    HMENU submenu = nullptr;   // menus and submenus: the menu holding the children
    unsigned command = 0;      // items: the number WM_COMMAND reports
    HBITMAP bitmap = nullptr;
    std::vector<std::unique_ptr<MenuSlot>> children;
};

// A menu bar of one window, or a context menu while it is up.
struct MenuView {
    enum class Kind { Bar, Popup };
    Kind kind = Kind::Bar;
    std::uint64_t serial = 0;
    std::string windowLabel;
    HWND window = nullptr;
    MenuNodeId menu = 0;
    std::unique_ptr<MenuSlot> root;  // root->submenu is the bar or the context menu
    HACCEL accel = nullptr;           // bars: the shortcuts of their items
    bool accelDirty = true;
};

using MenuNodes = MenuTree<Shortcut, MenuSlot>;
using MenuNode = MenuNodes::Node;

// An accelerator text as a Windows shortcut; the Windows key is refused.
Result<Shortcut> shortcutFromText(const std::string& text) {
    auto parsed = parseAccelerator(text);
    if (!parsed) return std::unexpected(parsed.error());
    auto keys = windowsShortcut(*parsed, text);
    if (!keys) return std::unexpected(keys.error());
    return Shortcut{*parsed, *keys};
}

// What an activation needs once the menu it came from may be gone.
struct Activation {
    MenuNodeId node = 0;
    std::string windowLabel;
    std::optional<PredefinedMenuItem> predefined;
    std::optional<AboutMetadata> about;
};

class Win32MenuHostImpl final : public Win32MenuHost {
public:
    explicit Win32MenuHostImpl(Win32MenuHooks hooks) : hooks_(std::move(hooks)), nodes_(shortcutFromText) {}
    ~Win32MenuHostImpl() override;

    void setActivationHandler(ActivationHandler handler) override { handler_ = std::move(handler); }
    Result<void> create(MenuNodeId node, const MenuNodeState& state) override;
    Result<void> update(MenuNodeId node, const MenuNodeState& state) override;
    Result<void> insert(MenuNodeId parent, std::size_t position, MenuNodeId child) override;
    Result<void> remove(MenuNodeId parent, std::size_t position) override;
    void destroy(MenuNodeId node) override;
    Result<void> popup(MenuNodeId menu, Window& window, std::optional<PhysicalPosition> at) override;
    Result<void> setAppMenu(std::optional<MenuNodeId> menu) override;
    Result<void> setWindowMenu(Window& window, std::optional<MenuNodeId> menu) override;
    void windowCreated(Window& window) override;
    void windowDestroyed(Window& window) override;
    void command(unsigned id, Window& window) override;
    bool translateAccelerator(MSG& message) override;

private:
    MenuNode* find(MenuNodeId id) { return nodes_.find(id); }
    Window* windowByLabel(const std::string& label);

    std::unique_ptr<MenuSlot> build(MenuNodeId id, MenuView* view, MenuSlot* parent, std::size_t index);
    UINT positionOf(const MenuSlot& p) const;
    void applyState(MenuSlot& p, const MenuNode& node);
    void forget(MenuSlot& p);  // drops the records of a placement and all below it
    void release(MenuSlot& p);  // and its bitmaps and command numbers
    std::optional<unsigned> takeCommand();
    void markAccelDirty(MenuView* view) {
        if (view) view->accelDirty = true;
    }
    void buildAccel(MenuView& view);

    MenuView* addView(MenuView::Kind kind, MenuNodeId menu, HMENU root, HWND window, std::string label);
    void dropView(MenuView* view);
    MenuView* viewBySerial(std::uint64_t serial);
    MenuView* barOf(const std::string& label);
    Result<void> refreshBar(Window& window);
    void removeBar(MenuView* view, Window* window);
    void refreshAllBars();

    std::optional<Activation> activationOf(unsigned command);
    void activate(const Activation& activation);
    void runPredefined(PredefinedMenuItem item, const std::string& windowLabel, const std::optional<AboutMetadata>& about);

    Win32MenuHooks hooks_;
    ActivationHandler handler_;
    MenuNodes nodes_;
    std::vector<std::unique_ptr<MenuView>> views_;
    std::unordered_map<unsigned, MenuSlot*> byCommand_;
    std::vector<unsigned> freeCommands_;
    unsigned nextCommand_ = kFirstCommand;
    std::optional<MenuNodeId> appMenu_;
    std::map<std::string, MenuNodeId> ownMenus_;  // by window label
    std::uint64_t nextSerial_ = 1;
};

Win32MenuHostImpl::~Win32MenuHostImpl() {
    for (auto& view : views_) {
        release(*view->root);
        if (view->accel) DestroyAcceleratorTable(view->accel);
        // A bar still shown stays with its window, which destroys it.
        if (view->kind == MenuView::Kind::Popup || !IsWindow(view->window) || GetMenu(view->window) != view->root->submenu)
            DestroyMenu(view->root->submenu);
    }
}

Window* Win32MenuHostImpl::windowByLabel(const std::string& label) {
    if (!hooks_.windows) return nullptr;
    for (Window* window : hooks_.windows())
        if (window && window->label() == label) return window;
    return nullptr;
}

// ---- nodes -----------------------------------------------------------------------------

Result<void> Win32MenuHostImpl::create(MenuNodeId id, const MenuNodeState& state) {
    return nodes_.create(id, state);
}

Result<void> Win32MenuHostImpl::update(MenuNodeId id, const MenuNodeState& state) {
    auto node = nodes_.update(id, state);
    if (!node) return std::unexpected(node.error());
    for (MenuSlot* p : std::vector<MenuSlot*>((*node)->placements)) applyState(*p, **node);
    return {};
}

Result<void> Win32MenuHostImpl::insert(MenuNodeId parentId, std::size_t position, MenuNodeId childId) {
    auto parent = nodes_.insert(parentId, position, childId);
    if (!parent) return std::unexpected(parent.error());
    for (MenuSlot* p : std::vector<MenuSlot*>((*parent)->placements)) {
        auto made = build(childId, p->view, p, position);
        p->children.insert(p->children.begin() + static_cast<std::ptrdiff_t>(position), std::move(made));
        MenuSlot& added = *p->children[position];
        if (added.shown) applyState(added, *find(childId));
        markAccelDirty(p->view);
        if (p->view->kind == MenuView::Kind::Bar && !p->parent) DrawMenuBar(p->view->window);
    }
    return {};
}

Result<void> Win32MenuHostImpl::remove(MenuNodeId parentId, std::size_t position) {
    auto parent = nodes_.remove(parentId, position);
    if (!parent) return std::unexpected(parent.error());
    for (MenuSlot* p : std::vector<MenuSlot*>((*parent)->placements)) {
        if (position >= p->children.size()) continue;
        MenuSlot& gone = *p->children[position];
        if (gone.shown) {
            // DeleteMenu also destroys the submenu the item opens.
            DeleteMenu(p->submenu, positionOf(gone), MF_BYPOSITION);
            gone.submenu = nullptr;
        }
        release(gone);
        p->children.erase(p->children.begin() + static_cast<std::ptrdiff_t>(position));
        markAccelDirty(p->view);
        if (p->view->kind == MenuView::Kind::Bar && !p->parent) DrawMenuBar(p->view->window);
    }
    return {};
}

void Win32MenuHostImpl::destroy(MenuNodeId id) {
    if (!find(id)) return;
    // Menu bars shown from this node go with it; a context menu that is up
    // closes on its own and finds the node gone.
    bool bars = false;
    if (appMenu_ == id) {
        appMenu_.reset();
        bars = true;
    }
    bars |= std::erase_if(ownMenus_, [&](const auto& entry) { return entry.second == id; }) > 0;
    if (bars) refreshAllBars();
    if (MenuNode* node = find(id))
        for (MenuSlot* p : node->placements) p->live = false;
    nodes_.erase(id);
}

// ---- menu items ---------------------------------------------------------------------------

std::optional<unsigned> Win32MenuHostImpl::takeCommand() {
    if (!freeCommands_.empty()) {
        const unsigned id = freeCommands_.back();
        freeCommands_.pop_back();
        return id;
    }
    if (nextCommand_ > kLastCommand) return std::nullopt;
    return nextCommand_++;
}

UINT Win32MenuHostImpl::positionOf(const MenuSlot& p) const {
    UINT position = 0;
    if (!p.parent) return 0;
    for (const auto& sibling : p.parent->children) {
        if (sibling.get() == &p) break;
        if (sibling->shown) ++position;
    }
    return position;
}

std::unique_ptr<MenuSlot> Win32MenuHostImpl::build(MenuNodeId id, MenuView* view, MenuSlot* parent, std::size_t index) {
    auto p = std::make_unique<MenuSlot>();
    p->node = id;
    p->view = view;
    p->parent = parent;
    MenuNode* node = find(id);
    if (!node || node->state.kind == MenuNodeKind::Menu || isHiddenPredefined(node->state)) {
        // Kept in the list (positions stay in step with the children) but
        // not shown.
        p->live = node != nullptr;
        if (node) node->placements.push_back(p.get());
        return p;
    }
    node->placements.push_back(p.get());
    const MenuNodeKind kind = node->state.kind;
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    if (isSeparator(node->state)) {
        item.fMask = MIIM_FTYPE;
        item.fType = MFT_SEPARATOR;
    } else if (kind == MenuNodeKind::Submenu) {
        p->submenu = CreatePopupMenu();
        item.fMask = MIIM_SUBMENU | MIIM_STRING;
        item.hSubMenu = p->submenu;
        item.dwTypeData = const_cast<wchar_t*>(L"");
    } else {
        auto command = takeCommand();
        if (!command) {
            // Out of command numbers: the item shows, greyed, and does nothing.
            item.fMask = MIIM_STRING | MIIM_STATE;
            item.fState = MFS_GRAYED;
        } else {
            p->command = *command;
            byCommand_[*command] = p.get();
            item.fMask = MIIM_ID | MIIM_STRING;
            item.wID = *command;
        }
        item.dwTypeData = const_cast<wchar_t*>(L"");
    }
    // Its place among the shown siblings before it.
    UINT position = 0;
    for (std::size_t i = 0; i < index && i < parent->children.size(); ++i)
        if (parent->children[i]->shown) ++position;
    if (InsertMenuItemW(parent->submenu, position, TRUE, &item)) {
        p->shown = true;
    } else if (p->submenu) {
        DestroyMenu(p->submenu);
        p->submenu = nullptr;
    }
    if (p->shown && kind == MenuNodeKind::Submenu)
        for (std::size_t i = 0; i < node->children.size(); ++i) {
            p->children.push_back(build(node->children[i], view, p.get(), i));
            MenuSlot& child = *p->children.back();
            if (child.shown)
                if (MenuNode* childNode = find(child.node)) applyState(child, *childNode);
        }
    return p;
}

void Win32MenuHostImpl::applyState(MenuSlot& p, const MenuNode& node) {
    if (!p.shown || !p.parent || isSeparator(node.state)) return;
    const MenuNodeState& state = node.state;
    std::wstring text = wide(state.text);
    if (auto shortcut = shownShortcut(state, node.shortcut)) text += L"\t" + wide(*shortcut);
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STRING | MIIM_STATE | MIIM_BITMAP;
    item.dwTypeData = text.data();
    item.fState = (state.enabled ? MFS_ENABLED : MFS_GRAYED) |
                  (state.kind == MenuNodeKind::Check && state.checked ? MFS_CHECKED : MFS_UNCHECKED);
    if (p.command == 0 && state.kind != MenuNodeKind::Submenu) item.fState = MFS_GRAYED;
    HBITMAP bitmap = nullptr;
    if ((state.kind == MenuNodeKind::Icon || state.kind == MenuNodeKind::Submenu) && state.icon)
        bitmap = menuBitmapFromImage(*state.icon, iconSizeFor(p.view->window));
    item.hbmpItem = bitmap;
    SetMenuItemInfoW(p.parent->submenu, positionOf(p), TRUE, &item);
    if (p.bitmap) DeleteObject(p.bitmap);
    p.bitmap = bitmap;
    markAccelDirty(p.view);
    if (p.view->kind == MenuView::Kind::Bar && p.parent == p.view->root.get()) DrawMenuBar(p.view->window);
}

void Win32MenuHostImpl::forget(MenuSlot& p) {
    for (auto& child : p.children) forget(*child);
    if (p.command) {
        byCommand_.erase(p.command);
        freeCommands_.push_back(p.command);
        p.command = 0;
    }
    if (MenuNode* node = p.live ? find(p.node) : nullptr) std::erase(node->placements, &p);
}

void Win32MenuHostImpl::release(MenuSlot& p) {
    forget(p);
    std::vector<MenuSlot*> all{&p};
    for (std::size_t i = 0; i < all.size(); ++i)
        for (auto& child : all[i]->children) all.push_back(child.get());
    for (MenuSlot* each : all)
        if (each->bitmap) {
            DeleteObject(each->bitmap);
            each->bitmap = nullptr;
        }
}

void Win32MenuHostImpl::buildAccel(MenuView& view) {
    view.accelDirty = false;
    if (view.accel) DestroyAcceleratorTable(view.accel);
    view.accel = nullptr;
    std::vector<ACCEL> entries;
    std::vector<MenuSlot*> stack{view.root.get()};
    while (!stack.empty()) {
        MenuSlot* p = stack.back();
        stack.pop_back();
        for (auto& child : p->children) stack.push_back(child.get());
        if (!p->command || !p->live) continue;
        const MenuNode* node = find(p->node);
        if (!node || !node->shortcut) continue;
        const WindowsShortcut& keys = node->shortcut->keys;
        ACCEL entry{};
        entry.fVirt = static_cast<BYTE>(FVIRTKEY | (keys.control ? FCONTROL : 0) | (keys.alt ? FALT : 0) |
                                        (keys.shift ? FSHIFT : 0));
        entry.key = keys.virtualKey;
        entry.cmd = static_cast<WORD>(p->command);
        entries.push_back(entry);
    }
    if (!entries.empty()) view.accel = CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
}

// ---- views ---------------------------------------------------------------------------------

MenuView* Win32MenuHostImpl::addView(MenuView::Kind kind, MenuNodeId menu, HMENU root, HWND window, std::string label) {
    auto view = std::make_unique<MenuView>();
    view->kind = kind;
    view->serial = nextSerial_++;
    view->menu = menu;
    view->window = window;
    view->windowLabel = std::move(label);
    MenuView* raw = view.get();
    views_.push_back(std::move(view));
    raw->root = std::make_unique<MenuSlot>();
    raw->root->node = menu;
    raw->root->view = raw;
    raw->root->submenu = root;
    raw->root->shown = true;
    MenuNode* node = find(menu);
    node->placements.push_back(raw->root.get());
    for (std::size_t i = 0; i < node->children.size(); ++i) {
        raw->root->children.push_back(build(node->children[i], raw, raw->root.get(), i));
        MenuSlot& child = *raw->root->children.back();
        if (child.shown)
            if (MenuNode* childNode = find(child.node)) applyState(child, *childNode);
    }
    return raw;
}

void Win32MenuHostImpl::dropView(MenuView* view) {
    auto it = std::find_if(views_.begin(), views_.end(), [&](const auto& v) { return v.get() == view; });
    if (it == views_.end()) return;
    std::unique_ptr<MenuView> owned = std::move(*it);
    views_.erase(it);
    release(*owned->root);
    if (owned->accel) DestroyAcceleratorTable(owned->accel);
    DestroyMenu(owned->root->submenu);
}

MenuView* Win32MenuHostImpl::viewBySerial(std::uint64_t serial) {
    for (auto& view : views_)
        if (view->serial == serial) return view.get();
    return nullptr;
}

MenuView* Win32MenuHostImpl::barOf(const std::string& label) {
    for (auto& view : views_)
        if (view->kind == MenuView::Kind::Bar && view->windowLabel == label) return view.get();
    return nullptr;
}

Result<void> Win32MenuHostImpl::refreshBar(Window& window) {
    const std::string& label = window.label();
    std::optional<MenuNodeId> wanted = appMenu_;
    if (auto it = ownMenus_.find(label); it != ownMenus_.end()) wanted = it->second;
    HWND native = hooks_.nativeWindow ? hooks_.nativeWindow(window) : nullptr;
    MenuView* current = barOf(label);
    if (current && wanted == current->menu && current->window == native) return {};
    if (current) removeBar(current, &window);
    if (!wanted) return {};
    if (!native || !hooks_.setMenuBar) return fail("the window has no native window");
    HMENU bar = CreateMenu();
    if (!bar) return std::unexpected(lastError("failed to create the menu bar"));
    addView(MenuView::Kind::Bar, *wanted, bar, native, label);
    hooks_.setMenuBar(window, bar);
    return {};
}

void Win32MenuHostImpl::removeBar(MenuView* view, Window* window) {
    // The window lets go of the bar before it is destroyed.
    if (window && hooks_.setMenuBar) hooks_.setMenuBar(*window, nullptr);
    else if (IsWindow(view->window) && GetMenu(view->window) == view->root->submenu) SetMenu(view->window, nullptr);
    dropView(view);
}

void Win32MenuHostImpl::refreshAllBars() {
    if (!hooks_.windows) return;
    for (Window* window : hooks_.windows())
        if (window) (void)refreshBar(*window);
}

Result<void> Win32MenuHostImpl::setAppMenu(std::optional<MenuNodeId> menu) {
    if (menu) {
        MenuNode* node = find(*menu);
        if (!node || node->state.kind != MenuNodeKind::Menu) return fail("no such menu");
    }
    appMenu_ = menu;
    refreshAllBars();
    return {};
}

Result<void> Win32MenuHostImpl::setWindowMenu(Window& window, std::optional<MenuNodeId> menu) {
    if (menu) {
        MenuNode* node = find(*menu);
        if (!node || node->state.kind != MenuNodeKind::Menu) return fail("no such menu");
        ownMenus_[window.label()] = *menu;
    } else {
        ownMenus_.erase(window.label());
    }
    return refreshBar(window);
}

void Win32MenuHostImpl::windowCreated(Window& window) {
    // A new window has no menu of its own, whatever an earlier window of
    // the same label had.
    ownMenus_.erase(window.label());
    (void)refreshBar(window);
}

void Win32MenuHostImpl::windowDestroyed(Window& window) {
    if (MenuView* bar = barOf(window.label())) {
        if (IsWindow(bar->window) && GetMenu(bar->window) == bar->root->submenu) SetMenu(bar->window, nullptr);
        dropView(bar);
    }
}

Result<void> Win32MenuHostImpl::popup(MenuNodeId menu, Window& window, std::optional<PhysicalPosition> at) {
    MenuNode* node = find(menu);
    if (!node || !isMenuContainer(node->state.kind)) return fail("no such menu");
    HWND native = hooks_.nativeWindow ? hooks_.nativeWindow(window) : nullptr;
    if (!native || !IsWindowVisible(native)) return fail("the window is not shown");
    POINT point{};
    if (at) {
        point = {at->x, at->y};
        ClientToScreen(native, &point);
    } else {
        GetCursorPos(&point);
    }
    HMENU root = CreatePopupMenu();
    if (!root) return std::unexpected(lastError("failed to create the menu"));
    const std::uint64_t serial = addView(MenuView::Kind::Popup, menu, root, native, window.label())->serial;
    // The menu closes when the user clicks elsewhere only if its window is
    // in front; the empty message after it lets the next click through.
    SetForegroundWindow(native);
    const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(root, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                                                           point.x, point.y, native, nullptr));
    PostMessageW(native, WM_NULL, 0, 0);
    std::optional<Activation> activation = chosen ? activationOf(chosen) : std::nullopt;
    if (MenuView* view = viewBySerial(serial)) dropView(view);
    if (activation) activate(*activation);
    return {};
}

// ---- activation ------------------------------------------------------------------------------

std::optional<Activation> Win32MenuHostImpl::activationOf(unsigned command) {
    auto it = byCommand_.find(command);
    if (it == byCommand_.end()) return std::nullopt;
    MenuSlot& p = *it->second;
    MenuNode* node = p.live ? find(p.node) : nullptr;
    if (!node || !node->state.enabled) return std::nullopt;
    Activation a;
    a.node = p.node;
    a.windowLabel = p.view->windowLabel;
    if (node->state.kind == MenuNodeKind::Predefined) a.predefined = node->state.predefined;
    if (a.predefined == PredefinedMenuItem::About) a.about = node->state.about.value_or(AboutMetadata{});
    return a;
}

void Win32MenuHostImpl::activate(const Activation& activation) {
    // The handler may change the menus; only the copy is used after it.
    if (handler_) {
        ActivationHandler handler = handler_;
        handler(activation.node);
    }
    if (activation.predefined) runPredefined(*activation.predefined, activation.windowLabel, activation.about);
}

void Win32MenuHostImpl::command(unsigned id, Window& window) {
    auto activation = activationOf(id);
    // Only the items of the window's own bar reach it this way.
    if (!activation || activation->windowLabel != window.label()) return;
    activate(*activation);
}

bool Win32MenuHostImpl::translateAccelerator(MSG& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    if (!root) return false;
    for (auto& view : views_) {
        if (view->kind != MenuView::Kind::Bar || view->window != root) continue;
        if (view->accelDirty) buildAccel(*view);
        return view->accel && TranslateAcceleratorW(root, view->accel, &message) != 0;
    }
    return false;
}

void Win32MenuHostImpl::runPredefined(PredefinedMenuItem item, const std::string& windowLabel,
                                      const std::optional<AboutMetadata>& about) {
    using P = PredefinedMenuItem;
    if (item == P::Quit) {
        if (hooks_.quit) hooks_.quit();
        return;
    }
    Window* window = windowByLabel(windowLabel);
    HWND native = window && hooks_.nativeWindow ? hooks_.nativeWindow(*window) : nullptr;
    switch (item) {
        case P::Copy: sendKeys('C', false); return;
        case P::Cut: sendKeys('X', false); return;
        case P::Paste: sendKeys('V', false); return;
        case P::SelectAll: sendKeys('A', false); return;
        case P::Undo: sendKeys('Z', false); return;
        case P::Redo: sendKeys('Y', false); return;
        case P::About: showAbout(about.value_or(AboutMetadata{}), native); return;
        default: break;
    }
    if (!window) return;
    switch (item) {
        case P::Minimize: (void)window->minimize(); break;
        case P::Maximize: {
            auto maximized = window->isMaximized();
            if (maximized && *maximized) (void)window->unmaximize();
            else (void)window->maximize();
            break;
        }
        case P::Fullscreen: {
            auto fullscreen = window->isFullscreen();
            (void)window->setFullscreen(!(fullscreen && *fullscreen));
            break;
        }
        case P::Hide: (void)window->hide(); break;
        case P::CloseWindow: window->close(); break;
        default: break;  // HideOthers, ShowAll, Services: not shown here
    }
}

}  // namespace

std::unique_ptr<Win32MenuHost> createMenuHost(Win32MenuHooks hooks) {
    return std::make_unique<Win32MenuHostImpl>(std::move(hooks));
}

}  // namespace pelo::host::win32
