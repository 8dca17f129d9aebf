/*
 * Turns the compiled-in lists of command names and default sets into manifests, then resolves a
 * capability against them into a table of grants keyed by full command name. `createAccessData`
 * runs the steps in order: `buildManifests` generates the permissions, `applicationCapability`
 * says what is granted to which window, and `resolveCapability` has an `Expander` flatten the
 * named sets before it writes grants and scopes. The lists refer to each other only by string, so
 * a wrong spelling shows up when a capability that reaches it is resolved, not at compile time.
 * The finished table holds copies, while `lookup` hands out pointers into the manifests.
 */
#include "context/access.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace pelo::context {

namespace {

using namespace std::string_view_literals;

// ---- command lists: the commands of each manifest -------------------------

constexpr std::array kAppCommands = {
    "app_hide"sv, "app_show"sv, "bundle_type"sv, "default_window_icon"sv, "fetch_data_store_identifiers"sv,
    "identifier"sv, "mirel_version"sv, "name"sv, "register_listener"sv, "remove_data_store"sv,
    "remove_listener"sv, "set_app_theme"sv, "set_dock_visibility"sv, "version"sv};

// The `sv` suffix matters in these lists: the array's element type is deduced from it, and the
// spans in `CommandList` and `DefaultSetList` need `std::string_view` elements. Plain literals
// would deduce `const char*` and not convert.
constexpr std::array kEventCommands = {"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};

constexpr std::array kImageCommands = {"from_bytes"sv, "from_path"sv, "new"sv, "rgba"sv, "size"sv};

constexpr std::array kMenuCommands = {
    "append"sv, "create_default"sv, "get"sv, "insert"sv, "is_checked"sv, "is_enabled"sv, "items"sv, "new"sv,
    "popup"sv, "prepend"sv, "remove"sv, "remove_at"sv, "set_accelerator"sv, "set_as_app_menu"sv,
    "set_as_help_menu_for_nsapp"sv, "set_as_window_menu"sv, "set_as_windows_menu_for_nsapp"sv,
    "set_checked"sv, "set_enabled"sv, "set_icon"sv, "set_text"sv, "text"sv};

constexpr std::array kPathCommands = {"basename"sv, "dirname"sv, "extname"sv, "is_absolute"sv,
                                      "join"sv, "normalize"sv, "resolve"sv, "resolve_directory"sv};

constexpr std::array kResourcesCommands = {"close"sv};

constexpr std::array kTrayCommands = {
    "get_by_id"sv, "new"sv, "remove_by_id"sv, "set_icon"sv, "set_icon_as_template"sv, "set_menu"sv,
    "set_show_menu_on_left_click"sv, "set_temp_dir_path"sv, "set_title"sv, "set_tooltip"sv, "set_visible"sv};

constexpr std::array kWebviewCommands = {
    "clear_all_browsing_data"sv, "create_webview"sv, "create_webview_window"sv, "get_all_webviews"sv,
    "internal_toggle_devtools"sv, "print"sv, "reparent"sv, "set_webview_auto_resize"sv,
    "set_webview_background_color"sv, "set_webview_focus"sv, "set_webview_position"sv,
    "set_webview_size"sv, "set_webview_zoom"sv, "webview_close"sv, "webview_hide"sv,
    "webview_position"sv, "webview_show"sv, "webview_size"sv};

// Command names keep their underscores here because this spelling ends up in the table key, e.g.
// `plugin:window|inner_size`. Permission names use the hyphenated form instead.
constexpr std::array kWindowCommands = {
    "available_monitors"sv, "center"sv, "close"sv, "create"sv, "current_monitor"sv, "cursor_position"sv,
    "destroy"sv, "get_all_windows"sv, "hide"sv, "inner_position"sv, "inner_size"sv,
    "internal_toggle_maximize"sv, "is_always_on_top"sv, "is_closable"sv, "is_decorated"sv,
    "is_enabled"sv, "is_focused"sv, "is_fullscreen"sv, "is_maximizable"sv, "is_maximized"sv,
    "is_minimizable"sv, "is_minimized"sv, "is_resizable"sv, "is_visible"sv, "maximize"sv, "minimize"sv,
    "monitor_from_point"sv, "outer_position"sv, "outer_size"sv, "primary_monitor"sv,
    "request_user_attention"sv, "scale_factor"sv, "set_always_on_bottom"sv, "set_always_on_top"sv,
    "set_background_color"sv, "set_badge_count"sv, "set_badge_label"sv, "set_closable"sv,
    "set_content_protected"sv, "set_cursor_grab"sv, "set_cursor_icon"sv, "set_cursor_position"sv,
    "set_cursor_visible"sv, "set_decorations"sv, "set_effects"sv, "set_enabled"sv, "set_focus"sv,
    "set_focusable"sv, "set_fullscreen"sv, "set_icon"sv, "set_ignore_cursor_events"sv, "set_max_size"sv,
    "set_maximizable"sv, "set_min_size"sv, "set_minimizable"sv, "set_overlay_icon"sv, "set_position"sv,
    "set_progress_bar"sv, "set_resizable"sv, "set_shadow"sv, "set_simple_fullscreen"sv, "set_size"sv,
    "set_size_constraints"sv, "set_skip_taskbar"sv, "set_theme"sv, "set_title"sv,
    "set_title_bar_style"sv, "set_visible_on_all_workspaces"sv, "show"sv, "start_dragging"sv,
    "start_resize_dragging"sv, "theme"sv, "title"sv, "toggle_maximize"sv, "unmaximize"sv,
    "unminimize"sv};

constexpr std::array kLogCommands = {"log"sv};

// "core" has no commands of its own, so its manifest gets no permissions; it exists to carry the
// default set that points at the other groups.
const std::array kCommandLists = {
    CommandList{"core", {}},
    CommandList{"core:app", kAppCommands},
    CommandList{"core:event", kEventCommands},
    CommandList{"core:image", kImageCommands},
    CommandList{"core:menu", kMenuCommands},
    CommandList{"core:path", kPathCommands},
    CommandList{"core:resources", kResourcesCommands},
    CommandList{"core:tray", kTrayCommands},
    CommandList{"core:webview", kWebviewCommands},
    CommandList{"core:window", kWindowCommands},
    CommandList{"log", kLogCommands},
};

// ---- default sets, each in its stored order --------------------------------

constexpr std::array kCoreDefault = {
    "core:path:default"sv, "core:event:default"sv, "core:window:default"sv,
    "core:webview:default"sv, "core:app:default"sv, "core:image:default"sv,
    "core:resources:default"sv, "core:menu:default"sv, "core:tray:default"sv};

// Each entry must equal a name that `buildManifests` generates: "allow-" plus the command with
// hyphens for underscores. An entry reached from the application capability that matches nothing
// makes `createAccessData` fail with "unknown permission".
constexpr std::array kAppDefault = {"allow-version"sv, "allow-name"sv, "allow-mirel-version"sv,
                                    "allow-identifier"sv, "allow-bundle-type"sv,
                                    "allow-register-listener"sv, "allow-remove-listener"sv};

constexpr std::array kEventDefault = {"allow-listen"sv, "allow-unlisten"sv, "allow-emit"sv, "allow-emit-to"sv};

constexpr std::array kImageDefault = {"allow-new"sv, "allow-from-bytes"sv, "allow-from-path"sv,
                                      "allow-rgba"sv, "allow-size"sv};

constexpr std::array kMenuDefault = {
    "allow-new"sv, "allow-append"sv, "allow-prepend"sv, "allow-insert"sv, "allow-remove"sv,
    "allow-remove-at"sv, "allow-items"sv, "allow-get"sv, "allow-popup"sv, "allow-create-default"sv,
    "allow-set-as-app-menu"sv, "allow-set-as-window-menu"sv, "allow-text"sv, "allow-set-text"sv,
    "allow-is-enabled"sv, "allow-set-enabled"sv, "allow-set-accelerator"sv,
    "allow-set-as-windows-menu-for-nsapp"sv, "allow-set-as-help-menu-for-nsapp"sv, "allow-is-checked"sv,
    "allow-set-checked"sv, "allow-set-icon"sv};

constexpr std::array kPathDefault = {"allow-resolve-directory"sv, "allow-resolve"sv, "allow-normalize"sv,
                                     "allow-join"sv, "allow-dirname"sv, "allow-extname"sv,
                                     "allow-basename"sv, "allow-is-absolute"sv};

constexpr std::array kResourcesDefault = {"allow-close"sv};

constexpr std::array kTrayDefault = {
    "allow-new"sv, "allow-get-by-id"sv, "allow-remove-by-id"sv, "allow-set-icon"sv, "allow-set-menu"sv,
    "allow-set-tooltip"sv, "allow-set-title"sv, "allow-set-visible"sv, "allow-set-temp-dir-path"sv,
    "allow-set-icon-as-template"sv, "allow-set-show-menu-on-left-click"sv};

constexpr std::array kWebviewDefault = {"allow-get-all-webviews"sv, "allow-webview-position"sv,
                                        "allow-webview-size"sv, "allow-internal-toggle-devtools"sv};

// Commands left out here, such as `set_title`, `close` and `create`, still have permissions in the
// manifest but get no grant through "core:default". Adding an entry widens what the "main" window
// may call.
constexpr std::array kWindowDefault = {
    "allow-get-all-windows"sv, "allow-scale-factor"sv, "allow-inner-position"sv,
    "allow-outer-position"sv, "allow-inner-size"sv, "allow-outer-size"sv, "allow-is-fullscreen"sv,
    "allow-is-minimized"sv, "allow-is-maximized"sv, "allow-is-focused"sv, "allow-is-decorated"sv,
    "allow-is-resizable"sv, "allow-is-maximizable"sv, "allow-is-minimizable"sv, "allow-is-closable"sv,
    "allow-is-visible"sv, "allow-is-enabled"sv, "allow-title"sv, "allow-current-monitor"sv,
    "allow-primary-monitor"sv, "allow-monitor-from-point"sv, "allow-available-monitors"sv,
    "allow-cursor-position"sv, "allow-theme"sv, "allow-is-always-on-top"sv,
    "allow-internal-toggle-maximize"sv};

// `kCoreDefault` does not list "log:default", so the application capability never reaches this
// set, and a misspelt entry here would not fail at start.
constexpr std::array kLogDefault = {"allow-log"sv};

// The keys must match those of `kCommandLists`, since entries without a colon are looked up in the
// manifest of the same key.
const std::array kDefaultSetLists = {
    DefaultSetList{"core", kCoreDefault},
    DefaultSetList{"core:app", kAppDefault},
    DefaultSetList{"core:event", kEventDefault},
    DefaultSetList{"core:image", kImageDefault},
    DefaultSetList{"core:menu", kMenuDefault},
    DefaultSetList{"core:path", kPathDefault},
    DefaultSetList{"core:resources", kResourcesDefault},
    DefaultSetList{"core:tray", kTrayDefault},
    DefaultSetList{"core:webview", kWebviewDefault},
    DefaultSetList{"core:window", kWindowDefault},
    DefaultSetList{"log", kLogDefault},
};

constexpr std::string_view kDefaultSetName = "default";

// "inner_size" -> "inner-size"
std::string hyphenated(std::string_view command) {
    std::string out(command);
    std::ranges::replace(out, '_', '-');
    return out;
}

// "plugin:window|inner_size" for the command "inner_size" of "core:window".
std::string fullCommandName(std::string_view manifestKey, std::string_view command) {
    // Only the "core:" prefix, five characters, is dropped. "core:window" becomes "window", while
    // "log" has no prefix and gives "plugin:log|log".
    std::string_view group = manifestKey;
    if (group.starts_with("core:")) group.remove_prefix(5);
    std::string out = "plugin:";
    out.append(group).append("|").append(command);
    return out;
}

// Splits a fully qualified identifier at its last ":" into manifest key and
// name ("core:window:default" -> "core:window", "default").
std::optional<std::pair<std::string_view, std::string_view>> splitIdentifier(std::string_view id) {
    // Text without a colon, or with nothing before or after the last one, is refused: "default",
    // ":default" and "log:" all give nullopt. The two views point into `id`, so its text must
    // outlive them.
    const auto colon = id.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == id.size()) return std::nullopt;
    return std::pair{id.substr(0, colon), id.substr(colon + 1)};
}

// The permission set a name stands for in a manifest, if it names one.
const PermissionSet* findSet(const AccessManifest& manifest, std::string_view name) {
    // The default set lives in its own field and wins over an entry called "default" in
    // `permissionSets`, which is used only when the field is empty.
    if (name == kDefaultSetName && manifest.defaultSet) return &*manifest.defaultSet;
    if (auto it = manifest.permissionSets.find(name); it != manifest.permissionSets.end()) return &it->second;
    return nullptr;
}

// Returns a pointer into the manifest's map, valid as long as that entry exists. Callers try
// `findSet` first, so a set hides a permission of the same name.
const Permission* findPermission(const AccessManifest& manifest, std::string_view name) {
    auto it = manifest.permissions.find(name);
    return it == manifest.permissions.end() ? nullptr : &it->second;
}

// Expands permission sets depth first into the permissions they reach, each
// permission once, in the order first reached.
class Expander {
public:
    // Keeps a reference, and `reached_` later holds pointers into the same map, so the manifests
    // must outlive the expander and stay unchanged while its results are used.
    explicit Expander(const ManifestMap& manifests) : manifests_(manifests) {}

    struct Reached {
        std::string manifestKey;
        const Permission* permission;
    };

    // `id` is fully qualified, or a name inside `contextManifest` when that is given.
    Result<void> expand(std::string_view id, std::string_view contextManifest) {
        std::string_view manifestKey = contextManifest;
        std::string_view name = id;
        // A colon makes the identifier qualified even inside a manifest, which is how the "core"
        // set leaves its own group: "core:path:default" met in context "core" becomes manifest
        // "core:path", name "default". "allow-join" met in context "core:path" keeps that context.
        // With no context, a bare name fails in `splitIdentifier`.
        if (id.find(':') != std::string_view::npos || contextManifest.empty()) {
            auto parts = splitIdentifier(id);
            if (!parts) return fail("invalid permission identifier `" + std::string(id) + "`");
            std::tie(manifestKey, name) = *parts;
        }
        auto manifest = manifests_.find(manifestKey);
        if (manifest == manifests_.end())
            return fail("unknown permission `" + std::string(id) + "`: no manifest `" + std::string(manifestKey) + "`");

        std::string qualified = std::string(manifestKey) + ":" + std::string(name);
        if (const PermissionSet* set = findSet(manifest->second, name)) {
            // `stack_` holds only the sets being expanded now, so a set that contains itself,
            // directly or through others, is caught before the recursion runs away. A set reached
            // twice along separate branches is no cycle, as it was popped in between.
            if (std::ranges::find(stack_, qualified) != stack_.end())
                return fail("permission set `" + qualified + "` includes itself");
            stack_.push_back(qualified);
            // Entries are read in the context of the set's own manifest, not that of whoever named
            // the set. An error returns without popping `stack_`, so an expander is not to be used
            // again after a failure; `resolveCapability` gives up at once.
            for (const auto& entry : set->permissions) {
                if (auto r = expand(entry, manifest->first); !r) return r;
            }
            stack_.pop_back();
            return {};
        }
        if (const Permission* permission = findPermission(manifest->second, name)) {
            // Keyed by the qualified name, so "core:menu:allow-new" and "core:tray:allow-new"
            // count as two permissions, while the same one reached through two sets is recorded
            // once, at its first position.
            if (seen_.insert(qualified).second) reached_.push_back({manifest->first, permission});
            return {};
        }
        return fail("unknown permission `" + qualified + "`");
    }

    const std::vector<Reached>& reached() const { return reached_; }

private:
    const ManifestMap& manifests_;
    // Qualified names of the open sets, outermost first.
    std::vector<std::string> stack_;
    // Qualified names of the permissions already in `reached_`.
    std::set<std::string> seen_;
    std::vector<Reached> reached_;
};

// Keeps the order of the input and stops at the first pattern that does not parse, so a capability
// is never resolved with some of its patterns missing. An empty list gives an empty list.
Result<std::vector<GlobPattern>> compilePatterns(const std::vector<std::string>& patterns, std::string_view what) {
    std::vector<GlobPattern> out;
    out.reserve(patterns.size());
    for (const auto& text : patterns) {
        auto pattern = GlobPattern::parse(text);
        if (!pattern) return fail("invalid " + std::string(what) + " pattern: " + pattern.error().message);
        out.push_back(std::move(*pattern));
    }
    return out;
}

void addGrant(std::map<std::string, std::vector<CommandGrant>, std::less<>>& table, std::string command,
              const CommandGrant& grant) {
    auto& grants = table[std::move(command)];
    // Drops a grant equal to one already there, as when a capability lists the same remote URL
    // twice. The comparison includes `scopeId`, so grants with different scopes stay apart.
    if (std::ranges::find(grants, grant) == grants.end()) grants.push_back(grant);
}

// A scope list that is present but empty counts as no scope, so it uses up no scope id and creates
// no scope entry.
bool hasScope(const Permission& p) {
    return (p.scopeAllow && !p.scopeAllow->empty()) || (p.scopeDeny && !p.scopeDeny->empty());
}

}  // namespace

std::span<const CommandList> commandLists() { return kCommandLists; }

std::span<const DefaultSetList> defaultSetLists() { return kDefaultSetLists; }

ManifestMap buildManifests() {
    ManifestMap manifests;
    for (const auto& list : kCommandLists) {
        AccessManifest& manifest = manifests[std::string(list.manifest)];
        for (std::string_view command : list.commands) {
            // For "inner_size" the loop makes "allow-inner-size" and "deny-inner-size", both
            // holding the command in its underscore form, which `fullCommandName` later needs.
            const std::string suffix = hyphenated(command);
            Permission allow;
            allow.identifier = "allow-" + suffix;
            allow.commandsAllow.emplace_back(command);
            Permission deny;
            deny.identifier = "deny-" + suffix;
            deny.commandsDeny.emplace_back(command);
            // The map's pair builds its key before its value, so the identifier is copied before
            // the move empties `allow`. Swapping to a moved key would leave the permission without
            // its name.
            manifest.permissions.emplace(allow.identifier, std::move(allow));
            manifest.permissions.emplace(deny.identifier, std::move(deny));
        }
    }
    for (const auto& list : kDefaultSetLists) {
        PermissionSet set;
        set.identifier = std::string(kDefaultSetName);
        for (std::string_view entry : list.permissions) set.permissions.emplace_back(entry);
        // Replaces any earlier default set of that key, and creates the manifest if no command
        // list named it.
        manifests[std::string(list.manifest)].defaultSet = std::move(set);
    }
    return manifests;
}

// `webviews` stays empty, so the grants carry the window pattern "main" and no web-view pattern.
Capability applicationCapability() {
    Capability capability;
    capability.windows = {"main"};
    capability.permissions = {"core:default"};
    capability.origin = OriginContext::Kind::Local;
    return capability;
}

Result<ResolvedAccess> resolveCapability(const ManifestMap& manifests, const Capability& capability) {
    auto windows = compilePatterns(capability.windows, "window");
    if (!windows) return std::unexpected(windows.error());
    auto webviews = compilePatterns(capability.webviews, "web view");
    if (!webviews) return std::unexpected(webviews.error());

    Expander expander(manifests);
    // The empty context forces fully qualified identifiers. "core:default" splits into "core" and
    // "default", opens `kCoreDefault`, goes on to "core:path:default" and first reaches
    // "allow-resolve-directory", which ends up as a grant for "plugin:path|resolve_directory".
    for (const auto& id : capability.permissions) {
        if (auto r = expander.expand(id, {}); !r) return std::unexpected(r.error());
    }

    // A local capability gives one origin and ignores `remoteUrls`. A remote one gives an origin
    // per URL, so with no URLs it yields no grants at all, though scopes are still recorded.
    std::vector<OriginContext> origins;
    if (capability.origin == OriginContext::Kind::Local) {
        origins.push_back(OriginContext::local());
    } else {
        for (const auto& url : capability.remoteUrls) origins.push_back(OriginContext::remote(url));
    }

    ResolvedAccess table;
    // Ids count up from 1 in the order permissions were reached, and only those with both a scope
    // and commands take one. Reordering the sets can therefore change the ids.
    std::uint64_t nextScopeId = 1;
    for (const auto& [manifestKey, permission] : expander.reached()) {
        const bool hasCommands = !permission->commandsAllow.empty() || !permission->commandsDeny.empty();
        std::optional<std::uint64_t> scopeId;
        if (hasScope(*permission)) {
            ResolvedScope* scope = nullptr;
            // A scope on a permission with commands belongs to those commands and gets an entry of
            // its own. Without commands there is no grant to carry an id, so the scope is added to
            // the shared one of its manifest, where several permissions may accumulate.
            if (hasCommands) {
                scopeId = nextScopeId++;
                scope = &table.commandScopes[*scopeId];
            } else {
                scope = &table.globalScopes[manifestKey];
            }
            if (permission->scopeAllow)
                scope->allow.insert(scope->allow.end(), permission->scopeAllow->begin(), permission->scopeAllow->end());
            if (permission->scopeDeny)
                scope->deny.insert(scope->deny.end(), permission->scopeDeny->begin(), permission->scopeDeny->end());
        }
        for (const auto& origin : origins) {
            // All commands of one permission share the scope id, for each origin and for allowed
            // and denied alike.
            const CommandGrant grant{origin, *windows, *webviews, scopeId};
            for (const auto& command : permission->commandsAllow)
                addGrant(table.allowed, fullCommandName(manifestKey, command), grant);
            // A command may end up in both tables; nothing here removes the allowed grant, so
            // whoever reads the table must decide between them.
            for (const auto& command : permission->commandsDeny)
                addGrant(table.denied, fullCommandName(manifestKey, command), grant);
        }
    }
    // Set as a constant, not worked out from `manifests`.
    table.hasAppManifest = false;
    return table;
}

// The entry points into this object's `manifests`, so it must not outlive them. A malformed
// identifier, an unknown manifest and an unknown name all give nullopt alike.
std::optional<CatalogueEntry> AccessData::lookup(std::string_view identifier) const {
    auto parts = splitIdentifier(identifier);
    if (!parts) return std::nullopt;
    auto manifest = manifests.find(parts->first);
    if (manifest == manifests.end()) return std::nullopt;
    if (const PermissionSet* set = findSet(manifest->second, parts->second)) return CatalogueEntry{set};
    if (const Permission* permission = findPermission(manifest->second, parts->second))
        return CatalogueEntry{permission};
    return std::nullopt;
}

// `addGrant` creates a key only together with its first grant, so an empty span means that the
// command has none. The span is valid until the table changes.
std::span<const CommandGrant> AccessData::allowedGrants(std::string_view command) const {
    auto it = resolved.allowed.find(command);
    return it == resolved.allowed.end() ? std::span<const CommandGrant>{} : std::span<const CommandGrant>{it->second};
}

// Empty for every command in the data from `createAccessData`, because the default sets name only
// allow- permissions.
std::span<const CommandGrant> AccessData::deniedGrants(std::string_view command) const {
    auto it = resolved.denied.find(command);
    return it == resolved.denied.end() ? std::span<const CommandGrant>{} : std::span<const CommandGrant>{it->second};
}

// The manifests must be built first, as resolving reads them. All input is compiled in, so an
// error here comes from the lists or the capability themselves.
Result<AccessData> createAccessData() {
    AccessData data;
    data.manifests = buildManifests();
    auto resolved = resolveCapability(data.manifests, applicationCapability());
    if (!resolved) return std::unexpected(resolved.error());
    data.resolved = std::move(*resolved);
    return data;
}

}  // namespace pelo::context
