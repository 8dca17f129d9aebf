#pragma once
// The "menu" command group: menus, submenus and items built by pages, kept
// in the calling web view's resource table and shown through the host's
// MenuHost.
//
//   new {kind, options?, handler?} -> [rid, id]     create_default -> [rid, id]
//   append / prepend {rid, kind, items}             insert {rid, kind, items, position}
//   remove {rid, kind, item: [rid, kind]}           remove_at {rid, kind, position} -> item or null
//   items {rid, kind} -> [[rid, id, kind], ...]     get {rid, kind, id} -> item or null
//   popup {rid, kind, window?, at?}
//   set_as_app_menu {rid} / set_as_window_menu {rid, window?} -> previous [rid, id] or null
//   text / set_text, is_enabled / set_enabled, set_accelerator, set_icon {rid, kind, ...}
//   is_checked / set_checked {rid, checked?}
//   set_as_windows_menu_for_nsapp / set_as_help_menu_for_nsapp {rid} -> null, no effect
//
// Every activation of an item made with a "handler" channel sends the item's
// menu id (a JSON string) on that channel.
#include <memory>

#include "bridge/command_group.hpp"
#include "commands/services.hpp"
#include "host/seam/menu.hpp"

namespace pelo::commands {

// `menus` stands in for the runtime's own MenuHost (runtime->menus()) when
// given.
std::shared_ptr<bridge::CommandGroup> makeMenuGroup(const ShellServices& services, host::MenuHost* menus = nullptr);

}  // namespace pelo::commands
