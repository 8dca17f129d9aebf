#pragma once
// The part of a menu host that is the same on every platform: the node
// table, which menu bar each window shows (its own menu, else the
// application menu), the checks of every MenuHost call, the places where
// each node shows, and what an activated item does. A platform's host
// derives from it and supplies only what draws and reads its native menus,
// through the hooks below. UI thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "host/common/accelerator.hpp"
#include "host/seam/host.hpp"
#include "host/seam/menu.hpp"
#include "host/common/menu_tree.hpp"

namespace pelo::host {

struct MenuView;

// One place where a node shows: its item in one menu bar or menu; the root
// of a view stands for the menu itself. A host derives its own with the
// native item's handles.
struct MenuPlace {
    virtual ~MenuPlace() = default;
    MenuNodeId node = 0;
    bool live = true;  // false: the node is gone (or never was)
    MenuView* view = nullptr;
    MenuPlace* parent = nullptr;  // nullptr at the root of a view
    std::vector<std::unique_ptr<MenuPlace>> children;
};

// A menu bar of one window, or a context menu while it is up.
struct MenuView {
    enum class Kind { Bar, Popup };
    virtual ~MenuView() = default;
    Kind kind = Kind::Bar;
    std::uint64_t serial = 0;
    std::string windowLabel;
    MenuNodeId menu = 0;
    std::unique_ptr<MenuPlace> root;
};

// Predefined items no desktop but one has an equivalent of; they are kept
// out of sight.
bool isHiddenPredefined(const MenuNodeState& state);

class MenuHostCore : public MenuHost {
public:
    // What the menus need from the application.
    struct Hooks {
        // Every open window.
        std::function<std::vector<Window*>()> windows;
        // Ends the application (the "Quit" item).
        std::function<void()> quit;
    };

    explicit MenuHostCore(Hooks hooks);
    ~MenuHostCore() override;

    void setActivationHandler(ActivationHandler handler) override;
    Result<void> create(MenuNodeId node, const MenuNodeState& state) override;
    Result<void> update(MenuNodeId node, const MenuNodeState& state) override;
    Result<void> insert(MenuNodeId parent, std::size_t position, MenuNodeId child) override;
    Result<void> remove(MenuNodeId parent, std::size_t position) override;
    void destroy(MenuNodeId node) override;
    Result<void> popup(MenuNodeId menu, Window& window, std::optional<PhysicalPosition> at) override;
    Result<void> setAppMenu(std::optional<MenuNodeId> menu) override;
    Result<void> setWindowMenu(Window& window, std::optional<MenuNodeId> menu) override;

    // A window was made: it shows the application menu, if any.
    void windowCreated(Window& window);

protected:
    using Tree = MenuTree<Accelerator, MenuPlace>;
    using Node = Tree::Node;

    // What an activation needs once the menu it came from may be gone.
    struct Activation {
        MenuNodeId node = 0;
        std::string windowLabel;
        std::optional<PredefinedMenuItem> predefined;
        std::optional<AboutMetadata> about;
    };

    Node* find(MenuNodeId id) { return tree_.find(id); }
    Window* windowByLabel(const std::string& label) const;
    const std::vector<std::unique_ptr<MenuView>>& views() const { return views_; }
    MenuView* barOf(const std::string& label) const;
    MenuView* viewBySerial(std::uint64_t serial) const;

    // Takes a view the host has made (its root place holding the native
    // menu bar or menu), fills it with the items of `menu` and keeps it.
    MenuView& addView(std::unique_ptr<MenuView> view, MenuView::Kind kind, MenuNodeId menu, std::string windowLabel);
    // Forgets a view and everything in it, then lets the host close it.
    void dropView(MenuView& view);
    // Drops the records of a place and all below it (their nodes no longer
    // list them).
    void forget(MenuPlace& place);

    // What choosing the item at `place` does; nullopt when it does nothing
    // (its node is gone or disabled).
    std::optional<Activation> activationOf(const MenuPlace& place);
    // Reports the item to the core, then runs a predefined item's action.
    // The menus may have changed by the time it returns.
    void activate(const Activation& activation);

    // ---- what the host supplies ------------------------------------------------------

    // Refuses an accelerator the platform cannot bind; "invalid accelerator
    // `<text>`: ..." like parseAccelerator's own errors.
    virtual Result<void> checkShortcut(const Accelerator& accelerator, const std::string& text) = 0;
    // Makes the native item of a node (nullptr: a node that is gone) as the
    // child at `index` of `parent`, whose earlier children are in place.
    virtual std::unique_ptr<MenuPlace> makePlace(const Node* node, MenuPlace& parent, std::size_t index) = 0;
    // Shows the node's state at a place.
    virtual void applyState(MenuPlace& place, const Node& node) = 0;
    // Whether a submenu's place shows its children (it has a native menu).
    virtual bool holdsChildren(const MenuPlace& place) const = 0;
    // Takes the native item of `gone`, still a child of `parent`, out.
    virtual void unplace(MenuPlace& parent, MenuPlace& gone) = 0;
    // Lets go of what the host keeps for one place (it is being forgotten).
    virtual void releasePlace(MenuPlace& place) = 0;
    // The children of a place have changed.
    virtual void childrenChanged(MenuPlace& parent) { (void)parent; }
    // Closes a view the core has forgotten.
    virtual void closeView(MenuView& view) = 0;

    // Whether `bar` is shown in the window's current native window.
    virtual bool barShows(const MenuView& bar, Window& window) = 0;
    // A new empty menu bar for the window; nullptr when it has no native
    // window to show it in.
    virtual Result<std::unique_ptr<MenuView>> makeBar(Window& window) = 0;
    // Shows a filled bar in its window.
    virtual void attachBar(Window& window, MenuView& bar) = 0;
    // Takes a bar out of its window (`window` is nullptr when it is gone).
    virtual void detachBar(MenuView& bar, Window* window) = 0;
    // Shows `menu` (a menu or submenu that exists) as a context menu.
    virtual Result<void> showPopup(MenuNodeId menu, Window& window, std::optional<PhysicalPosition> at) = 0;
    // The node goes: context menus showing it close now, where they can.
    virtual void closePopupsOf(MenuNodeId menu) { (void)menu; }

    // The editing items (Copy, Cut, Paste, Select All, Undo, Redo) in the
    // page of `window`, which may be nullptr.
    virtual void runEditItem(PredefinedMenuItem item, Window* window) = 0;
    virtual void showAbout(const AboutMetadata& about, Window* window) = 0;
    // Minimize, Maximize, Fullscreen and Hide where the window itself cannot:
    // whether the window is maximized or fullscreen when it cannot tell, and
    // the change (`on`: it is maximized or fullscreen now).
    virtual bool nativeWindowState(Window& window, PredefinedMenuItem item) {
        (void)window, (void)item;
        return false;
    }
    virtual void nativeWindowItem(Window& window, PredefinedMenuItem item, bool on) { (void)window, (void)item, (void)on; }

private:
    std::optional<MenuNodeId> barMenuOf(const std::string& label) const;
    MenuPlace& placeNode(MenuNodeId id, MenuPlace& parent, std::size_t index);
    Result<void> refreshBar(Window& window);
    void removeBar(MenuView& bar, Window* window);
    void refreshAllBars();
    void runPredefined(const Activation& activation);

    Hooks hooks_;
    ActivationHandler handler_;
    Tree tree_;
    std::vector<std::unique_ptr<MenuView>> views_;
    std::optional<MenuNodeId> appMenu_;
    std::map<std::string, MenuNodeId> ownMenus_;  // by window label
    std::uint64_t nextSerial_ = 1;
};

}  // namespace pelo::host
