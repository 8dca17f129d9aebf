/*
 * Sends commands through the application command group and compares the whole JSON answer, success
 * or error, with the expected one. The fixture registers the group, and the tests address it by
 * group name, command name and arguments. Two tests look past the answer: one hands the returned
 * icon id on to the image group, the other reads the window state that a theme command changed.
 * The bundle marker test calls plain functions and needs no fixture.
 */
#include <gtest/gtest.h>

#include "commands/app_group.hpp"
#include "commands/image_group.hpp"
#include "unit/menus/command_fixture.hpp"

namespace pelo::commands {
namespace {

using testing::CommandFixture;
using testing::errorOf;

// Both groups are built on the same services, so a resource id handed out by an app command can be
// read back by an image command.
struct AppGroup : ::testing::Test {
    AppGroup() {
        f.add(makeAppGroup(f.services));
        f.add(makeImageGroup(f.services));
    }
    CommandFixture f;
};

TEST_F(AppGroup, FactsAndSwitchesWithoutEffect) {
    const std::vector<std::tuple<std::string, Json, Json>> cases = {
        {"name", Json::object(), "Vantorel Pelo"},
        {"version", Json::object(), "1.0.0"},
        {"identifier", Json::object(), "com.vantorel.pelo"},
        {"mirel_version", Json::object(), "2.0.0"},
        {"bundle_type", Json::object(), "nsis"},
        {"app_show", Json::object(), nullptr},
        {"app_hide", Json::object(), nullptr},
        {"fetch_data_store_identifiers", Json::object(), Json::array()},
        {"remove_data_store", {{"uuid", std::vector<int>(16, 7)}}, nullptr},
        {"set_dock_visibility", {{"visible", false}}, nullptr},
    };
    // The parentheses around the Json value keep the commas inside its braces from splitting the
    // macro arguments.
    for (const auto& [command, args, expected] : cases)
        EXPECT_EQ(f.call("app", command, args), (Json{{"ok", expected}})) << command;
}

TEST_F(AppGroup, ListenerCommandsAreNotOfferedAndArgumentsAreChecked) {
    EXPECT_EQ(f.call("app", "register_listener", {{"event", "x"}}), errorOf("Command register_listener not found"));
    EXPECT_EQ(f.call("app", "remove_listener"), errorOf("Command remove_listener not found"));
    EXPECT_EQ(f.call("app", "set_dock_visibility"), errorOf("command set_dock_visibility missing required key visible"));
    EXPECT_EQ(f.call("app", "remove_data_store", {{"uuid", std::vector<int>(15, 0)}}),
              errorOf("invalid args `uuid` for command `remove_data_store`: invalid length 15, expected 16 bytes"));
    EXPECT_EQ(f.call("app", "set_app_theme", {{"theme", "blue"}}),
              errorOf("invalid args `theme` for command `set_app_theme`: unknown variant `blue`, expected `light` or "
                      "`dark`"));
}

TEST(BundleMarker, CodesAndMalformedMarkers) {
    // A code counts only as a whole and in upper case: NSS gives nsis, while nss, NS and NSSX give
    // no kind.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"__MIREL_BUNDLE_TYPE_VAR_DEB", "deb"},      {"__MIREL_BUNDLE_TYPE_VAR_RPM", "rpm"},
        {"__MIREL_BUNDLE_TYPE_VAR_APP", "appimage"}, {"__MIREL_BUNDLE_TYPE_VAR_MSI", "msi"},
        {"__MIREL_BUNDLE_TYPE_VAR_NSS", "nsis"},     {"__MIREL_BUNDLE_TYPE_VAR_UNK", std::nullopt},
        {"__MIREL_BUNDLE_TYPE_VAR_nss", std::nullopt}, {"__MIREL_BUNDLE_TYPE_VAR_NS", std::nullopt},
        {"__MIREL_BUNDLE_TYPE_VAR_NSSX", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [marker, kind] : cases) EXPECT_EQ(bundleTypeFromMarker(marker), kind) << marker;
    // This build carries the NSIS code.
    EXPECT_EQ(bundleMarker(), "__MIREL_BUNDLE_TYPE_VAR_NSS");
}

TEST_F(AppGroup, DefaultWindowIconBecomesAnImageOfTheCaller) {
    const Json rid = f.value("app", "default_window_icon");
    // Without a usable id the image calls below would mean nothing, so the test stops here.
    ASSERT_TRUE(rid.is_number_unsigned()) << rid;
    const auto& icon = f.ctx->defaultWindowIcon;
    EXPECT_EQ(f.call("image", "size", {{"rid", rid}}), (Json{{"ok", {{"width", icon.width}, {"height", icon.height}}}}));
    EXPECT_EQ(f.call("image", "rgba", {{"rid", rid}}), (Json{{"ok", Json(icon.rgba)}}));
    // Reading size and rgba neither consumes the image nor adds another: one entry is left in the
    // table of the main webview.
    EXPECT_EQ(f.services.resources->webview("main")->size(), 1u);
}

TEST_F(AppGroup, AppThemeReachesEveryWindow) {
    f.addWindow("second");
    // Reads the theme through the runtime's call; an empty optional means that no theme is forced
    // on that window.
    auto forced = [&](const std::string& label) {
        return f.runtime.call([&] { return f.runtime.fakeWindow(label)->state.forcedTheme; }).value();
    };
    EXPECT_EQ(f.call("app", "set_app_theme", {{"theme", "dark"}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(forced("main"), host::Theme::Dark);
    EXPECT_EQ(forced("second"), host::Theme::Dark);
    // A null theme is a valid argument, unlike an unknown name, and takes the forced theme off
    // both windows.
    EXPECT_EQ(f.call("app", "set_app_theme", {{"theme", nullptr}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(forced("main"), std::nullopt);
    EXPECT_EQ(forced("second"), std::nullopt);
}

}  // namespace
}  // namespace pelo::commands
