#pragma once
// Where a page's downloads go and under which names, as a browser does it:
// into the user's Downloads folder, under the plain file name the download
// suggests, numbered ("report (1).pdf") when that name is taken. Pure rules;
// the Linux host asks the file system and the engine.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace pelo::host {

// The most bytes a file name may have (ext4, btrfs, xfs, tmpfs).
inline constexpr std::size_t kMaxFileNameBytes = 255;
// The name of a download whose suggested name leaves nothing.
inline constexpr std::string_view kFallbackDownloadName = "download";
// How many numbered names are tried before a download is refused.
inline constexpr unsigned kMaxNumberedNames = 10000;

// The plain file name a suggested name comes down to: what follows its last
// '/' or '\', without control characters (C0, DEL, C1, bidirectional
// overrides and isolates), without leading dots and surrounding spaces, and
// at most kMaxFileNameBytes bytes long (cut in the stem, keeping the
// extension, never inside a UTF-8 sequence). Ill-formed UTF-8 becomes
// U+FFFD. Nothing left gives kFallbackDownloadName.
std::string plainDownloadName(std::string_view suggested);

// A file name's stem and extension: the extension starts at the last dot
// ("report" + ".pdf"), or at the one before when the last names a
// compression of a short extension ("archive" + ".tar.gz"). A name that
// starts with its only dot, ends in it, or whose extension holds a space or
// is long has none.
struct FileNameParts {
    std::string_view stem;
    std::string_view extension;
};
FileNameParts splitFileName(std::string_view name);

// The name numbered `number` times: 0 is the name itself, then
// "report (1).pdf", "report (2).pdf", ...; the stem is shortened so that the
// result stays within kMaxFileNameBytes.
std::string numberedFileName(std::string_view name, unsigned number);

// The first of the name and its numbered forms for which `taken` is false;
// nullopt when the first kMaxNumberedNames are all taken.
std::optional<std::string> freeFileName(std::string_view name, const std::function<bool(const std::string&)>& taken);

// The Downloads folder: the user's download folder (XDG_DOWNLOAD_DIR) when it
// is set, absolute and not the home folder itself, else <home>/Downloads.
// Fails when neither is known (no absolute home folder).
Result<std::string> downloadsFolder(const std::optional<std::string>& userDownloadDir, std::string_view home);

}  // namespace pelo::host
