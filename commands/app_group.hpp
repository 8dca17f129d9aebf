#pragma once
// The "app" command group: facts about the application and a few
// application-wide switches.
//
//   name, version, identifier, mirel_version, bundle_type -> text (or null)
//   app_show, app_hide, set_dock_visibility {visible}      -> null, no effect
//   default_window_icon -> rid of a new image, or null
//   set_app_theme {theme: "light" | "dark" | null} -> null, every window
//   fetch_data_store_identifiers -> []; remove_data_store {uuid} -> null
//
// "register_listener" and "remove_listener" are named by the access data but
// not offered: they answer "Command {} not found".
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_group.hpp"
#include "commands/services.hpp"

namespace pelo::commands {

// The version of the shell layer itself (the command layer pages talk to).
inline constexpr std::string_view kMirelVersion = "2.0.0";

// The installer kind a bundle marker names: "__MIREL_BUNDLE_TYPE_VAR_" and a
// three-letter code, 27 characters in all. DEB, RPM, APP, MSI and NSS give
// "deb", "rpm", "appimage", "msi" and "nsis"; any other code, or a marker of
// another length, gives nullopt.
std::optional<std::string> bundleTypeFromMarker(std::string_view marker);
// The marker compiled into this executable, read at run time.
std::string bundleMarker();

std::shared_ptr<bridge::CommandGroup> makeAppGroup(const ShellServices& services);

}  // namespace pelo::commands
