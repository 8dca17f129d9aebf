#pragma once
// Native menus of the Windows host: the nodes the core mirrors become menu
// bars (HMENU), drop-down and context menus, with accelerator tables for the
// shortcuts of the bar items (UI thread only).
//
// As in the Linux host, every place where a node shows gets an item of its
// own; changes to a node reach all of them. A context menu is built when it
// pops up and dropped once it has closed.
#include <functional>
#include <memory>
#include <vector>

#include "host/seam/host.hpp"
#include "host/seam/menu.hpp"
#include "host/common/menu_host_core.hpp"
#include "host/win32/win32_api.hpp"

namespace pelo::host::win32 {

// What the menus need from the windows, so that they know no window class.
struct Win32MenuHooks {
    // The native window of a window; nullptr when it has none.
    std::function<HWND(Window&)> nativeWindow;
    // Shows `bar` as the window's menu bar; nullptr removes the bar shown.
    std::function<void(Window&, HMENU bar)> setMenuBar;
    // Every open window.
    std::function<std::vector<Window*>()> windows;
    // Ends the application (the "Quit" item).
    std::function<void()> quit;
};

class Win32MenuHost : public MenuHostCore {
public:
    using MenuHostCore::MenuHostCore;
    // A window is being destroyed: its bar and context menus go.
    virtual void windowDestroyed(Window& window) = 0;
    // A menu item or accelerator of `window` was chosen (WM_COMMAND).
    virtual void command(unsigned id, Window& window) = 0;
    // Lets the accelerators of the bar of the message's window act on a key
    // press; true when one did (the message is then not dispatched).
    virtual bool translateAccelerator(MSG& message) = 0;
};

std::unique_ptr<Win32MenuHost> createMenuHost(Win32MenuHooks hooks);

}  // namespace pelo::host::win32
