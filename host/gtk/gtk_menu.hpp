#pragma once
// Native menus of the Linux host: the nodes the core mirrors become GTK
// menu bars, menus and menu items (UI thread only).
//
// A node may sit in several menus, and a menu may be the bar of several
// windows and a context menu at once, so every place where a node shows gets
// widgets of its own; changes to a node reach all of them. A context menu is
// built when it pops up and dropped once it has closed.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "host/seam/host.hpp"
#include "host/seam/menu.hpp"
#include "host/common/menu_host_core.hpp"

namespace pelo::host::gtk {

// What the menus need from the windows, so that they know no window class.
struct GtkMenuHooks {
    // The top-level widget of a window; nullptr when it has none.
    std::function<GtkWindow*(Window&)> nativeWindow;
    // Puts `bar` above the window's content; nullptr removes the bar shown.
    std::function<void(Window&, GtkWidget* bar)> setMenuBar;
    // Every open window.
    std::function<std::vector<Window*>()> windows;
    // Ends the application (the "Quit" item).
    std::function<void()> quit;
};

class GtkMenuHost : public MenuHostCore {
public:
    using MenuHostCore::MenuHostCore;
};

std::unique_ptr<GtkMenuHost> createMenuHost(GtkMenuHooks hooks);

}  // namespace pelo::host::gtk
