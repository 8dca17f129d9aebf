#pragma once
// Where a web view keeps its profile (cookies, local storage, caches).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelo::host {

using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// Linux: $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier> when the
// variable is unset or not absolute; absent when no home folder is known.
std::optional<std::string> linuxProfileFolder(std::string_view identifier, const EnvLookup& env);

// The process environment.
std::optional<std::string> processEnv(std::string_view name);

}  // namespace pelo::host
