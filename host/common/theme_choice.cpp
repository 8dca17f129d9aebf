/*
 * Reduces desktop theme signals to light or dark, and decides whether a desktop switch changes a
 * window's theme. The functions keep no state, and light is the answer whenever the conditions for
 * dark do not hold.
 */
#include "host/common/theme_choice.hpp"

#include <algorithm>
#include <cctype>

namespace pelo::host {

namespace {

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    // Without this check, a name shorter than the suffix would start the comparison before the
    // text's first character.
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

bool namesDarkVariant(std::string_view name) {
    return endsWithNoCase(name, "-dark") || endsWithNoCase(name, ":dark");
}

}  // namespace

Theme gtkDesktopTheme(std::string_view themeName, bool preferDark, std::string_view envTheme) {
    if (preferDark || namesDarkVariant(themeName) || namesDarkVariant(envTheme)) return Theme::Dark;
    return Theme::Light;
}

Theme windowsDesktopTheme(std::optional<std::uint32_t> appsUseLightTheme, bool darkModeAllowed, bool highContrast) {
    // An absent value does not equal 0, so a missing setting gives light.
    if (appsUseLightTheme == 0u && darkModeAllowed && !highContrast) return Theme::Dark;
    return Theme::Light;
}

std::optional<Theme> desktopThemeChange(const std::optional<Theme>& forced, Theme current, Theme desktop) {
    if (forced || desktop == current) return std::nullopt;
    return desktop;
}

}  // namespace pelo::host
