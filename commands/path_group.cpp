/*
 * Answers page calls on path texts: each command decodes its arguments, hands them to the path
 * rules, and returns either their text or flag or the first error met. The constructor settles the
 * flavor, the folder source and the current-folder source once, and the command lambdas hold
 * copies of these. The two sources are called again on each request that needs them, so their
 * answers are not cached here. The folder number passes a range check before the folders are
 * looked up.
 */
#include "commands/path_group.hpp"

#include <algorithm>
#include <filesystem>

#include "bridge/args.hpp"
#include "bridge/page_scripts.hpp"

namespace pelo::commands {

namespace {

using bridge::Args;

// Stops at the first element that is not a string and reports that element, so a list is taken
// whole or not at all. An empty array is accepted and gives an empty list.
Result<std::vector<std::string>> decodeStrings(const Json& value) {
    if (!value.is_array()) return fail(bridge::invalidType(value, "a sequence"));
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const Json& item : value) {
        if (!item.is_string()) return fail(bridge::invalidType(item, "a string"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

Result<std::string> currentFolder() {
    std::error_code ec;
    // The error_code overload reports a failure, such as a deleted current folder, through ec
    // instead of throwing through the command.
    auto path = std::filesystem::current_path(ec);
    if (ec) return fail("failed to read current dir: " + ec.message());
    return path.string();
}

class PathGroup final : public TableGroup {
public:
    PathGroup(const ShellServices& services, PathGroupOptions options)
        : TableGroup("path", services.pool), forms_(services.runtime ? services.runtime->platform() : host::PlatformForms{}) {
        // An explicit flavor wins over the platform's separator. forms_ is already set here,
        // because the initializer list runs before this body.
        const PathFlavor flavor =
            options.flavor.value_or(forms_.pathSeparator == '\\' ? PathFlavor::Windows : PathFlavor::Posix);
        host::Runtime* runtime = services.runtime;
        // The default source holds the bare runtime pointer, so the runtime must outlive the calls
        // made to this group. The XDG folders are used both without a runtime and when the runtime
        // names no folders.
        auto folders = options.folders ? std::move(options.folders)
                                       : std::function<StandardFolders()>([runtime] {
                                             if (runtime)
                                                 if (auto own = runtime->standardFolders()) return std::move(*own);
                                             return linuxStandardFolders(processFolderEnvironment());
                                         });
        auto currentDir = options.currentDir ? std::move(options.currentDir)
                                             : std::function<Result<std::string>()>(currentFolder);
        std::string identifier = services.context ? services.context->settings.identifier : std::string();

        add("resolve_directory", [=](const bridge::Invocation& call) -> CommandResult {
            const Args args(call);
            auto kind = args.decode<std::uint32_t>("directory", decodeDirectoryKind);
            if (!kind) return std::unexpected(kind.error());
            // There are two layers here: the outer result tells whether "path" had a valid type,
            // the inner optional whether it was given. That is why the text is reached with two
            // dereferences below.
            auto sub = args.optString("path");
            if (!sub) return std::unexpected(sub.error());
            auto dir = resolveDirectory(*kind, folders(), identifier, flavor);
            if (!dir) return std::unexpected(dir.error());
            // The answer is in the short form wherever that names the same
            // folder, with or without a path below it.
            if (!*sub) return ok(flavor == PathFlavor::Windows ? simplifyVerbatim(*dir) : *dir);
            std::string more = std::move(**sub);
            // The appended components are written in the platform's form.
            if (flavor == PathFlavor::Windows && !dir->starts_with(R"(\\?\)")) std::ranges::replace(more, '/', '\\');
            const std::string out = pushPath(*dir, more, flavor);
            return ok(flavor == PathFlavor::Windows ? simplifyVerbatim(out) : out);
        });
        add("resolve", [=](const bridge::Invocation& call) -> CommandResult {
            auto paths = Args(call).decode<std::vector<std::string>>("paths", decodeStrings);
            if (!paths) return std::unexpected(paths.error());
            // Read after the arguments are decoded, so a malformed call reports its own error
            // rather than a current-folder one.
            auto cwd = currentDir();
            if (!cwd) return std::unexpected(cwd.error());
            return ok(resolvePaths(*cwd, *paths, flavor));
        });
        add("normalize", [=](const bridge::Invocation& call) -> CommandResult {
            auto path = Args(call).text("path");
            if (!path) return std::unexpected(path.error());
            return ok(normalizePath(*path, flavor));
        });
        add("join", [=](const bridge::Invocation& call) -> CommandResult {
            auto paths = Args(call).decode<std::vector<std::string>>("paths", decodeStrings);
            if (!paths) return std::unexpected(paths.error());
            return ok(joinPaths(*paths, flavor));
        });
        add("dirname", [=](const bridge::Invocation& call) -> CommandResult {
            auto path = Args(call).text("path");
            if (!path) return std::unexpected(path.error());
            auto out = parentPath(*path, flavor);
            if (!out) return std::unexpected(out.error());
            return ok(*out);
        });
        add("extname", [=](const bridge::Invocation& call) -> CommandResult {
            auto path = Args(call).text("path");
            if (!path) return std::unexpected(path.error());
            auto out = extensionName(*path, flavor);
            if (!out) return std::unexpected(out.error());
            return ok(*out);
        });
        add("basename", [=](const bridge::Invocation& call) -> CommandResult {
            const Args args(call);
            auto path = args.text("path");
            if (!path) return std::unexpected(path.error());
            auto ext = args.optString("ext");
            if (!ext) return std::unexpected(ext.error());
            // The view points into the string held by `ext`, which lives until the lambda returns.
            auto out = baseName(*path, *ext ? std::optional<std::string_view>(**ext) : std::nullopt, flavor);
            if (!out) return std::unexpected(out.error());
            return ok(*out);
        });
        add("is_absolute", [=](const bridge::Invocation& call) -> CommandResult {
            auto path = Args(call).text("path");
            if (!path) return std::unexpected(path.error());
            return ok(isAbsolutePath(*path, flavor));
        });
    }

    std::optional<host::UserScript> pageScript() const override {
        // Built from the platform's forms; a flavor given in the options does not alter it.
        return host::UserScript{bridge::pathGroupScript(forms_), true};
    }

private:
    host::PlatformForms forms_;
};

}  // namespace

// Accepts integers only, so 3.0 or "3" is a type error, while an integer outside the bounds gets
// the message listing the valid numbers.
Result<std::uint32_t> decodeDirectoryKind(const Json& value) {
    if (!value.is_number_integer()) return fail(bridge::invalidType(value, "u16"));
    // Each value is compared in the signedness it is stored in. Otherwise -1 could turn into a
    // huge unsigned number, or a huge unsigned number into a negative one. Checking before
    // narrowing also keeps 4294967297 from passing as 1.
    const bool inRange = value.is_number_unsigned()
                             ? value.get<std::uint64_t>() >= kFirstDirectoryKind &&
                                   value.get<std::uint64_t>() <= kLastDirectoryKind
                             : value.get<std::int64_t>() >= std::int64_t{kFirstDirectoryKind} &&
                                   value.get<std::int64_t>() <= std::int64_t{kLastDirectoryKind};
    if (!inRange) {
        std::string list;
        for (std::uint32_t k = kFirstDirectoryKind; k <= kLastDirectoryKind; ++k)
            list += (list.empty() ? "" : ", ") + std::to_string(k);
        // The number as the page wrote it: "invalid value: 0, expected one of: 1, 2, ...".
        return fail("invalid value: " + value.dump() + ", expected one of: " + list);
    }
    // The range check has passed, so neither conversion changes the number.
    return static_cast<std::uint32_t>(value.get<std::int64_t>());
}

std::shared_ptr<bridge::CommandGroup> makePathGroup(const ShellServices& services, PathGroupOptions options) {
    return std::make_shared<PathGroup>(services, std::move(options));
}

}  // namespace pelo::commands
