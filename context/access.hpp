#pragma once
// Compiled-in access data: the access manifests of the command groups (one
// allow- and one deny- permission per command, plus the group's default
// set), the application's one capability, and the table resolved from it
// that call authorisation consults for every call.
//
// Nothing here is typed out permission by permission: the manifests are
// generated at start from the command lists and default-set lists in
// access.cpp, and the table is resolved from the capability.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "base/glob.hpp"
#include "base/json.hpp"

namespace pelo::context {

// One permission of a manifest, e.g. "allow-inner-size".
struct Permission {
    std::string identifier;  // the permission name inside its manifest
    std::optional<std::uint64_t> version;
    std::optional<std::string> description;
    std::vector<std::string> commandsAllow;  // command names, e.g. "inner_size"
    std::vector<std::string> commandsDeny;
    std::optional<std::vector<Json>> scopeAllow;
    std::optional<std::vector<Json>> scopeDeny;
    std::optional<std::vector<std::string>> platforms;  // absent: every platform
};

// A named list of permissions. In the manifest "core" the entries are fully
// qualified identifiers ("core:window:default"); elsewhere they are names of
// the same manifest ("allow-inner-size").
struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;
};

struct AccessManifest {
    std::optional<PermissionSet> defaultSet;
    std::map<std::string, Permission, std::less<>> permissions;
    std::map<std::string, PermissionSet, std::less<>> permissionSets;
    std::optional<Json> scopeSchema;
};

using ManifestMap = std::map<std::string, AccessManifest, std::less<>>;

// Where a grant applies: pages of the shell's own origin, or remote pages
// whose URL matches a URL pattern. The pattern is kept as written; the
// authorisation step compiles it.
struct OriginContext {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Local;
    std::string urlPattern;  // Remote only

    static OriginContext local() { return {}; }
    static OriginContext remote(std::string pattern) { return {Kind::Remote, std::move(pattern)}; }
    bool operator==(const OriginContext&) const = default;
};

struct CommandGrant {
    OriginContext origin;
    std::vector<GlobPattern> windows;   // window-label patterns
    std::vector<GlobPattern> webviews;  // web-view-label patterns
    std::optional<std::uint64_t> scopeId;  // key into ResolvedAccess::commandScopes

    bool operator==(const CommandGrant&) const = default;
};

struct ResolvedScope {
    std::vector<Json> allow;
    std::vector<Json> deny;
};

struct ResolvedAccess {
    // Full command name ("plugin:window|inner_size") to its grants.
    std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
    std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
    std::map<std::uint64_t, ResolvedScope> commandScopes;
    std::map<std::string, ResolvedScope, std::less<>> globalScopes;  // by manifest key
    // Whether the application declares a manifest for commands of its own.
    bool hasAppManifest = false;
};

// What a capability grants, and to whom.
struct Capability {
    std::vector<std::string> windows;      // window-label patterns
    std::vector<std::string> webviews;     // web-view-label patterns
    std::vector<std::string> permissions;  // fully qualified identifiers
    OriginContext::Kind origin = OriginContext::Kind::Local;
    std::vector<std::string> remoteUrls;   // URL patterns, Remote only
};

// The readable source of the manifests: each manifest key with its commands,
// and each default set with its entries.
struct CommandList {
    std::string_view manifest;
    std::span<const std::string_view> commands;
};
struct DefaultSetList {
    std::string_view manifest;
    std::span<const std::string_view> permissions;
};
std::span<const CommandList> commandLists();
std::span<const DefaultSetList> defaultSetLists();

// The manifests built from those lists by the permission rule.
ManifestMap buildManifests();

// The application's single capability: ["core:default"] for the window
// "main", local pages only.
Capability applicationCapability();

// Expands the capability's permission sets recursively and builds the table.
// Fails on an unknown identifier, a cycle of sets, or a window or web-view
// pattern that does not parse.
Result<ResolvedAccess> resolveCapability(const ManifestMap& manifests, const Capability& capability);

// A catalogue entry: a permission or a permission set.
using CatalogueEntry = std::variant<const Permission*, const PermissionSet*>;

// The access data of the application context.
struct AccessData {
    ManifestMap manifests;
    ResolvedAccess resolved;

    // Looks up a fully qualified identifier: "core:window:allow-inner-size",
    // "core:window:default", "core:default".
    std::optional<CatalogueEntry> lookup(std::string_view identifier) const;

    // The grants for a full command name; empty when it has none.
    std::span<const CommandGrant> allowedGrants(std::string_view command) const;
    std::span<const CommandGrant> deniedGrants(std::string_view command) const;
};

// Builds the manifests and resolves the application capability.
Result<AccessData> createAccessData();

}  // namespace pelo::context
