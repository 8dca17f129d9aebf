#pragma once
// Which theme a window shows: a forced one, or the desktop's.
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/seam/host.hpp"

namespace pelo::host {

// The desktop theme as a GTK desktop states it: dark when applications are
// asked to prefer dark variants, when the theme name is a dark variant
// ("Adwaita-dark", "Foo-Dark"), or when the GTK_THEME override (`envTheme`,
// empty when unset) names a dark variant ("Adwaita:dark").
Theme gtkDesktopTheme(std::string_view themeName, bool preferDark, std::string_view envTheme);

// The desktop theme as Windows states it: dark when the per-user value
// "AppsUseLightTheme" (`appsUseLightTheme`, nullopt when absent) is 0, the
// process may use dark mode and high contrast is off; light otherwise. High
// contrast brings its own colours, which a dark title bar would fight.
Theme windowsDesktopTheme(std::optional<std::uint32_t> appsUseLightTheme, bool darkModeAllowed, bool highContrast);

// The theme change a desktop theme switch announces for a window: none while
// the window's theme is forced or when the desktop theme equals the window's
// current one; the new theme otherwise.
std::optional<Theme> desktopThemeChange(const std::optional<Theme>& forced, Theme current, Theme desktop);

}  // namespace pelo::host
