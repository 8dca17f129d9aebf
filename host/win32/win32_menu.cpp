/*
 * Mirrors the core's menu nodes into HMENU bars and context menus, and turns a chosen item back
 * into an activation. makePlace inserts a bare item, applyState gives it text, state and icon, and
 * unplace and releasePlace take it away again. The command number ties the parts together:
 * takeCommand hands it out, byCommand_ leads from it to the slot, and both WM_COMMAND and a
 * popup's result are resolved through activationOf. Shortcut tables are only marked stale by
 * changes and rebuilt by translateAccelerator at the next key press.
 */
#include "host/win32/win32_menu.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "context/icon.hpp"
#include "host/common/accelerator.hpp"
#include "host/webview2/virtual_keys.hpp"

namespace pelo::host::win32 {

namespace {

// Command numbers of menu items; the system's own start at 0xF000.
constexpr unsigned kFirstCommand = 1;
// Numbers run from 1 to 0xEFFF, so they fit the WORD of an ACCEL entry. Zero stays free: a slot
// uses it for "no command", and TrackPopupMenuEx returns it when nothing was chosen.
constexpr unsigned kLastCommand = 0xEFFF;

// The shortcut an item shows beside its text: the page's accelerator, or
// for the editing items the keys the web view itself answers (shown only).
std::optional<std::string> shownShortcut(const MenuNodeState& state, const std::optional<Accelerator>& own) {
    // The page's own accelerator wins, even on an editing item.
    if (own) return windowsShortcutText(*own);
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

bool isSeparator(const MenuNodeState& state) {
    return state.kind == MenuNodeKind::Predefined && state.predefined == PredefinedMenuItem::Separator;
}

// Presses and releases a key with Control (and Shift) in the focused window:
// the editing items act as their keys do in the page.
void sendKeys(WORD key, bool shift) {
    // Six entries are the most needed: Control, Shift and the key, each down and up. Copy without
    // Shift uses four: Control down, C down, C up, Control up.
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
    // Modifiers are released after the key and in reverse order, so the key is seen with both
    // still held.
    if (shift) add(VK_SHIFT, true);
    add(VK_CONTROL, true);
    // One call for the whole sequence keeps the user's own input from falling between the strokes.
    SendInput(static_cast<UINT>(n), inputs, sizeof(INPUT));
}

void showAboutBox(const AboutMetadata& about, HWND owner) {
    std::string text = about.name.value_or("");
    // The short version is used only when there is no full one.
    if (const auto& version = about.version ? about.version : about.shortVersion) {
        if (!text.empty()) text += " ";
        text += *version;
    }
    auto line = [&](const std::optional<std::string>& value) {
        // Absent and empty fields leave no gap, and the first line written gets no blank line
        // above it.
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

// One place where a node shows: its item in one menu bar or menu.
struct MenuSlot : MenuPlace {
    bool shown = false;       // an item of `parent`'s menu stands for it
    HMENU submenu = nullptr;  // menus and submenus: the menu holding the children
    // Stays 0 for separators, for submenus and for items that got no number.
    unsigned command = 0;     // items: the number WM_COMMAND reports
    // Owned by the slot: Windows does not free an item's bitmap with the menu, so applyState and
    // releasePlace delete it.
    HBITMAP bitmap = nullptr;
};

// A menu bar of one window, or a context menu while it is up; root's
// submenu is the bar or the context menu.
struct Win32View : MenuView {
    HWND window = nullptr;
    HACCEL accel = nullptr;  // bars: the shortcuts of their items
    // Starts true so that the first key press builds the table.
    bool accelDirty = true;
};

// These casts are unchecked. They hold because makePlace and newView create each place as a
// MenuSlot and each view as a Win32View.
MenuSlot& slotOf(MenuPlace& place) { return static_cast<MenuSlot&>(place); }
const MenuSlot& slotOf(const MenuPlace& place) { return static_cast<const MenuSlot&>(place); }
Win32View& viewOf(MenuView& view) { return static_cast<Win32View&>(view); }

class Win32MenuHostImpl final : public Win32MenuHost {
public:
    // The base is initialized first and copies its two hooks, so moving the whole set into hooks_
    // afterwards leaves nothing missing.
    explicit Win32MenuHostImpl(Win32MenuHooks hooks)
        : Win32MenuHost({hooks.windows, hooks.quit}), hooks_(std::move(hooks)) {}
    ~Win32MenuHostImpl() override;

    void windowDestroyed(Window& window) override;
    void command(unsigned id, Window& window) override;
    bool translateAccelerator(MSG& message) override;

private:
    Result<void> checkShortcut(const Accelerator& accelerator, const std::string& text) override;
    std::unique_ptr<MenuPlace> makePlace(const Node* node, MenuPlace& parent, std::size_t index) override;
    void applyState(MenuPlace& place, const Node& node) override;
    // False also for a submenu whose native menu could not be made or inserted.
    bool holdsChildren(const MenuPlace& place) const override { return slotOf(place).submenu != nullptr; }
    void unplace(MenuPlace& parent, MenuPlace& gone) override;
    void releasePlace(MenuPlace& place) override;
    void childrenChanged(MenuPlace& parent) override;
    void closeView(MenuView& view) override;
    bool barShows(const MenuView& bar, Window& window) override;
    Result<std::unique_ptr<MenuView>> makeBar(Window& window) override;
    void attachBar(Window& window, MenuView& bar) override;
    void detachBar(MenuView& bar, Window* window) override;
    Result<void> showPopup(MenuNodeId menu, Window& window, std::optional<PhysicalPosition> at) override;
    void runEditItem(PredefinedMenuItem item, Window* window) override;
    void showAbout(const AboutMetadata& about, Window* window) override;

    HWND nativeOf(Window* window) { return window && hooks_.nativeWindow ? hooks_.nativeWindow(*window) : nullptr; }
    static std::unique_ptr<Win32View> newView(HMENU root, HWND window);
    UINT positionOf(const MenuPlace& p) const;
    std::optional<unsigned> takeCommand();
    void buildAccel(Win32View& view);
    std::optional<Activation> activationOf(unsigned command);
    using MenuHostCore::activationOf;

    Win32MenuHooks hooks_;
    // The pointers are not owning: releasePlace has to erase an entry before its slot is freed.
    std::unordered_map<unsigned, MenuSlot*> byCommand_;
    std::vector<unsigned> freeCommands_;
    unsigned nextCommand_ = kFirstCommand;
};

// Tears the views down here because a base destructor can no longer reach this class's overrides.
Win32MenuHostImpl::~Win32MenuHostImpl() {
    for (const auto& each : views()) {
        Win32View& view = viewOf(*each);
        forget(*view.root);
        if (view.accel) DestroyAcceleratorTable(view.accel);
        // A bar still shown stays with its window, which destroys it.
        HMENU root = slotOf(*view.root).submenu;
        if (view.kind == MenuView::Kind::Popup || !IsWindow(view.window) || GetMenu(view.window) != root)
            DestroyMenu(root);
    }
}

// Only tests whether the accelerator can be expressed in Windows keys; the keys themselves are
// worked out again in buildAccel.
Result<void> Win32MenuHostImpl::checkShortcut(const Accelerator& accelerator, const std::string& text) {
    auto keys = windowsShortcut(accelerator, text);
    if (!keys) return std::unexpected(keys.error());
    return {};
}

// ---- menu items ---------------------------------------------------------------------------

std::optional<unsigned> Win32MenuHostImpl::takeCommand() {
    // Returned numbers are used before new ones, so long-running programs that keep rebuilding
    // menus do not use up the range.
    if (!freeCommands_.empty()) {
        const unsigned id = freeCommands_.back();
        freeCommands_.pop_back();
        return id;
    }
    // After 0xEFFF is handed out the counter rests at 0xF000, and only returned numbers can be
    // given from then on.
    if (nextCommand_ > kLastCommand) return std::nullopt;
    return nextCommand_++;
}

// The position of a place's item in its menu: the shown siblings before it.
UINT Win32MenuHostImpl::positionOf(const MenuPlace& p) const {
    // Hidden siblings have no native item and are not counted: with children shown, hidden, shown,
    // the third is at position 1. The place must still be in its parent's list, otherwise the
    // result is the count of all shown siblings.
    UINT position = 0;
    if (!p.parent) return 0;
    for (const auto& sibling : p.parent->children) {
        if (sibling.get() == &p) break;
        if (slotOf(*sibling).shown) ++position;
    }
    return position;
}

// The new place is not in the parent's list yet, which is why the caller passes its index and
// positionOf cannot be used. The item gets empty text here; applyState writes the real one.
std::unique_ptr<MenuPlace> Win32MenuHostImpl::makePlace(const Node* node, MenuPlace& parent, std::size_t index) {
    auto p = std::make_unique<MenuSlot>();
    // Menus and hidden items are kept in the list (positions stay in step
    // with the children) but not shown.
    if (!node || node->state.kind == MenuNodeKind::Menu || isHiddenPredefined(node->state)) return p;
    const MenuNodeKind kind = node->state.kind;
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    if (isSeparator(node->state)) {
        item.fMask = MIIM_FTYPE;
        item.fType = MFT_SEPARATOR;
    } else if (kind == MenuNodeKind::Submenu) {
        // If this fails the item is inserted without a submenu, and holdsChildren answers false
        // for it.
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
            // Registered before the insertion. Should that fail, the number stays with the slot
            // until releasePlace returns it.
            byCommand_[*command] = p.get();
            item.fMask = MIIM_ID | MIIM_STRING;
            item.wID = *command;
        }
        item.dwTypeData = const_cast<wchar_t*>(L"");
    }
    // Its place among the shown siblings before it.
    UINT position = 0;
    // The second bound covers an index beyond the current children; the item then goes last.
    for (std::size_t i = 0; i < index && i < parent.children.size(); ++i)
        if (slotOf(*parent.children[i]).shown) ++position;
    if (InsertMenuItemW(slotOf(parent).submenu, position, TRUE, &item)) {
        p->shown = true;
    } else if (p->submenu) {
        // A submenu that no item opens belongs to no menu, so nobody else would destroy it.
        DestroyMenu(p->submenu);
        p->submenu = nullptr;
    }
    return p;
}

// Rewrites text, state and icon together, whichever of them changed. Places without a native item
// and separators have nothing to update.
void Win32MenuHostImpl::applyState(MenuPlace& place, const Node& node) {
    MenuSlot& p = slotOf(place);
    if (!p.shown || !p.parent || isSeparator(node.state)) return;
    const MenuNodeState& state = node.state;
    Win32View& view = viewOf(*p.view);
    std::wstring text = wide(state.text);
    // Windows sets the part after the tab in a column of its own, as in "Copy\tCtrl+C".
    if (auto shortcut = shownShortcut(state, node.shortcut)) text += L"\t" + wide(*shortcut);
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STRING | MIIM_STATE | MIIM_BITMAP;
    item.dwTypeData = text.data();
    item.fState = (state.enabled ? MFS_ENABLED : MFS_GRAYED) |
                  (state.kind == MenuNodeKind::Check && state.checked ? MFS_CHECKED : MFS_UNCHECKED);
    // An item without a command number cannot report a click, so it stays grey even when its node
    // is enabled.
    if (p.command == 0 && state.kind != MenuNodeKind::Submenu) item.fState = MFS_GRAYED;
    HBITMAP bitmap = nullptr;
    if ((state.kind == MenuNodeKind::Icon || state.kind == MenuNodeKind::Submenu) && state.icon)
        bitmap = menuBitmapFromImage(*state.icon, iconSizeFor(view.window));
    // A null bitmap is passed on as well, which removes an icon the item had before.
    item.hbmpItem = bitmap;
    SetMenuItemInfoW(slotOf(*p.parent).submenu, positionOf(p), TRUE, &item);
    // The old bitmap is deleted only after the item has been given the new one, so the menu does
    // not keep a dead handle.
    if (p.bitmap) DeleteObject(p.bitmap);
    p.bitmap = bitmap;
    // The shortcut or the node's state may have changed, so the table is rebuilt before its next
    // use.
    view.accelDirty = true;
    // Only the bar's top-level items are permanently on screen; drop-down menus are drawn when
    // they open.
    if (view.kind == MenuView::Kind::Bar && p.parent == view.root.get()) DrawMenuBar(view.window);
}

// Must run while `gone` is still in the parent's list, because positionOf counts its siblings
// there.
void Win32MenuHostImpl::unplace(MenuPlace& parent, MenuPlace& gone) {
    MenuSlot& slot = slotOf(gone);
    if (!slot.shown) return;
    // DeleteMenu also destroys the submenu the item opens.
    DeleteMenu(slotOf(parent).submenu, positionOf(gone), MF_BYPOSITION);
    // The handle is dead now; clearing it keeps later code from using or destroying it again.
    slot.submenu = nullptr;
}

// Gives back what the slot holds outside the menu itself. Each field is reset, so a second call
// does nothing and no number enters the free list twice.
void Win32MenuHostImpl::releasePlace(MenuPlace& place) {
    MenuSlot& p = slotOf(place);
    if (p.command) {
        byCommand_.erase(p.command);
        freeCommands_.push_back(p.command);
        p.command = 0;
    }
    if (p.bitmap) {
        DeleteObject(p.bitmap);
        p.bitmap = nullptr;
    }
}

void Win32MenuHostImpl::childrenChanged(MenuPlace& parent) {
    Win32View& view = viewOf(*parent.view);
    // An added or removed child may carry a shortcut.
    view.accelDirty = true;
    if (view.kind == MenuView::Kind::Bar && !parent.parent) DrawMenuBar(view.window);
}

// Replaces the view's table with one entry for each live item in the tree that has both a command
// number and a usable shortcut.
void Win32MenuHostImpl::buildAccel(Win32View& view) {
    view.accelDirty = false;
    if (view.accel) DestroyAcceleratorTable(view.accel);
    view.accel = nullptr;
    std::vector<ACCEL> entries;
    std::vector<MenuPlace*> stack{view.root.get()};
    while (!stack.empty()) {
        MenuPlace* p = stack.back();
        stack.pop_back();
        // Children are pushed before the checks below, since the root and submenus have no command
        // but may hold items that do.
        for (auto& child : p->children) stack.push_back(child.get());
        const unsigned command = slotOf(*p).command;
        if (!command || !p->live) continue;
        const Node* node = find(p->node);
        if (!node || !node->shortcut) continue;
        auto keys = windowsShortcut(*node->shortcut, "");
        if (!keys) continue;
        ACCEL entry{};
        // FVIRTKEY makes `key` a virtual-key code, which the modifier flags require. Ctrl+Shift+S
        // on command 7 becomes FVIRTKEY, FCONTROL and FSHIFT with the code of S and cmd 7.
        entry.fVirt = static_cast<BYTE>(FVIRTKEY | (keys->control ? FCONTROL : 0) | (keys->alt ? FALT : 0) |
                                        (keys->shift ? FSHIFT : 0));
        entry.key = keys->virtualKey;
        entry.cmd = static_cast<WORD>(command);
        entries.push_back(entry);
    }
    // An empty table cannot be created; a null `accel` stands for "no shortcuts".
    if (!entries.empty()) view.accel = CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
}

// ---- views ---------------------------------------------------------------------------------

std::unique_ptr<Win32View> Win32MenuHostImpl::newView(HMENU root, HWND window) {
    auto view = std::make_unique<Win32View>();
    view->window = window;
    auto slot = std::make_unique<MenuSlot>();
    slot->submenu = root;
    slot->shown = true;
    view->root = std::move(slot);
    return view;
}

// DestroyMenu takes the nested submenus along. A bar has to be off its window by now, or the
// window would be left with a dead menu.
void Win32MenuHostImpl::closeView(MenuView& closing) {
    Win32View& view = viewOf(closing);
    if (view.accel) DestroyAcceleratorTable(view.accel);
    DestroyMenu(slotOf(*view.root).submenu);
}

bool Win32MenuHostImpl::barShows(const MenuView& bar, Window& window) {
    return static_cast<const Win32View&>(bar).window == nativeOf(&window);
}

Result<std::unique_ptr<MenuView>> Win32MenuHostImpl::makeBar(Window& window) {
    HWND native = nativeOf(&window);
    // An empty pointer is a success without a bar, not an error. It also means attachBar needs no
    // check of the hook for bars made here.
    if (!native || !hooks_.setMenuBar) return std::unique_ptr<MenuView>();
    HMENU bar = CreateMenu();
    if (!bar) return std::unexpected(lastError("failed to create the menu bar"));
    return std::unique_ptr<MenuView>(newView(bar, native));
}

void Win32MenuHostImpl::attachBar(Window& window, MenuView& bar) {
    hooks_.setMenuBar(window, slotOf(*bar.root).submenu);
}

void Win32MenuHostImpl::detachBar(MenuView& bar, Window* window) {
    // The window lets go of the bar before it is destroyed.
    const Win32View& view = viewOf(bar);
    // Without the window object the native handle is used, and only if this bar is still the one
    // shown, so another menu is left in place. SetMenu does not destroy the menu it removes.
    if (window && hooks_.setMenuBar) hooks_.setMenuBar(*window, nullptr);
    else if (IsWindow(view.window) && GetMenu(view.window) == slotOf(*view.root).submenu) SetMenu(view.window, nullptr);
}

void Win32MenuHostImpl::windowDestroyed(Window& window) {
    if (MenuView* bar = barOf(window.label())) {
        const Win32View& view = viewOf(*bar);
        // Windows destroys an attached menu together with its window, so the bar is taken off
        // before its view is dropped.
        if (IsWindow(view.window) && GetMenu(view.window) == slotOf(*view.root).submenu) SetMenu(view.window, nullptr);
        dropView(*bar);
    }
}

// Blocks in the menu's own message loop until the menu closes, so other messages and posted work
// can run meanwhile.
Result<void> Win32MenuHostImpl::showPopup(MenuNodeId menu, Window& window, std::optional<PhysicalPosition> at) {
    HWND native = nativeOf(&window);
    if (!native || !IsWindowVisible(native)) return fail("the window is not shown");
    POINT point{};
    if (at) {
        point = {at->x, at->y};
        // The given position is relative to the client area: with that area's corner at (100, 50)
        // on the screen, (10, 20) becomes (110, 70).
        ClientToScreen(native, &point);
    } else {
        GetCursorPos(&point);
    }
    HMENU root = CreatePopupMenu();
    if (!root) return std::unexpected(lastError("failed to create the menu"));
    // The serial is kept instead of a pointer, as the view may be gone by the time the menu's loop
    // returns.
    const std::uint64_t serial = addView(newView(root, native), MenuView::Kind::Popup, menu, window.label()).serial;
    // The menu closes when the user clicks elsewhere only if its window is
    // in front; the empty message after it lets the next click through.
    SetForegroundWindow(native);
    // TPM_RETURNCMD makes the call return the chosen number instead of posting WM_COMMAND; 0 means
    // dismissed or failed.
    const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(root, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                                                           point.x, point.y, native, nullptr));
    PostMessageW(native, WM_NULL, 0, 0);
    // Resolved while the view still exists, because byCommand_ points into its slots. The action
    // runs only after the view is dropped, so it does not meet the closed menu.
    std::optional<Activation> activation = chosen ? activationOf(chosen) : std::nullopt;
    if (MenuView* view = viewBySerial(serial)) dropView(*view);
    if (activation) activate(*activation);
    return {};
}

// ---- activation ------------------------------------------------------------------------------

std::optional<MenuHostCore::Activation> Win32MenuHostImpl::activationOf(unsigned command) {
    // A number whose slot has been released is no longer found and leads to no action.
    auto it = byCommand_.find(command);
    if (it == byCommand_.end()) return std::nullopt;
    return activationOf(*it->second);
}

void Win32MenuHostImpl::command(unsigned id, Window& window) {
    auto activation = activationOf(id);
    // Only the items of the window's own bar reach it this way.
    if (!activation || activation->windowLabel != window.label()) return;
    activate(*activation);
}

bool Win32MenuHostImpl::translateAccelerator(MSG& message) {
    // Key presses with Alt arrive as WM_SYSKEYDOWN.
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
    // The key goes to the focused child, such as the web view, while the bar belongs to the
    // top-level window.
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    if (!root) return false;
    for (const auto& each : views()) {
        Win32View& view = viewOf(*each);
        if (view.kind != MenuView::Kind::Bar || view.window != root) continue;
        if (view.accelDirty) buildAccel(view);
        // TranslateAcceleratorW has WM_COMMAND handled before it returns, and that action may
        // change the views. Returning straight away keeps the loop from going on over a changed
        // list.
        return view.accel && TranslateAcceleratorW(root, view.accel, &message) != 0;
    }
    return false;
}

// ---- items the platform supplies ------------------------------------------------------------

void Win32MenuHostImpl::runEditItem(PredefinedMenuItem item, Window*) {
    switch (item) {
        // For letters the virtual-key code equals the capital letter's character code.
        case PredefinedMenuItem::Copy: sendKeys('C', false); break;
        case PredefinedMenuItem::Cut: sendKeys('X', false); break;
        case PredefinedMenuItem::Paste: sendKeys('V', false); break;
        case PredefinedMenuItem::SelectAll: sendKeys('A', false); break;
        case PredefinedMenuItem::Undo: sendKeys('Z', false); break;
        case PredefinedMenuItem::Redo: sendKeys('Y', false); break;
        default: break;
    }
}

// Without a native window the box simply has no owner.
void Win32MenuHostImpl::showAbout(const AboutMetadata& about, Window* window) { showAboutBox(about, nativeOf(window)); }

}  // namespace

std::unique_ptr<Win32MenuHost> createMenuHost(Win32MenuHooks hooks) {
    return std::make_unique<Win32MenuHostImpl>(std::move(hooks));
}

}  // namespace pelo::host::win32
