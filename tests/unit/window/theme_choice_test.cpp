#include <gtest/gtest.h>

#include "host/common/theme_choice.hpp"

namespace pelo::host {
namespace {

TEST(UnitThemeChoice, DesktopThemeFromGtkSettings) {
    struct Case {
        const char* themeName;
        bool preferDark;
        const char* envTheme;
        Theme expected;
    };
    const Case cases[] = {
        {"Adwaita", false, "", Theme::Light},
        {"", false, "", Theme::Light},
        {"Adwaita", true, "", Theme::Dark},          // the application preference alone
        {"Adwaita-dark", false, "", Theme::Dark},    // a dark variant by name
        {"Yaru-Dark", false, "", Theme::Dark},       // any letter case
        {"Adwaita:dark", false, "", Theme::Dark},
        {"dark", false, "", Theme::Light},           // a theme called "dark" is no variant
        {"Darkness", false, "", Theme::Light},
        {"Adwaita-darker", false, "", Theme::Light},
        {"Adwaita", false, "Adwaita:dark", Theme::Dark},  // the GTK_THEME override
        {"Adwaita-dark", false, "Adwaita", Theme::Dark},
        {"Adwaita", false, "Adwaita", Theme::Light},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gtkDesktopTheme(c.themeName, c.preferDark, c.envTheme), c.expected)
            << "'" << c.themeName << "' preferDark=" << c.preferDark << " env='" << c.envTheme << "'";
}

TEST(UnitThemeChoice, WindowsDesktopThemeFromTheAppModeValue) {
    struct Case {
        std::optional<std::uint32_t> appsUseLightTheme;  // nullopt: the value is absent
        bool darkModeAllowed;
        bool highContrast;
        Theme expected;
    };
    const Case cases[] = {
        {0u, true, false, Theme::Dark},
        {1u, true, false, Theme::Light},
        {std::nullopt, true, false, Theme::Light},  // a fresh profile has no value
        {2u, true, false, Theme::Light},            // only 0 asks for dark
        {0u, false, false, Theme::Light},           // dark mode not allowed for the process
        {0u, true, true, Theme::Light},             // high contrast wins
        {1u, true, true, Theme::Light},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowsDesktopTheme(c.appsUseLightTheme, c.darkModeAllowed, c.highContrast), c.expected)
            << "value=" << (c.appsUseLightTheme ? std::to_string(*c.appsUseLightTheme) : "absent")
            << " allowed=" << c.darkModeAllowed << " highContrast=" << c.highContrast;
}

TEST(UnitThemeChoice, OnlyAWindowFollowingTheDesktopAnnouncesADifferentTheme) {
    EXPECT_EQ(desktopThemeChange(std::nullopt, Theme::Light, Theme::Dark), Theme::Dark);
    EXPECT_EQ(desktopThemeChange(std::nullopt, Theme::Dark, Theme::Light), Theme::Light);
    EXPECT_EQ(desktopThemeChange(std::nullopt, Theme::Dark, Theme::Dark), std::nullopt);
    // A forced theme hides every desktop switch, even one that differs.
    EXPECT_EQ(desktopThemeChange(Theme::Light, Theme::Light, Theme::Dark), std::nullopt);
    EXPECT_EQ(desktopThemeChange(Theme::Dark, Theme::Dark, Theme::Light), std::nullopt);
}

}  // namespace
}  // namespace pelo::host
