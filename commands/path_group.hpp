#pragma once
// The "path" command group: the user's standard folders and operations on
// path texts, in the platform's form.
//
//   resolve_directory {directory: 1..23, path?} -> text
//   resolve {paths}    normalize {path}    join {paths}
//   dirname {path}     extname {path}      basename {path, ext?}
//   is_absolute {path} -> bool
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/json.hpp"
#include "bridge/command_group.hpp"
#include "commands/path_rules.hpp"
#include "commands/services.hpp"

namespace pelo::commands {

struct PathGroupOptions {
    // Default: Windows rules when the runtime's path separator is "\", else POSIX.
    std::optional<PathFlavor> flavor;
    // Default: the runtime's standard folders where the host names them
    // (Runtime::standardFolders), else the XDG folders of this process
    // (linuxStandardFolders).
    std::function<StandardFolders()> folders;
    // Default: the process's current folder; the error is
    // "failed to read current dir: {}".
    std::function<Result<std::string>()> currentDir;
};

// The "directory" argument: an integer from 1 to 23.
Result<std::uint32_t> decodeDirectoryKind(const Json& value);

std::shared_ptr<bridge::CommandGroup> makePathGroup(const ShellServices& services, PathGroupOptions options = {});

}  // namespace pelo::commands
