/*
 * Checks how permission manifests and capabilities become the map of commands that a web view may
 * call. The ShippedAccess tests read one shared AccessData from createAccessData and pin down its
 * catalogue, its resolved grants and the lookups over both. The ResolveCapability tests build
 * manifests of their own, some of them altered, and pass them with a small capability to
 * resolveCapability, so the shared data stays as it was. The last test goes through createContext
 * and finds the same access data there beside the assets. Two spellings meet throughout: the
 * permission core:window:allow-inner-size grants the command key plugin:window|inner_size.
 */
#include "context/access.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "context/packed_assets.hpp"

namespace pelo::context {
namespace {

// The test compares this list element by element with the keys as the map yields them, so a new
// entry must go in at its sorted place, not at the end. There are 88 entries, the number the
// context test at the end expects too; a change to the default permissions has to update both.
const std::vector<std::string> kExpectedAllowedKeys = {
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|mirel_version", "plugin:app|name",
    "plugin:app|register_listener", "plugin:app|remove_listener", "plugin:app|version", "plugin:event|emit",
    "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten", "plugin:image|from_bytes",
    "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba", "plugin:image|size",
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
    "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
    "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu", "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
    "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
    "plugin:resources|close", "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id",
    "plugin:tray|set_icon", "plugin:tray|set_icon_as_template", "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
    "plugin:tray|set_tooltip", "plugin:tray|set_visible", "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position", "plugin:webview|webview_size",
    "plugin:window|available_monitors", "plugin:window|current_monitor", "plugin:window|cursor_position",
    "plugin:window|get_all_windows", "plugin:window|inner_position", "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top", "plugin:window|is_closable",
    "plugin:window|is_decorated", "plugin:window|is_enabled", "plugin:window|is_focused",
    "plugin:window|is_fullscreen", "plugin:window|is_maximizable", "plugin:window|is_maximized",
    "plugin:window|is_minimizable", "plugin:window|is_minimized", "plugin:window|is_resizable",
    "plugin:window|is_visible", "plugin:window|monitor_from_point", "plugin:window|outer_position",
    "plugin:window|outer_size", "plugin:window|primary_monitor", "plugin:window|scale_factor",
    "plugin:window|theme", "plugin:window|title"};

// A local-origin capability.
Capability local(std::vector<std::string> windows, std::vector<std::string> webviews,
                 std::vector<std::string> permissions) {
    // Origin and remote URLs are left at the defaults of Capability, so a test that needs a remote
    // origin fills in the struct itself.
    Capability c;
    c.windows = std::move(windows);
    c.webviews = std::move(webviews);
    c.permissions = std::move(permissions);
    return c;
}

// Builds the access data once for the whole suite, since the tests only read it. Access goes
// through a const reference, which keeps one test from changing what the next one sees.
class ShippedAccess : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto created = createAccessData();
        // Stops here on an error, before the result is dereferenced; data_ is then still null.
        ASSERT_TRUE(created) << created.error().message;
        data_ = new AccessData(std::move(*created));
    }
    static void TearDownTestSuite() {
        // Deleting is harmless after a failed set-up as well, because the pointer is then null.
        // The reset keeps that true if the suite runs again in the same process.
        delete data_;
        data_ = nullptr;
    }
    static const AccessData& data() { return *data_; }

private:
    static inline AccessData* data_ = nullptr;
};

// Pins the rule that each listed command yields two permissions, one that allows it and one that
// denies it, named after the command with hyphens for underscores.
TEST_F(ShippedAccess, ManifestsFollowThePermissionRule) {
    const auto& manifests = data().manifests;
    std::vector<std::string> keys;
    for (const auto& [key, manifest] : manifests) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                               "core:path", "core:resources", "core:tray", "core:webview",
                                               "core:window", "log"}));

    // Counts over all command lists, so that a command added or dropped anywhere shows up: 320
    // permissions are 160 commands, each with an allow and a deny.
    std::size_t total = 0;
    for (const auto& list : commandLists()) {
        const auto& manifest = manifests.at(std::string(list.manifest));
        EXPECT_EQ(manifest.permissions.size(), 2 * list.commands.size()) << list.manifest;
        EXPECT_TRUE(manifest.permissionSets.empty());
        EXPECT_FALSE(manifest.scopeSchema);
        // An assertion rather than an expectation, because the next lines dereference the default
        // set.
        ASSERT_TRUE(manifest.defaultSet) << list.manifest;
        EXPECT_EQ(manifest.defaultSet->identifier, "default");
        EXPECT_EQ(manifest.defaultSet->description, "");
        total += manifest.permissions.size();
    }
    EXPECT_EQ(total, 320u);

    const auto& window = manifests.at("core:window").permissions;
    const Permission& allow = window.at("allow-inner-size");
    EXPECT_EQ(allow.identifier, "allow-inner-size");
    EXPECT_EQ(allow.commandsAllow, std::vector<std::string>{"inner_size"});
    EXPECT_TRUE(allow.commandsDeny.empty());
    // True as soon as one of the optional fields is set, so the one check proves that all of them
    // are absent.
    EXPECT_FALSE(allow.version || allow.description || allow.scopeAllow || allow.scopeDeny || allow.platforms);
    const Permission& deny = window.at("deny-set-visible-on-all-workspaces");
    EXPECT_TRUE(deny.commandsAllow.empty());
    EXPECT_EQ(deny.commandsDeny, std::vector<std::string>{"set_visible_on_all_workspaces"});
    EXPECT_TRUE(manifests.at("log").permissions.contains("allow-log"));
    // The core manifest has no permissions of its own; its default set only names the default sets
    // of other manifests, as the catalogue test shows.
    EXPECT_TRUE(manifests.at("core").permissions.empty());
}

TEST_F(ShippedAccess, AllowedMapHoldsExactlyTheDefaultCommands) {
    const auto& allowed = data().resolved.allowed;
    std::vector<std::string> keys;
    for (const auto& [key, grants] : allowed) keys.push_back(key);
    EXPECT_EQ(keys, kExpectedAllowedKeys);

    for (const auto& [key, grants] : allowed) {
        // Exactly one grant per command: a second would mean that a permission reached twice was
        // not merged. It must stop the test on failure, as front() on an empty list is undefined.
        ASSERT_EQ(grants.size(), 1u) << key;
        const CommandGrant& grant = grants.front();
        EXPECT_EQ(grant.origin, OriginContext::local()) << key;
        ASSERT_EQ(grant.windows.size(), 1u) << key;
        EXPECT_EQ(grant.windows.front().text(), "main") << key;
        EXPECT_TRUE(grant.webviews.empty()) << key;
        // No scope id here goes with the empty scope maps below: the default permissions carry no
        // scopes.
        EXPECT_FALSE(grant.scopeId) << key;
    }
    EXPECT_TRUE(data().resolved.denied.empty());
    EXPECT_TRUE(data().resolved.commandScopes.empty());
    EXPECT_TRUE(data().resolved.globalScopes.empty());
    EXPECT_FALSE(data().resolved.hasAppManifest);
}

TEST_F(ShippedAccess, GrantLookupForAuthorisation) {
    // Being in the catalogue is not being granted: allow-log and deny-app-hide exist, yet their
    // commands have no grant here. The last three show that a key must match whole, so a bare
    // plugin name, a key with an extra part and an empty key find nothing and give an empty list,
    // not an error.
    for (const char* absent : {"plugin:window|set_title", "plugin:window|close", "plugin:log|log",
                               "plugin:webview|create_webview_window", "plugin:app|app_hide", "plugin:window",
                               "plugin:window|inner_size|x", ""}) {
        EXPECT_TRUE(data().allowedGrants(absent).empty()) << absent;
        EXPECT_TRUE(data().deniedGrants(absent).empty()) << absent;
    }
    EXPECT_EQ(data().allowedGrants("plugin:tray|new").size(), 1u);

    auto grants = data().allowedGrants("plugin:window|inner_size");
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_TRUE(data().deniedGrants("plugin:window|inner_size").empty());
    const GlobPattern& window = grants.front().windows.front();
    // A pattern without wildcards matches the whole label and respects case, so neither a longer
    // label nor a capital letter gets through.
    EXPECT_TRUE(window.matches("main"));
    EXPECT_FALSE(window.matches("main2"));
    EXPECT_FALSE(window.matches("Main"));
}

// An identifier is a manifest key, a colon and a name, and the manifest key may hold a colon
// itself: core:window:default is the set default of core:window. The result tells a single
// permission from a set by the pointer type it holds.
TEST_F(ShippedAccess, CatalogueLookup) {
    auto permission = data().lookup("core:window:allow-inner-size");
    ASSERT_TRUE(permission);
    ASSERT_TRUE(std::holds_alternative<const Permission*>(*permission));
    EXPECT_EQ(std::get<const Permission*>(*permission)->commandsAllow, std::vector<std::string>{"inner_size"});

    auto deny = data().lookup("core:app:deny-app-hide");
    ASSERT_TRUE(deny && std::holds_alternative<const Permission*>(*deny));
    EXPECT_EQ(std::get<const Permission*>(*deny)->commandsDeny, std::vector<std::string>{"app_hide"});

    auto windowSet = data().lookup("core:window:default");
    ASSERT_TRUE(windowSet && std::holds_alternative<const PermissionSet*>(*windowSet));
    const auto& windowEntries = std::get<const PermissionSet*>(*windowSet)->permissions;
    // One entry for each of the 26 plugin:window keys in the expected list. The set keeps its
    // declared order, not a sorted one, which is why the first and last names are checked.
    ASSERT_EQ(windowEntries.size(), 26u);
    EXPECT_EQ(windowEntries.front(), "allow-get-all-windows");
    EXPECT_EQ(windowEntries.back(), "allow-internal-toggle-maximize");

    auto core = data().lookup("core:default");
    ASSERT_TRUE(core && std::holds_alternative<const PermissionSet*>(*core));
    // Entries of this set carry their manifest key, since they point into other manifests; those
    // of the window set above are bare names within their own.
    EXPECT_EQ(std::get<const PermissionSet*>(*core)->permissions,
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));

    auto log = data().lookup("log:default");
    ASSERT_TRUE(log && std::holds_alternative<const PermissionSet*>(*log));
    EXPECT_EQ(std::get<const PermissionSet*>(*log)->permissions, std::vector<std::string>{"allow-log"});

    // Near misses: an unknown name, underscores for hyphens, an unknown manifest, names without a
    // manifest, and an empty name or manifest on either side of the colon.
    for (const char* unknown : {"core:window:allow-nothing", "core:window:allow_inner_size", "nope:default",
                                "default", "allow-inner-size", "core:window:", ":default", ""})
        EXPECT_FALSE(data().lookup(unknown)) << unknown;
}

TEST(ResolveCapability, FailsOnInvalidPatternsAndUnknownPermissions) {
    const ManifestMap manifests = buildManifests();
    struct Case {
        const char* what;
        Capability capability;
    };
    // Each capability has a single defect and is otherwise valid, so a failure can be put down to
    // that defect. One bad pattern or identifier fails the whole resolution instead of being
    // skipped.
    const std::vector<Case> cases = {
        {"unclosed window pattern", local({"[main"}, {}, {"core:default"})},
        {"unclosed web-view pattern", local({"main"}, {"web[view"}, {"core:default"})},
        {"unknown permission", local({"main"}, {}, {"core:window:allow-nothing"})},
        {"unknown manifest", local({"main"}, {}, {"nope:default"})},
        {"unqualified identifier", local({"main"}, {}, {"allow-inner-size"})},
    };
    for (const auto& c : cases) {
        auto resolved = resolveCapability(manifests, c.capability);
        EXPECT_FALSE(resolved) << c.what;
    }
    // Resolved once more to look at the message, which has to quote the faulty pattern so that the
    // capability's author can find it.
    auto bad = resolveCapability(manifests, local({"[main"}, {}, {"core:default"}));
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message.find("[main"), std::string::npos) << bad.error().message;
}

// A remote capability gives one grant per URL for each command, so two URLs double the grants on
// the allowed and on the denied side.
TEST(ResolveCapability, DenyPermissionsAndRemoteOrigins) {
    Capability capability;
    capability.windows = {"main", "win-*"};
    capability.webviews = {"view"};
    capability.permissions = {"core:window:allow-title", "core:window:deny-close", "log:default"};
    capability.origin = OriginContext::Kind::Remote;
    capability.remoteUrls = {"https://erp.example.com/*", "https://other.example.com/pelo"};

    auto resolved = resolveCapability(buildManifests(), capability);
    ASSERT_TRUE(resolved) << resolved.error().message;

    std::vector<std::string> allowedKeys;
    for (const auto& [key, grants] : resolved->allowed) allowedKeys.push_back(key);
    // The denied close command does not appear among the allowed keys, while log:default has been
    // expanded to the log command.
    EXPECT_EQ(allowedKeys, (std::vector<std::string>{"plugin:log|log", "plugin:window|title"}));

    const auto& title = resolved->allowed.at("plugin:window|title");
    ASSERT_EQ(title.size(), 2u);
    EXPECT_EQ(title[0].origin, OriginContext::remote("https://erp.example.com/*"));
    EXPECT_EQ(title[1].origin, OriginContext::remote("https://other.example.com/pelo"));
    // Every grant carries the full window and web-view lists; only the origin differs between the
    // two.
    ASSERT_EQ(title[0].windows.size(), 2u);
    EXPECT_TRUE(title[0].windows[1].matches("win-7"));
    ASSERT_EQ(title[0].webviews.size(), 1u);
    EXPECT_EQ(title[0].webviews[0].text(), "view");

    ASSERT_EQ(resolved->denied.size(), 1u);
    // Denials are likewise repeated per URL: one deny permission times two URLs.
    EXPECT_EQ(resolved->denied.at("plugin:window|close").size(), 2u);
}

TEST(ResolveCapability, ExpandsNestedSetsOnceAndRejectsCycles) {
    ManifestMap manifests = buildManifests();
    // A reference into the map, so the edits here and further down are seen by the later calls
    // with the same manifests.
    auto& window = manifests.at("core:window");
    // Reaches allow-title three ways: directly, through inner, and through inner under its
    // qualified name. The capability also names allow-theme, which inner holds already. Each
    // command must still end up with one grant.
    window.permissionSets["outer"] = PermissionSet{"outer", "", {"inner", "allow-title", "core:window:inner"}};
    window.permissionSets["inner"] = PermissionSet{"inner", "", {"allow-title", "allow-theme"}};

    auto resolved = resolveCapability(manifests, local({"main"}, {}, {"core:window:outer", "core:window:allow-theme"}));
    ASSERT_TRUE(resolved) << resolved.error().message;
    ASSERT_EQ(resolved->allowed.size(), 2u);
    EXPECT_EQ(resolved->allowed.at("plugin:window|title").size(), 1u);
    EXPECT_EQ(resolved->allowed.at("plugin:window|theme").size(), 1u);

    // Closes the loop outer, inner, outer. Resolution has to report an error here instead of
    // recursing without end.
    window.permissionSets["inner"].permissions.push_back("outer");
    auto cyclic = resolveCapability(manifests, local({"main"}, {}, {"core:window:outer"}));
    EXPECT_FALSE(cyclic);
}

// Shows where a scope ends up: that of a permission with a command is stored under an id which the
// command's grant refers to, while that of a permission without commands applies to its whole
// manifest and is stored under the manifest key.
TEST(ResolveCapability, CollectsScopes) {
    ManifestMap manifests = buildManifests();
    auto& path = manifests.at("core:path").permissions;
    path.at("allow-join").scopeAllow = std::vector<Json>{Json("$HOME/*")};
    // Names no command to allow or deny, which is what makes its scope a global one.
    Permission global;
    global.identifier = "scope-home";
    global.scopeDeny = std::vector<Json>{Json("$HOME/secret")};
    path.emplace("scope-home", global);

    auto resolved =
        resolveCapability(manifests, local({"main"}, {}, {"core:path:allow-join", "core:path:scope-home"}));
    ASSERT_TRUE(resolved) << resolved.error().message;
    const auto& join = resolved->allowed.at("plugin:path|join");
    ASSERT_EQ(join.size(), 1u);
    // Checked before the id is dereferenced, and the id is looked up before at() is called, so a
    // missing scope fails the test rather than throwing.
    ASSERT_TRUE(join[0].scopeId);
    ASSERT_TRUE(resolved->commandScopes.contains(*join[0].scopeId));
    EXPECT_EQ(resolved->commandScopes.at(*join[0].scopeId).allow, std::vector<Json>{Json("$HOME/*")});
    ASSERT_TRUE(resolved->globalScopes.contains("core:path"));
    EXPECT_EQ(resolved->globalScopes.at("core:path").deny, std::vector<Json>{Json("$HOME/secret")});
}

TEST(ContextFactory, CarriesAccessDataAndAssets) {
    auto ctx = createContext(generated::kErpUrl);
    ASSERT_TRUE(ctx) << ctx.error().message;
    // The size of the expected key list above, which ties the context's access data to the set
    // checked there.
    EXPECT_EQ(ctx->access.resolved.allowed.size(), 88u);
    EXPECT_EQ(ctx->access.allowedGrants("plugin:window|inner_size").size(), 1u);
    EXPECT_GE(ctx->assets.size(), 1u);
    EXPECT_TRUE(ctx->assets.get("/index.html"));
}

}  // namespace
}  // namespace pelo::context
