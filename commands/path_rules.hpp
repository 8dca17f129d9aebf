#pragma once
// Path texts as pure string functions, in two flavours: the POSIX rules ("/"
// separator) and the Windows rules ("\" separator, "/" accepted as well, drive
// prefixes "C:", UNC shares "\\server\share", device paths "\\.\X" and the
// extended-length prefix "\\?\"). Nothing here touches the file system or
// the process environment; the standard folders come in as values.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "host/seam/standard_folders.hpp"

namespace pelo::commands {

enum class PathFlavor { Posix, Windows };

char pathSeparator(PathFlavor flavor);

// True for "/a" (POSIX); for "C:\a", "\\server\share\a", "\\?\..." and
// "\\.\..." (Windows). "\a" and "C:a" are relative on Windows.
bool isAbsolutePath(std::string_view path, PathFlavor flavor);

// Appends `next` as further components: an absolute `next` (or, on Windows,
// one with a drive or share prefix) replaces `base`; on Windows a `next` that
// starts with a separator keeps only the prefix of `base`.
std::string pushPath(std::string_view base, std::string_view next, PathFlavor flavor);

// Removes "." components and resolves ".." against the component before it,
// without touching the file system. A ".." that would climb above the root of
// a rooted path is dropped; leading ".." of a relative path are kept. The
// result has no trailing separator; it is empty when nothing remains.
std::string normalizeLexically(std::string_view path, PathFlavor flavor);

// The "normalize" command: normalizeLexically, then a trailing separator when
// the input ended in one; for an empty result "." for the input ".", "./"
// (".\") for an input that ended in a separator, and "" otherwise.
std::string normalizePath(std::string_view path, PathFlavor flavor);

// The "join" command: the non-empty texts joined with the separator and
// normalised; "." when nothing remains.
std::string joinPaths(std::span<const std::string> paths, PathFlavor flavor);

// The "resolve" command: `currentDir` with each text pushed in turn, then
// normalised.
std::string resolvePaths(std::string_view currentDir, std::span<const std::string> paths, PathFlavor flavor);

// "dirname": the path without its last component ("" for a single relative
// component); fails with "path does not have a parent" for an empty path, a
// root or a bare prefix.
Result<std::string> parentPath(std::string_view path, PathFlavor flavor);
// "basename": the last component, with `ext` removed from its end when it ends
// so; fails with "path does not have a basename" when the last component is
// "..", or there is none.
Result<std::string> baseName(std::string_view path, std::optional<std::string_view> ext, PathFlavor flavor);
// "extname": the text after the last dot of the last component; fails with
// "path does not have an extension" when that name has no dot, or only a
// leading one.
Result<std::string> extensionName(std::string_view path, PathFlavor flavor);

// Windows: "\\?\C:\dir\file" becomes "C:\dir\file" when the shorter form
// names the same file (no reserved device names, no "." or "..", no
// characters the short form forbids, no name ending in a dot or space, and
// under 260 characters); any other text is returned unchanged.
std::string simplifyVerbatim(std::string_view path);

// ---- standard folders -------------------------------------------------------

// The platform's standard folders (host/seam/standard_folders.hpp).
using StandardFolders = host::StandardFolders;

inline constexpr std::uint32_t kFirstDirectoryKind = 1;
inline constexpr std::uint32_t kLastDirectoryKind = 23;

// The folder of directory kind 1 to 23, with the application folders (13 to
// 17) made of a base folder and `identifier`. Fails with "unknown path" for
// the kinds 19, 20 and 22, and for a folder this platform does not know.
Result<std::string> resolveDirectory(std::uint32_t kind, const StandardFolders& folders,
                                     std::string_view identifier, PathFlavor flavor);

// What the Linux folders are made of: the environment, the home folder, the
// executable's folder and a file reader (for user-dirs.dirs). Injectable so
// that the mapping can be checked without the real environment.
struct FolderEnvironment {
    std::function<std::optional<std::string>(const std::string& name)> env;
    std::optional<std::string> home;
    std::string executableDir;
    std::function<std::optional<std::string>(const std::string& path)> readFile;
};

// The XDG folders: XDG_CACHE_HOME, XDG_CONFIG_HOME and XDG_DATA_HOME when set
// to an absolute path (else ~/.cache, ~/.config, ~/.local/share); the user
// folders from $XDG_CONFIG_HOME/user-dirs.dirs when it names them (else
// ~/Music, ~/Documents and so on); temp from TMPDIR (else /tmp).
StandardFolders linuxStandardFolders(const FolderEnvironment& environment);

// The environment of this process: getenv, HOME (else the password
// database), the folder of /proc/self/exe and a plain file reader.
FolderEnvironment processFolderEnvironment();

}  // namespace pelo::commands
