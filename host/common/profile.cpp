/*
 * Derives a web view's profile folder from environment values read through a caller-supplied
 * lookup.
 */
#include "host/common/profile.hpp"

#include "host/seam/process.hpp"

namespace pelo::host {

std::optional<std::string> processEnv(std::string_view name) { return process::environmentVariable(name); }

std::optional<std::string> linuxProfileFolder(std::string_view identifier, const EnvLookup& env) {
    // The XDG base-directory rules ignore relative paths.
    if (auto data = env("XDG_DATA_HOME"); data && data->starts_with("/"))
        return *data + "/" + std::string(identifier);
    // An empty HOME counts as unset; otherwise the folder would start at the file system root.
    if (auto home = env("HOME"); home && !home->empty())
        return *home + "/.local/share/" + std::string(identifier);
    return std::nullopt;
}

}  // namespace pelo::host
