/*
 * Sends the menu commands as JSON calls and checks both sides of each one: the reply the caller
 * gets and the node tree the fake menu host holds afterwards. A new object comes back as a [rid,
 * id] pair; the rid names it in the caller's resource table, the id finds its node in the host.
 * The image and resource commands are registered too, because icons can name images by rid and
 * items are closed as resources. Nodes are released by work queued for the UI thread, so a check
 * that one is gone or still there has to flush first.
 */
#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "commands/image_group.hpp"
#include "commands/menu_group.hpp"
#include "commands/resources_group.hpp"
#include "support/fake_menu.hpp"

namespace pelo::commands {
namespace {

using testing::CommandFixture;
using testing::errorOf;

std::string invalidId(const Json& rid) { return "The resource id " + rid.dump() + " is invalid."; }

struct Menus : ::testing::Test {
    Menus() {
        // The three groups work on the same services, so an image made by one group can be used by
        // another, and a menu item can be closed through the resource commands.
        f.add(makeMenuGroup(f.services, &host));
        f.add(makeImageGroup(f.services));
        f.add(makeResourcesGroup(f.services));
    }

    Json menu(const std::string& command, Json args) { return f.call("menu", command, std::move(args)); }
    // [rid, id] of a new object.
    Json make(const std::string& kind, Json options = nullptr, Json handler = nullptr) {
        Json args = {{"kind", kind}};
        // A null argument leaves its key out of the call altogether instead of sending null.
        if (!options.is_null()) args["options"] = std::move(options);
        if (!handler.is_null()) args["handler"] = std::move(handler);
        return f.value("menu", "new", args);
    }
    Json items(const Json& menu, const std::string& kind = "Menu") {
        // Only the first element of `menu` is read, so a bare [rid] array does as well as the pair
        // from make; nested submenus are listed that way. Each entry of the result is [rid, id,
        // kind].
        return f.value("menu", "items", {{"rid", menu[0]}, {"kind", kind}});
    }
    // The host's view of the node with this menu id.
    testing::FakeMenuHost::Node node(const std::string& id) {
        // Without this, a node whose release is still queued would be found as if it were alive.
        flush();
        auto number = host.findById(id);
        // This has to be EXPECT, since ASSERT works only in functions returning void. An unknown
        // id is reported as a failure and yields an empty node, so the test goes on without
        // reading an empty optional.
        EXPECT_TRUE(number) << id;
        return number ? host.node(*number).value_or(testing::FakeMenuHost::Node{}) : testing::FakeMenuHost::Node{};
    }
    std::vector<std::string> childTexts(const std::string& id) {
        std::vector<std::string> out;
        // node() returns a temporary, and looping directly over its member keeps that temporary
        // alive for the whole loop. Putting a further function call between the two could end its
        // life too early.
        for (auto child : node(id).children) out.push_back(host.node(child)->state.text);
        return out;
    }
    void activate(const std::string& id) {
        auto number = host.findById(id).value();
        // Runs on the UI thread, where a user's click would arrive, and has finished when this
        // returns.
        ASSERT_TRUE(f.runtime.call([&] { host.activate(number); }));
    }
    // Lets work queued for the UI thread (node releases) run.
    void flush() { ASSERT_TRUE(f.runtime.call([] {})); }

    // Declared before the fixture, whose menu group holds a pointer to it: members are destroyed
    // in reverse order, so the host outlives the commands that use it.
    testing::FakeMenuHost host;
    CommandFixture f;
};

TEST_F(Menus, NewAppendItemsGetAndRemoveAt) {
    const Json bar = make("Menu", {{"id", "bar"}});
    EXPECT_EQ(bar[1], "bar");
    const Json save = make("MenuItem", {{"id", "save"}, {"text", "Save"}, {"accelerator", "CmdOrCtrl+S"}});
    // One call carries the ways to name an item: an existing one as [rid, kind], a payload for a
    // new item, a predefined item by its `item` name, and a submenu whose own `items` are created
    // with it. A reply of {"ok": null} means success without a value.
    EXPECT_EQ(menu("append", {{"rid", bar[0]},
                              {"kind", "Menu"},
                              {"items",
                               {{save[0], "MenuItem"},
                                {{"id", "inline"}, {"text", "Inline"}},
                                {{"item", "Separator"}},
                                {{"id", "sub"}, {"text", "More"}, {"items", {{{"id", "deep"}, {"text", "Deep"}, {"checked", true}}}}}}}}),
              (Json{{"ok", nullptr}}));

    const Json listed = items(bar);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], (Json{save[0], "save", "MenuItem"}));
    EXPECT_EQ(listed[1][1], "inline");
    EXPECT_EQ(listed[1][2], "MenuItem");
    EXPECT_EQ(listed[2][2], "Predefined");
    // The rid given to the new submenu cannot be known beforehand, so it is compared with itself;
    // only the id and the kind are really checked.
    EXPECT_EQ(listed[3], (Json{listed[3][0], "sub", "Submenu"}));
    EXPECT_EQ(items(bar), listed);  // an item keeps its id in the caller's table
    const Json deep = items(Json::array({listed[3][0]}), "Submenu");
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0][1], "deep");
    // The payload names no kind: `checked` is what makes it a check item, as `items` made its
    // parent a submenu.
    EXPECT_EQ(deep[0][2], "Check");

    // The host mirrors the structure and the states.
    EXPECT_EQ(childTexts("bar"), (std::vector<std::string>{"Save", "Inline", "", "More"}));
    EXPECT_EQ(node("save").state.accelerator, "CmdOrCtrl+S");
    EXPECT_EQ(node("deep").state.kind, host::MenuNodeKind::Check);
    EXPECT_TRUE(node("deep").state.checked);

    EXPECT_EQ(menu("get", {{"rid", bar[0]}, {"kind", "Menu"}, {"id", "inline"}}), (Json{{"ok", listed[1]}}));
    // Only the menu's direct items are searched. "deep" exists, but inside the submenu, so the
    // answer is null and not an error.
    EXPECT_EQ(menu("get", {{"rid", bar[0]}, {"kind", "Menu"}, {"id", "deep"}}), (Json{{"ok", nullptr}}));

    // This leaves three items at positions 0 to 2, so position 3 in the next call is past the end;
    // remove_at answers that with null, unlike insert, which reports an error.
    EXPECT_EQ(menu("remove_at", {{"rid", bar[0]}, {"kind", "Menu"}, {"position", 1}}), (Json{{"ok", listed[1]}}));
    EXPECT_EQ(menu("remove_at", {{"rid", bar[0]}, {"kind", "Menu"}, {"position", 3}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(childTexts("bar"), (std::vector<std::string>{"Save", "", "More"}));
    // The remaining entries keep their rids, although two of them have moved up.
    EXPECT_EQ(items(bar), (Json{listed[0], listed[2], listed[3]}));
}

TEST_F(Menus, PrependInsertAndRemove) {
    const Json bar = make("Menu", {{"id", "bar"}});
    auto add = [&](const std::string& command, Json items, std::optional<int> position = std::nullopt) {
        Json args = {{"rid", bar[0]}, {"kind", "Menu"}, {"items", std::move(items)}};
        // Left out when not given, so that the missing-key error of insert can be provoked below.
        if (position) args["position"] = *position;
        return menu(command, args);
    };
    // The list grows as b d, then a b d, then a b c d with c at position 2. Position 4 then equals
    // the item count, so e goes to the end.
    ASSERT_EQ(add("append", {{{"text", "b"}}, {{"text", "d"}}}), (Json{{"ok", nullptr}}));
    ASSERT_EQ(add("prepend", {{{"text", "a"}}}), (Json{{"ok", nullptr}}));
    ASSERT_EQ(add("insert", {{{"text", "c"}}}, 2), (Json{{"ok", nullptr}}));
    ASSERT_EQ(add("insert", {{{"text", "e"}}}, 4), (Json{{"ok", nullptr}}));
    EXPECT_EQ(childTexts("bar"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(add("insert", {{{"text", "x"}}}, 9), errorOf("menu error: position 9 is past the end of the menu (5 items)"));
    EXPECT_EQ(add("insert", {{{"text", "x"}}}), errorOf("command insert missing required key position"));

    const Json c = items(bar)[2];
    // The listing gives [rid, id, kind], while remove takes [rid, kind], hence elements 0 and 2.
    const Json item = {c[0], c[2]};
    EXPECT_EQ(menu("remove", {{"rid", bar[0]}, {"kind", "Menu"}, {"item", item}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(childTexts("bar"), (std::vector<std::string>{"a", "b", "d", "e"}));
    // The rid is still valid after the removal, so the second attempt fails on membership in the
    // menu and not with an invalid resource id.
    EXPECT_EQ(menu("remove", {{"rid", bar[0]}, {"kind", "Menu"}, {"item", item}}),
              errorOf("menu error: the item is not in this menu"));
}

TEST_F(Menus, TextAndStateRoundTrips) {
    const Json item = make("MenuItem", {{"text", "Save"}});
    const Json check = make("Check", {{"text", "Wrap"}, {"checked", false}});
    const Json rid = item[0];
    // No id was given in the options, so the one that came back with the new object is needed to
    // find its node.
    const std::string id = item[1].get<std::string>();
    EXPECT_EQ(menu("set_text", {{"rid", rid}, {"kind", "MenuItem"}, {"text", "Save As"}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(menu("text", {{"rid", rid}, {"kind", "MenuItem"}}), (Json{{"ok", "Save As"}}));
    EXPECT_EQ(node(id).state.text, "Save As");

    EXPECT_EQ(menu("is_enabled", {{"rid", rid}, {"kind", "MenuItem"}}), (Json{{"ok", true}}));
    EXPECT_EQ(menu("set_enabled", {{"rid", rid}, {"kind", "MenuItem"}, {"enabled", false}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(menu("is_enabled", {{"rid", rid}, {"kind", "MenuItem"}}), (Json{{"ok", false}}));
    EXPECT_FALSE(node(id).state.enabled);

    EXPECT_EQ(menu("set_accelerator", {{"rid", rid}, {"kind", "MenuItem"}, {"accelerator", "Alt+F4"}}),
              (Json{{"ok", nullptr}}));
    EXPECT_EQ(node(id).state.accelerator, "Alt+F4");
    // An explicit null clears the accelerator; the node then holds no value rather than an empty
    // string.
    EXPECT_EQ(menu("set_accelerator", {{"rid", rid}, {"kind", "MenuItem"}, {"accelerator", nullptr}}),
              (Json{{"ok", nullptr}}));
    EXPECT_EQ(node(id).state.accelerator, std::nullopt);

    EXPECT_EQ(menu("set_checked", {{"rid", check[0]}, {"checked", true}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(menu("is_checked", {{"rid", check[0]}}), (Json{{"ok", true}}));
    EXPECT_TRUE(node(check[1].get<std::string>()).state.checked);

    // A refused change leaves the item as it was.
    host.failNext = "cannot show that";
    EXPECT_EQ(menu("set_text", {{"rid", rid}, {"kind", "MenuItem"}, {"text", "Lost"}}),
              errorOf("menu error: cannot show that"));
    // The text is still the one set before, so the stored state and the host's node do not drift
    // apart when the host refuses.
    EXPECT_EQ(menu("text", {{"rid", rid}, {"kind", "MenuItem"}}), (Json{{"ok", "Save As"}}));
}

TEST_F(Menus, ActivationSendsTheMenuIdOnTheHandlerChannel) {
    // The number after the colon is the callback that the activation scripts call, here 5.
    const Json item = make("MenuItem", {{"id", "save"}, {"text", "Save"}}, "__CHANNEL__:5");
    const Json check = make("Check", {{"id", "wrap"}, {"text", "Wrap"}, {"checked", false}}, "__CHANNEL__:6");
    const Json bar = make("Menu", {{"items", {{{"id", "inline"}, {"text", "x"}, {"handler", "__CHANNEL__:7"}}}}});
    // Reading the scripts also empties the list, so the comparison below sees only what the
    // activations send.
    f.scripts();

    activate("save");
    activate("save");
    activate("wrap");
    activate("inline");
    // The index counts messages per channel, not overall: the two clicks on "save" get 0 and 1,
    // while "wrap" and "inline" start at 0 again.
    EXPECT_EQ(f.scripts(), (std::vector<std::string>{
                               R"(window.__MIREL_INTERNALS__.runCallback(5, { message: "save", index: 0 }))",
                               R"(window.__MIREL_INTERNALS__.runCallback(5, { message: "save", index: 1 }))",
                               R"(window.__MIREL_INTERNALS__.runCallback(6, { message: "wrap", index: 0 }))",
                               R"(window.__MIREL_INTERNALS__.runCallback(7, { message: "inline", index: 0 }))",
                           }));
    // A check item's mark follows the user's clicks.
    EXPECT_EQ(menu("is_checked", {{"rid", check[0]}}), (Json{{"ok", true}}));
    // Nobody called set_checked here: the activation itself changed the mark from false to true,
    // in the host's node as well as in the command's answer.
    EXPECT_TRUE(node("wrap").state.checked);

    // When the page lets go of the item its channel ends, after two messages.
    EXPECT_EQ(f.call("resources", "close", {{"rid", item[0]}}), (Json{{"ok", nullptr}}));
    // The end message is sent when the node's release runs on the UI thread. Its index is 2, the
    // next one after messages 0 and 1. No menu holds the item, so its node goes too.
    flush();
    EXPECT_EQ(f.scripts(), (std::vector<std::string>{"window.__MIREL_INTERNALS__.runCallback(5, { end: true, index: 2 })"}));
    EXPECT_FALSE(host.findById("save"));
    (void)bar;
}

TEST_F(Menus, WrongKindsAndUnknownIds) {
    const Json bar = make("Menu");
    const Json item = make("MenuItem", {{"text", "a"}});
    const Json image = f.value("image", "new", {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}});
    // Each row is a command, its arguments and the complete reply. A rid of another type gives the
    // same error as one that does not exist. A kind that matches the rid but does not fit the
    // command, such as the text of a menu, is refused as unexpected instead. The other rows send
    // payloads, kinds or handlers that cannot be read.
    const std::vector<std::tuple<std::string, Json, Json>> cases = {
        {"text", {{"rid", bar[0]}, {"kind", "MenuItem"}}, errorOf(invalidId(bar[0]))},
        {"text", {{"rid", image}, {"kind", "MenuItem"}}, errorOf(invalidId(image))},
        {"text", {{"rid", 12345}, {"kind", "MenuItem"}}, errorOf(invalidId(12345))},
        {"is_checked", {{"rid", item[0]}}, errorOf(invalidId(item[0]))},
        {"items", {{"rid", item[0]}, {"kind", "Menu"}}, errorOf(invalidId(item[0]))},
        {"set_as_app_menu", {{"rid", item[0]}}, errorOf(invalidId(item[0]))},
        {"text", {{"rid", bar[0]}, {"kind", "Menu"}}, errorOf("unexpected menu item kind")},
        {"items", {{"rid", item[0]}, {"kind", "MenuItem"}}, errorOf("unexpected menu item kind")},
        {"append", {{"rid", bar[0]}, {"kind", "Menu"}, {"items", {{bar[0], "Menu"}}}}, errorOf("unexpected menu item kind")},
        {"append", {{"rid", bar[0]}, {"kind", "Menu"}, {"items", {{item[0], "Check"}}}}, errorOf(invalidId(item[0]))},
        {"append", {{"rid", bar[0]}, {"kind", "Menu"}, {"items", {{{"checked", true}}}}},
         errorOf("invalid args `items` for command `append`: missing field `text`")},
        {"append", {{"rid", bar[0]}, {"kind", "Menu"}, {"items", {42}}},
         errorOf("invalid args `items` for command `append`: invalid type: integer `42`, expected an existing item [rid, "
                 "kind] or a menu item payload")},
        {"text", {{"rid", item[0]}, {"kind", "Tray"}},
         errorOf("invalid args `kind` for command `text`: unknown variant `Tray`, expected one of `Menu`, `MenuItem`, "
                 "`Predefined`, `Submenu`, `Check`, `Icon`")},
        {"new", {{"kind", "Predefined"}}, errorOf("invalid args `options` for command `new`: missing field `item`")},
        {"new", {{"kind", "Predefined"}, {"options", {{"item", "Print"}}}},
         errorOf("invalid args `options` for command `new`: unknown variant `Print` of predefined menu item")},
        {"new", {{"kind", "MenuItem"}, {"handler", "__channel__:7"}},
         errorOf("invalid channel value `__channel__:7`, expected a string in the `__CHANNEL__:ID` format")},
        {"new", {{"kind", "MenuItem"}, {"handler", 7}},
         errorOf("invalid args `handler` for command `new`: invalid type: integer `7`, expected a string")},
    };
    for (const auto& [command, args, expected] : cases) EXPECT_EQ(menu(command, args), expected) << command << args;
    // The refused append calls above have left the menu empty.
    EXPECT_EQ(items(bar), Json::array());
}

TEST_F(Menus, AMenuCannotContainItself) {
    const Json outer = make("Submenu", {{"id", "outer"}, {"text", "Outer"}});
    // From here on inner holds outer, so putting inner anywhere below outer would close a loop.
    const Json inner = make("Submenu", {{"id", "inner"}, {"text", "Inner"}, {"items", {{outer[0], "Submenu"}}}});
    const std::string refused = "menu error: a menu cannot contain itself";
    EXPECT_EQ(menu("append", {{"rid", outer[0]}, {"kind", "Submenu"}, {"items", {{outer[0], "Submenu"}}}}), errorOf(refused));
    // The first payload is fine by itself, but the call is refused as a whole, so "ok" must not be
    // left in the menu.
    EXPECT_EQ(menu("append", {{"rid", outer[0]}, {"kind", "Submenu"}, {"items", {{{"text", "ok"}}, {inner[0], "Submenu"}}}}),
              errorOf(refused));
    // Here the loop runs through a submenu that the same call would create: outer, wrap, inner,
    // outer. Looking only at the direct items would not find it.
    EXPECT_EQ(menu("append", {{"rid", outer[0]}, {"kind", "Submenu"},
                              {"items", {{{"text", "wrap"}, {"items", {{inner[0], "Submenu"}}}}}}}),
              errorOf(refused));
    // Nothing of the refused calls stayed behind.
    EXPECT_EQ(items(outer, "Submenu"), Json::array());
    // The host's own tree is checked as well, since the listing alone would not show a node left
    // behind there.
    EXPECT_EQ(node("outer").children.size(), 0u);
}

TEST_F(Menus, IconsFromImagesOrPixels) {
    const Json image = f.value("image", "new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
    const Json item = make("Icon", {{"id", "ico"}, {"text", "Pic"}, {"icon", image}});
    ASSERT_TRUE(node("ico").state.icon);
    EXPECT_EQ(node("ico").state.icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));

    // Two pixels of four bytes each, so eight bytes for a width of 2 and a height of 1.
    const Json pixels = {{"rgba", {9, 9, 9, 9, 8, 8, 8, 8}}, {"width", 2}, {"height", 1}};
    auto setIcon = [&](Json icon) { return menu("set_icon", {{"rid", item[0]}, {"kind", "Icon"}, {"icon", std::move(icon)}}); };
    EXPECT_EQ(setIcon(pixels), (Json{{"ok", nullptr}}));
    EXPECT_EQ(node("ico").state.icon->width, 2u);
    EXPECT_EQ(setIcon("icon.png"), errorOf("expected RGBA image data, found a file path"));
    EXPECT_EQ(setIcon(Json::array({137, 80})), errorOf("expected RGBA image data, found raw bytes"));
    // The rid exists but names a menu item, and an icon given by rid has to be an image.
    EXPECT_EQ(setIcon(item[0]), errorOf(invalidId(item[0])));
    // The three refused values have left the two-pixel icon in place; only the null below removes
    // it.
    EXPECT_EQ(node("ico").state.icon->width, 2u);
    EXPECT_EQ(setIcon(nullptr), (Json{{"ok", nullptr}}));
    EXPECT_EQ(node("ico").state.icon, std::nullopt);
}

TEST_F(Menus, PopupAndMenuBars) {
    const Json bar = make("Menu", {{"id", "bar"}});
    const Json other = make("Menu", {{"id", "other"}});
    f.addWindow("second");

    EXPECT_EQ(menu("popup", {{"rid", bar[0]}, {"kind", "Menu"}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(menu("popup", {{"rid", bar[0]}, {"kind", "Menu"}, {"window", "second"}, {"at", {{"Physical", {{"x", 5}, {"y", -2}}}}}}),
              (Json{{"ok", nullptr}}));
    ASSERT_TRUE(f.runtime.call([&] { f.runtime.fakeWindow("main")->setScale(1.5); }));
    // Logical positions are scaled by the window's factor: 10 * 1.5 is 15, and 3.5 * 1.5 is 5.25,
    // which arrives as 5. The scale must be set before this call. The physical position above goes
    // through unchanged, negative values included.
    EXPECT_EQ(menu("popup", {{"rid", bar[0]}, {"kind", "Menu"}, {"at", {{"Logical", {{"x", 10}, {"y", 3.5}}}}}}),
              (Json{{"ok", nullptr}}));
    EXPECT_EQ(menu("popup", {{"rid", bar[0]}, {"kind", "Menu"}, {"window", "nope"}}), errorOf("window not found"));
    EXPECT_EQ(menu("popup", {{"rid", bar[0]}, {"kind", "Menu"}, {"at", {{"Pixels", {{"x", 1}, {"y", 1}}}}}}),
              errorOf("invalid args `at` for command `popup`: unknown variant `Pixels`, expected `Physical` or `Logical`"));
    const auto popups = host.popups();
    // The unknown window and the unknown position variant failed before reaching the host, so only
    // three of the five calls are recorded.
    ASSERT_EQ(popups.size(), 3u);
    EXPECT_EQ(popups[0].window, "main");
    EXPECT_EQ(popups[0].at, std::nullopt);
    EXPECT_EQ(popups[1].window, "second");
    EXPECT_EQ(popups[1].at, (host::PhysicalPosition{5, -2}));
    EXPECT_EQ(popups[2].at, (host::PhysicalPosition{15, 5}));

    EXPECT_EQ(menu("set_as_app_menu", {{"rid", bar[0]}}), (Json{{"ok", nullptr}}));
    // The reply is the menu that was replaced, as the same [rid, id] pair its creation gave; the
    // first call had nothing to replace and got null.
    EXPECT_EQ(menu("set_as_app_menu", {{"rid", other[0]}}), (Json{{"ok", bar}}));
    EXPECT_EQ(host.appMenu(), host.findById("other"));

    EXPECT_EQ(menu("set_as_window_menu", {{"rid", bar[0]}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(menu("set_as_window_menu", {{"rid", other[0]}, {"window", "main"}}), (Json{{"ok", bar}}));
    // The second window had no menu of its own, so the reply is null even though an app menu is
    // set: the app menu does not count as the window's previous menu.
    EXPECT_EQ(menu("set_as_window_menu", {{"rid", bar[0]}, {"window", "second"}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(host.windowMenu("main"), host.findById("other"));
    EXPECT_EQ(host.windowMenu("second"), host.findById("bar"));

    // Another platform's application menus: null whatever the id names (a
    // submenu, a menu, nothing), once the id reads as one.
    const Json sub = make("Submenu", {{"text", "Window"}});
    for (const char* command : {"set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp"}) {
        // The last number fits into 32 bits but names no resource, and it still gets null, so
        // these commands do not look the rid up.
        for (const Json& rid : {sub[0], bar[0], Json(4242424242u)})
            EXPECT_EQ(menu(command, {{"rid", rid}}), (Json{{"ok", nullptr}})) << command << " " << rid;
        EXPECT_EQ(menu(command, Json::object()), errorOf(std::string("command ") + command + " missing required key rid"));
        // A number written as a string is refused, not converted.
        EXPECT_EQ(menu(command, {{"rid", "7"}}),
                  errorOf(std::string("invalid args `rid` for command `") + command +
                          "`: invalid type: string \"7\", expected u32"));
    }
    EXPECT_EQ(host.windowMenu("main"), host.findById("other"));
}

TEST_F(Menus, DefaultMenuAndHostFailures) {
    const Json def = f.value("menu", "create_default");
    const Json top = items(def);
    // ASSERT rather than EXPECT, because top[4] is read further down and must exist.
    ASSERT_EQ(top.size(), 5u);
    std::vector<std::string> texts;
    for (const Json& entry : top) {
        EXPECT_EQ(entry[2], "Submenu");
        texts.push_back(f.value("menu", "text", {{"rid", entry[0]}, {"kind", "Submenu"}}).get<std::string>());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
    const Json help = items(Json::array({top[4][0]}), "Submenu");
    EXPECT_EQ(f.value("menu", "text", {{"rid", help[0][0]}, {"kind", "Predefined"}}), "About Vantorel Pelo");

    // The table's size before the refused creation; the same size afterwards shows that no entry
    // was left for an item the host would not make.
    const std::size_t kept = f.services.resources->webview("main")->size();
    host.failNext = "unknown accelerator `Hyper+Q`";
    EXPECT_EQ(menu("new", {{"kind", "MenuItem"}, {"options", {{"text", "Q"}, {"accelerator", "Hyper+Q"}}}}),
              errorOf("menu error: unknown accelerator `Hyper+Q`"));
    EXPECT_EQ(f.services.resources->webview("main")->size(), kept);
}

TEST_F(Menus, ClosedItemsLiveOnInTheirMenusAndGoWithThem) {
    const Json bar = make("Menu", {{"id", "bar"}});
    const Json item = make("MenuItem", {{"id", "kept"}, {"text", "Kept"}});
    ASSERT_EQ(menu("append", {{"rid", bar[0]}, {"kind", "Menu"}, {"items", {{item[0], "MenuItem"}, {{"text", "x"}}}}}),
              (Json{{"ok", nullptr}}));
    EXPECT_EQ(f.call("resources", "close", {{"rid", item[0]}}), (Json{{"ok", nullptr}}));
    flush();
    // Closing dropped only the caller's entry. The menu still holds the item, so its node stays,
    // unlike the item without a menu in the activation test.
    EXPECT_TRUE(host.findById("kept"));
    EXPECT_EQ(items(bar).size(), 2u);  // the item is in the table again, under a new id

    // Dropping the web view's table drops the menu and so its items.
    f.services.resources->dropWebview("main");
    flush();
    // Counts every node the host still has, so the menu, the item closed earlier and the one
    // created inside append must all be gone.
    EXPECT_EQ(host.liveNodes(), 0u);
}

}  // namespace
}  // namespace pelo::commands
