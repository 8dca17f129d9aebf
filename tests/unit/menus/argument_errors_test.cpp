// Argument errors every command group shares: a raw-bytes body where named
// arguments were expected, and JSON null given for a required argument.
#include <gtest/gtest.h>

#include "commands/app_group.hpp"
#include "commands/image_group.hpp"
#include "commands/menu_group.hpp"
#include "commands/path_group.hpp"
#include "commands/resources_group.hpp"
#include "commands/webview_group.hpp"
#include "commands/window_group.hpp"
#include "unit/menus/command_fixture.hpp"

namespace pelo::commands {
namespace {

using testing::CommandFixture;
using testing::errorOf;

struct AllGroups : ::testing::Test {
    AllGroups() {
        f.add(makePathGroup(f.services));
        f.add(makeWindowGroup(f.services, {}));
        f.add(makeWebviewGroup(f.services, {}));
        f.add(makeAppGroup(f.services));
        f.add(makeResourcesGroup(f.services));
        f.add(makeImageGroup(f.services));
        f.add(makeMenuGroup(f.services));
    }
    Json raw(const std::string& group, const std::string& command) {
        return f.callWith(group, command, bridge::CallBody::fromBytes(R"({"theme":"dark"})"));
    }
    std::optional<host::Theme> forcedTheme() {
        return f.runtime.call([&] { return f.runtime.fakeWindow("main")->state.forcedTheme; }).value();
    }
    CommandFixture f;
};

std::string bytesPayload(const std::string& command, const std::string& key) {
    return "command " + command + " expected a value for key " + key + " but the IPC call used a bytes payload";
}

TEST_F(AllGroups, ARawBodyFailsAtTheFirstArgumentInEveryGroup) {
    // [group, command, first argument the command reads]. The body is JSON
    // text sent as raw bytes, which is still no argument object.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"path", "resolve_directory", "directory"},
        {"path", "join", "paths"},
        {"path", "basename", "path"},
        {"window", "set_title", "label"},
        {"window", "create", "options"},
        {"webview", "print", "label"},
        {"webview", "create_webview_window", "options"},
        {"app", "set_app_theme", "theme"},
        {"app", "set_dock_visibility", "visible"},
        {"app", "remove_data_store", "uuid"},
        {"resources", "close", "rid"},
        {"image", "new", "rgba"},
        {"image", "size", "rid"},
        {"menu", "new", "kind"},
        {"menu", "append", "rid"},
        {"menu", "set_as_help_menu_for_nsapp", "rid"},
    };
    for (const auto& [group, command, key] : cases)
        EXPECT_EQ(raw(group, command), errorOf(bytesPayload(command, key))) << group << "|" << command;

    // A theme sent as raw bytes changes no window.
    ASSERT_TRUE(f.call("window", "set_theme", {{"value", "light"}}).contains("ok"));
    EXPECT_EQ(raw("app", "set_app_theme"), errorOf(bytesPayload("set_app_theme", "theme")));
    EXPECT_EQ(forcedTheme(), host::Theme::Light);

    // Commands that read no argument answer as they always do.
    EXPECT_EQ(raw("app", "name"), (Json{{"ok", "Vantorel Pelo"}}));
    EXPECT_EQ(raw("window", "get_all_windows"), (Json{{"ok", Json::array({"main"})}}));
    EXPECT_TRUE(raw("menu", "create_default").contains("ok"));
}

TEST_F(AllGroups, NullForARequiredArgumentFailsToDecode) {
    // [group, command, arguments, error]
    const std::vector<std::tuple<std::string, std::string, Json, std::string>> cases = {
        {"window", "set_title", {{"value", nullptr}},
         "invalid args `value` for command `set_title`: invalid type: null, expected a string"},
        {"window", "set_size", {{"value", nullptr}},
         "invalid args `value` for command `set_size`: invalid type: null, expected a Size: an object with the "
         "single member `Physical` or `Logical`"},
        {"window", "create", {{"options", nullptr}}, "invalid args `options` for command `create`: "},
        {"webview", "set_webview_zoom", {{"value", nullptr}},
         "invalid args `value` for command `set_webview_zoom`: invalid type: null, expected f64"},
        {"app", "set_dock_visibility", {{"visible", nullptr}},
         "invalid args `visible` for command `set_dock_visibility`: invalid type: null, expected a boolean"},
        {"path", "join", {{"paths", nullptr}},
         "invalid args `paths` for command `join`: invalid type: null, expected a sequence"},
        {"resources", "close", {{"rid", nullptr}},
         "invalid args `rid` for command `close`: invalid type: null, expected u32"},
        {"image", "new", {{"rgba", nullptr}, {"width", 1}, {"height", 1}},
         "invalid args `rgba` for command `new`: invalid type: null, expected a sequence of bytes"},
        {"menu", "new", {{"kind", nullptr}},
         "invalid args `kind` for command `new`: invalid type: null, expected a menu item kind"},
        {"menu", "remove", {{"rid", nullptr}, {"kind", "Menu"}, {"item", nullptr}},
         "invalid args `rid` for command `remove`: invalid type: null, expected u32"},
    };
    for (const auto& [group, command, args, error] : cases) {
        const Json answer = f.call(group, command, args);
        ASSERT_TRUE(answer.contains("error")) << group << "|" << command << " " << answer;
        EXPECT_TRUE(answer["error"].get<std::string>().starts_with(error)) << group << "|" << command << " " << answer;
    }

    // Where the command takes null ("or null", "label"), null still means
    // absent.
    const std::vector<std::tuple<std::string, std::string, Json>> accepted = {
        {"window", "set_theme", {{"value", nullptr}}},
        {"window", "set_min_size", {{"label", nullptr}, {"value", nullptr}}},
        {"window", "title", {{"label", nullptr}}},
        {"app", "set_app_theme", {{"theme", nullptr}}},
        {"path", "basename", {{"path", "a/b.txt"}, {"ext", nullptr}}},
    };
    for (const auto& [group, command, args] : accepted)
        EXPECT_TRUE(f.call(group, command, args).contains("ok")) << group << "|" << command << " " << args;
}

TEST_F(AllGroups, NullForARequiredNestedFieldFailsToDecode) {
    // Members of objects inside an argument read as the arguments do: a
    // required member given as null reaches its decoder, it is not missing.
    const Json menuBar = f.value("menu", "new", {{"kind", "Menu"}});
    const Json bar = {{"rid", menuBar[0]}, {"kind", "Menu"}};
    auto with = [](Json args, const Json& more) {
        args.update(more);
        return args;
    };
    // [group, command, arguments, error]
    const std::vector<std::tuple<std::string, std::string, Json, std::string>> cases = {
        // Menu item payloads, new and nested in submenus.
        {"menu", "append", with(bar, {{"items", {{{"text", nullptr}}}}}),
         "invalid args `items` for command `append`: invalid type: null, expected a string"},
        {"menu", "append", with(bar, {{"items", {{{"text", nullptr}, {"checked", true}}}}}),
         "invalid args `items` for command `append`: invalid type: null, expected a string"},
        {"menu", "append", with(bar, {{"items", {{{"text", nullptr}, {"items", Json::array()}}}}}),
         "invalid args `items` for command `append`: invalid type: null, expected a string"},
        {"menu", "insert", with(bar, {{"position", 0}, {"items", {{{"text", "a"}, {"items", {{{"text", nullptr}}}}}}}}),
         "invalid args `items` for command `insert`: invalid type: null, expected a string"},
        {"menu", "new", {{"kind", "Submenu"}, {"options", {{"text", "a"}, {"items", {{{"text", nullptr}}}}}}},
         "invalid args `options` for command `new`: invalid type: null, expected a string"},
        {"menu", "new", {{"kind", "Predefined"}, {"options", {{"item", nullptr}}}},
         "invalid args `options` for command `new`: invalid type: null, expected a predefined menu item"},
        // Images, positions, sizes and other records.
        {"menu", "append", with(bar, {{"items", {{{"text", "a"}, {"icon", {{"rgba", nullptr}, {"width", 1}, {"height", 1}}}}}}}),
         "invalid args `items` for command `append`: invalid type: null, expected a sequence of bytes"},
        {"menu", "popup", with(bar, {{"at", {{"Physical", {{"x", nullptr}, {"y", 0}}}}}}),
         "invalid args `at` for command `popup`: invalid type: null, expected i32"},
        {"window", "set_icon", {{"value", {{"rgba", {0, 0, 0, 0}}, {"width", nullptr}, {"height", 1}}}},
         "invalid args `value` for command `set_icon`: invalid type: null, expected u32"},
        {"window", "set_size", {{"value", {{"Physical", {{"width", nullptr}, {"height", 1}}}}}},
         "invalid args `value` for command `set_size`: invalid type: null, expected u32"},
        {"window", "set_position", {{"value", {{"Logical", {{"x", 1}, {"y", nullptr}}}}}},
         "invalid args `value` for command `set_position`: invalid type: null, expected f64"},
        {"window", "request_user_attention", {{"value", {{"type", nullptr}}}},
         "invalid args `value` for command `request_user_attention`: invalid type: null, expected a string"},
        {"webview", "set_webview_size", {{"value", {{"Logical", {{"width", 1}, {"height", nullptr}}}}}},
         "invalid args `value` for command `set_webview_size`: invalid type: null, expected f64"},
        // Effects and colours are read by the window settings' own readers.
        {"window", "set_effects", {{"value", {{"effects", nullptr}}}},
         "invalid args `value` for command `set_effects`: invalid type for field `effects`: expected an array of "
         "effect names"},
        {"window", "set_effects",
         {{"value", {{"effects", Json::array()}, {"color", {{"red", 0}, {"green", nullptr}, {"blue", 0}}}}}},
         "invalid args `value` for command `set_effects`: invalid value for field `color`: invalid color component "
         "`green`: expected an integer from 0 to 255"},
        {"window", "set_background_color", {{"value", {{"red", nullptr}, {"green", 0}, {"blue", 0}}}},
         "invalid args `value` for command `set_background_color`: invalid color component `red`: expected an "
         "integer from 0 to 255"},
    };
    for (const auto& [group, command, args, error] : cases)
        EXPECT_EQ(f.call(group, command, args), errorOf(error)) << group << "|" << command << " " << args;
    // None of the refused items was added.
    EXPECT_EQ(f.value("menu", "items", bar), Json::array());

    // Optional members (and those the chosen kind does not need) still take
    // null as absent.
    const std::vector<std::tuple<std::string, std::string, Json>> accepted = {
        {"menu", "new", {{"kind", "MenuItem"}, {"options", {{"id", nullptr}, {"text", nullptr}, {"enabled", nullptr}}}}},
        {"menu", "new", {{"kind", "Check"}, {"options", {{"text", "a"}, {"checked", nullptr}}}}},
        {"menu", "new", {{"kind", "Icon"}, {"options", {{"text", "a"}, {"icon", nullptr}}}}},
        {"menu", "new", {{"kind", "Predefined"}, {"options", {{"item", {{"About", {{"name", nullptr}}}}}}}}},
        {"menu", "new", {{"kind", "Predefined"}, {"options", {{"item", {{"About", nullptr}}}}}}},
        // A null member chooses no kind: these are plain items.
        {"menu", "append", with(bar, {{"items", {{{"text", "a"}, {"checked", nullptr}, {"icon", nullptr}}}}})},
        {"menu", "append", with(bar, {{"items", {{{"text", "b"}, {"items", nullptr}, {"accelerator", nullptr}}}}})},
        {"window", "set_size_constraints", {{"value", {{"minWidth", nullptr}, {"maxHeight", nullptr}}}}},
        {"window", "set_progress_bar", {{"value", {{"status", nullptr}, {"progress", nullptr}}}}},
        {"window", "set_effects", {{"value", {{"effects", Json::array()}, {"state", nullptr}, {"color", nullptr}}}}},
    };
    for (const auto& [group, command, args] : accepted)
        EXPECT_TRUE(f.call(group, command, args).contains("ok")) << group << "|" << command << " " << args;
}

}  // namespace
}  // namespace pelo::commands
