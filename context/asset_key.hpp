#pragma once
// Asset keys: the normal form of a path below the front-end folder, shared by
// the asset store (which looks keys up) and the build's asset packer (which
// stores files under them). Depends on nothing but the standard library, so
// the packer can build it on its own.
#include <optional>
#include <string>
#include <string_view>

namespace pelo::context {

// The normal form of a relative path: "/" followed by its segments joined with
// "/", split at "/" and "\", empty and "." segments dropped, ".." kept, and no
// trailing "/" except for the key "/" itself. "a//b/./c" -> "/a/b/c".
std::string normalizeAssetKey(std::string_view path);

// Why the file at `relativePath` (its path below the front-end folder, "/"
// between folders) cannot be stored under the normal form of that path, or
// nullopt when it can. A key must name the file and be reachable by a request
// to the app origin: the name must be UTF-8 (request paths are read as
// UTF-8), its key must keep a name ("\" or "." alone leave none) and must not
// climb out of the folder (".." between backslashes).
std::optional<std::string> assetKeyProblem(std::string_view relativePath);

}  // namespace pelo::context
