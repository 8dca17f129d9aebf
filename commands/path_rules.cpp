/*
 * Works on paths as text, under POSIX or Windows rules, and finds the standard folders. Path text
 * is split by parse into a prefix, a root flag and parts; the operations drop or fold parts, and
 * render writes the rest back with the flavor's separator. These operations never touch the file
 * system, so symbolic links play no role in how ".." is folded. For folders,
 * processFolderEnvironment gathers the process's facts, linuxStandardFolders turns them into a set
 * of folders, and resolveDirectory picks one by number.
 */
#include "commands/path_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <vector>

#include "host/seam/process.hpp"

#if __has_include(<pwd.h>)
#include <pwd.h>
#include <unistd.h>
#define PELO_HAVE_PASSWD 1
#endif

namespace pelo::commands {

namespace {

// ---- parsing ----------------------------------------------------------------

enum class PrefixKind { None, Disk, Unc, Device, Verbatim, VerbatimDisk, VerbatimUnc };

// The result of splitting one path. The prefix is a copy, but the parts are views into the text
// given to parse, so that text must outlive this object.
struct ParsedPath {
    PrefixKind kind = PrefixKind::None;
    std::string prefix;         // in canonical form ("\\server\share", "C:")
    // Separates C:\a, which is rooted, from C:a, which is relative to the current folder of drive
    // C.
    bool physicalRoot = false;  // a separator right after the prefix
    std::vector<std::string_view> parts;  // between separators, empty ones skipped

    // Every prefix but a bare drive stands for a root of its own.
    bool implicitRoot() const { return kind != PrefixKind::None && kind != PrefixKind::Disk; }
    // Decides what happens to a ".." with nothing before it: a rooted path discards it, any other
    // path keeps it.
    bool rooted() const { return physicalRoot || implicitRoot(); }
    // In these kinds only "\" separates; "/" is an ordinary character of a name.
    bool verbatim() const {
        return kind == PrefixKind::Verbatim || kind == PrefixKind::VerbatimDisk || kind == PrefixKind::VerbatimUnc;
    }
};

// The cast matters for bytes of 0x80 and above: where char is signed they are negative, which
// std::isalpha does not accept.
bool isDriveLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

bool isSeparator(char c, PathFlavor flavor, bool verbatim = false) {
    if (flavor == PathFlavor::Posix) return c == '/';
    return c == '\\' || (!verbatim && c == '/');
}

bool endsWithSeparator(std::string_view path, PathFlavor flavor) {
    return !path.empty() && isSeparator(path.back(), flavor);
}

// The text up to the next separator (both kinds unless `verbatim`).
std::size_t nextSeparator(std::string_view s, std::size_t from, bool verbatim) {
    for (std::size_t i = from; i < s.size(); ++i)
        if (s[i] == '\\' || (!verbatim && s[i] == '/')) return i;
    return s.size();
}

// Reads a Windows prefix at the start of `s`; returns the length consumed.
std::size_t parseWindowsPrefix(std::string_view s, ParsedPath& out) {
    // Tested before the server form, which would otherwise match too and read "?" as a server
    // name. The device form comes before it for the same reason, with ".".
    if (s.starts_with(R"(\\?\)")) {
        std::string_view rest = s.substr(4);
        if (rest.size() >= 4 && rest.substr(0, 3) == "UNC" && rest[3] == '\\') {
            // Offset 8 is just past "\\?\UNC\". For \\?\UNC\srv\share\x the server ends at 11 and
            // the share at 17, so the prefix is the first 17 characters. If no separator follows
            // the server, the prefix takes the whole text.
            std::size_t serverEnd = nextSeparator(s, 8, true);
            std::size_t shareEnd = serverEnd < s.size() ? nextSeparator(s, serverEnd + 1, true) : serverEnd;
            out.kind = PrefixKind::VerbatimUnc;
            out.prefix = std::string(s.substr(0, shareEnd));
            return shareEnd;
        }
        if (rest.size() >= 2 && isDriveLetter(rest[0]) && rest[1] == ':') {
            out.kind = PrefixKind::VerbatimDisk;
            out.prefix = std::string(s.substr(0, 6));
            return 6;
        }
        std::size_t end = nextSeparator(s, 4, true);
        out.kind = PrefixKind::Verbatim;
        out.prefix = std::string(s.substr(0, end));
        return end;
    }
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    // Either slash is accepted and the prefix is rewritten with backslashes: //./COM1/x gives the
    // prefix \\.\COM1.
    if (s.size() >= 4 && sep(s[0]) && sep(s[1]) && s[2] == '.' && sep(s[3])) {
        std::size_t end = nextSeparator(s, 4, false);
        out.kind = PrefixKind::Device;
        out.prefix = R"(\\.\)" + std::string(s.substr(4, end - 4));
        return end;
    }
    // The third character must not be a separator, so ///a has no prefix and is just a rooted
    // path. //srv/share/a gives the prefix \\srv\share and returns 11, the length read from the
    // original text. A server without a share also counts as a prefix.
    if (s.size() >= 3 && sep(s[0]) && sep(s[1]) && !sep(s[2])) {
        std::size_t serverEnd = nextSeparator(s, 2, false);
        std::size_t shareEnd = serverEnd < s.size() ? nextSeparator(s, serverEnd + 1, false) : serverEnd;
        out.kind = PrefixKind::Unc;
        out.prefix = R"(\\)" + std::string(s.substr(2, serverEnd - 2));
        if (serverEnd < s.size()) out.prefix += "\\" + std::string(s.substr(serverEnd + 1, shareEnd - serverEnd - 1));
        return shareEnd;
    }
    // Only the two characters of the drive are consumed; whether a separator follows is left to
    // parse.
    if (s.size() >= 2 && isDriveLetter(s[0]) && s[1] == ':') {
        out.kind = PrefixKind::Disk;
        out.prefix = std::string(s.substr(0, 2));
        return 2;
    }
    return 0;
}

// The separators of a text from left to right, each kind found with one
// search (memchr underneath) and kept until the scan has passed it: one pass
// over the text however many components it has (a path of megabytes is read
// as fast as memory).
class SeparatorScan {
public:
    // Passing the same character twice means there is one kind of separator, and next then runs a
    // single search.
    SeparatorScan(std::string_view s, char first, char second) : s_(s), kinds_{first, second} {}

    // The first separator at or after `from`, or the text's size.
    std::size_t next(std::size_t from) {
        std::size_t best = s_.size();
        for (int k = 0; k < (kinds_[0] == kinds_[1] ? 1 : 2); ++k) {
            // A position found earlier is reused until `from` passes it, so `from` must never go
            // down between calls or separators would be missed. In a/b\c the first call finds "/"
            // at 1 and "\" at 3; a call from 2 searches again for "/" only and returns the
            // remembered 3. A kind that does not occur is remembered as the text's size and not
            // searched for again.
            if (!found_[k] || *found_[k] < from) found_[k] = std::min(s_.find(kinds_[k], from), s_.size());
            best = std::min(best, *found_[k]);
        }
        return best;
    }

private:
    std::string_view s_;
    char kinds_[2];
    std::optional<std::size_t> found_[2];  // not searched yet while empty
};

// Runs of separators count as one and a trailing one leaves no part, so "a//b/" gives the parts a
// and b. "." and ".." stay in the list, since the callers treat them differently.
ParsedPath parse(std::string_view s, PathFlavor flavor) {
    ParsedPath out;
    std::size_t pos = flavor == PathFlavor::Windows ? parseWindowsPrefix(s, out) : 0;
    const bool verbatim = out.verbatim();
    const char main = pathSeparator(flavor);
    SeparatorScan scan(s, main, flavor == PathFlavor::Windows && !verbatim ? '/' : main);
    // Must be read before the loop below skips the separators, as the parts alone cannot tell "/a"
    // from "a".
    if (pos < s.size() && isSeparator(s[pos], flavor, verbatim)) out.physicalRoot = true;
    while (pos < s.size()) {
        while (pos < s.size() && isSeparator(s[pos], flavor, verbatim)) ++pos;
        // After trailing separators pos and end both equal the size, so no empty part is added and
        // the loop ends.
        const std::size_t end = scan.next(pos);
        if (end > pos) out.parts.push_back(s.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

// Takes the prefix and root from `path` but the parts separately, so callers can pass a shortened
// list. A bare \\srv\share gains no trailing separator, whereas \\?\C:x, which has a part but no
// separator after its prefix, is written \\?\C:\x.
std::string render(const ParsedPath& path, std::span<const std::string_view> parts, PathFlavor flavor) {
    const char sep = pathSeparator(flavor);
    const bool root = path.physicalRoot || (path.implicitRoot() && !parts.empty());
    // Must equal exactly what is written below, since the copying does no bounds check. For
    // C:\a\bc it is 2 for the prefix, 1 for the root, 1 between the parts and 3 for their text, 7
    // in all.
    std::size_t size = path.prefix.size() + (root ? 1 : 0) + (parts.empty() ? 0 : parts.size() - 1);
    for (const std::string_view part : parts) size += part.size();
    // Sized once and filled in place: a path of a million parts is written
    // without a million appends.
    std::string out(size, '\0');
    char* at = out.data();
    auto put = [&at](std::string_view text) {
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        at += text.size();
    };
    put(path.prefix);
    if (root) *at++ = sep;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) *at++ = sep;
        put(parts[i]);
    }
    return out;
}

// The components as the path functions see them: a "." is dropped except at
// the start of a plain relative path.
std::vector<std::string_view> components(const ParsedPath& path) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
        // "./a" keeps its dot, while "/./a", "a/./b" and "C:./a" lose theirs.
        if (path.parts[i] == "." && !(i == 0 && path.kind == PrefixKind::None && !path.physicalRoot)) continue;
        out.push_back(path.parts[i]);
    }
    return out;
}

// The view returned points into `path`, not into the local parse result, so it stays valid as long
// as the caller's text does. Paths that end in "..", are just ".", or hold only a prefix or root
// have no file name.
std::optional<std::string_view> fileName(std::string_view path, PathFlavor flavor) {
    ParsedPath parsed = parse(path, flavor);
    auto parts = components(parsed);
    if (parts.empty() || parts.back() == "." || parts.back() == "..") return std::nullopt;
    return parts.back();
}

// ---- the extended-length prefix ----------------------------------------------

bool isReservedName(std::string_view name) {
    // Only the text before the first dot counts, without trailing spaces and in any case:
    // "nul.txt" and "con .log" are both reserved.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    std::string upper;
    for (char c : stem) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static constexpr std::array kNames = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(kNames.begin(), kNames.end(), upper) != kNames.end()) return true;
    // Exactly one digit must follow, so COM1 is reserved and COM10 is not.
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           std::isdigit(static_cast<unsigned char>(upper[3])) != 0;
}

bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.back() == '.' || name.back() == ' ') return false;
    for (char c : name) {
        // Compared as unsigned so that bytes of 0x80 and above, as in UTF-8 names, are not taken
        // for control characters.
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (std::string_view(R"(<>:"/\|?*)").find(c) != std::string_view::npos) return false;
    }
    return !isReservedName(name);
}

}  // namespace

char pathSeparator(PathFlavor flavor) { return flavor == PathFlavor::Windows ? '\\' : '/'; }

bool isAbsolutePath(std::string_view path, PathFlavor flavor) {
    ParsedPath parsed = parse(path, flavor);
    if (flavor == PathFlavor::Posix) return parsed.physicalRoot;
    if (parsed.kind == PrefixKind::None) return false;
    if (parsed.kind == PrefixKind::Disk) return parsed.physicalRoot;
    return true;
}

// Appends `next` unless it starts over by itself, and does not fold "." or "..". An empty `next`
// returns the base unchanged, with no separator added.
std::string pushPath(std::string_view base, std::string_view next, PathFlavor flavor) {
    if (next.empty()) return std::string(base);
    if (base.empty()) return std::string(next);
    if (flavor == PathFlavor::Posix) {
        if (next.front() == '/') return std::string(next);
    } else {
        ParsedPath parsedNext = parse(next, flavor);
        // On the base C:\a, D:\x replaces everything, while \x keeps only the base's prefix and
        // gives C:\x.
        if (parsedNext.kind != PrefixKind::None) return std::string(next);
        if (parsedNext.physicalRoot) return parse(base, flavor).prefix + std::string(next);
    }
    std::string out(base);
    if (!endsWithSeparator(out, flavor)) out += pathSeparator(flavor);
    out.append(next);
    return out;
}

// Folds "." and ".." and merges separators. "a/../../b" gives "../b", because a relative path may
// climb above its start, while "/../b" gives "/b". The result is empty when nothing is left, and
// callers choose what that means.
std::string normalizeLexically(std::string_view path, PathFlavor flavor) {
    ParsedPath parsed = parse(path, flavor);
    // The parts kept are written over the parts read, which are never fewer.
    std::vector<std::string_view>& parts = parsed.parts;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        if (part == ".") continue;
        if (part == "..") {
            // A kept ".." cannot be cancelled by the next one, so "../.." stays as it is.
            if (kept > 0 && parts[kept - 1] != "..")
                --kept;
            else if (!parsed.rooted())
                parts[kept++] = part;
            // else: nothing lies above the root
            continue;
        }
        parts[kept++] = part;
    }
    parts.resize(kept);
    return render(parsed, parts, flavor);
}

// Unlike the other callers of normalizeLexically, this one keeps a trailing separator: "a/b/"
// stays "a/b/".
std::string normalizePath(std::string_view path, PathFlavor flavor) {
    std::string out = normalizeLexically(path, flavor);
    const bool trailing = endsWithSeparator(path, flavor);
    // "." stays "." and "a/../" gives "./", but "a/.." and the empty text give an empty result.
    if (out.empty()) {
        if (path == ".") return ".";
        if (trailing) return std::string(".") + pathSeparator(flavor);
        return out;
    }
    if (trailing && !endsWithSeparator(out, flavor)) out += pathSeparator(flavor);
    return flavor == PathFlavor::Windows ? simplifyVerbatim(out) : out;
}

// Glues the texts together before parsing, so a later absolute path does not replace the earlier
// ones: "/a" and "/b" give "/a/b". Empty texts are skipped, and an empty list gives ".".
std::string joinPaths(std::span<const std::string> paths, PathFlavor flavor) {
    std::string joined;
    for (const std::string& p : paths) {
        if (p.empty()) continue;
        if (!joined.empty() && !endsWithSeparator(joined, flavor)) joined += pathSeparator(flavor);
        joined += p;
    }
    std::string out = normalizeLexically(joined, flavor);
    if (out.empty()) return ".";
    return flavor == PathFlavor::Windows ? simplifyVerbatim(out) : out;
}

// Goes from left to right, and a later absolute path discards what came before: from /a, the list
// "b", "/c", "d" gives "/c/d". An empty list gives the normalized current folder.
std::string resolvePaths(std::string_view currentDir, std::span<const std::string> paths, PathFlavor flavor) {
    std::string path(currentDir);
    for (const std::string& p : paths) path = pushPath(path, p, flavor);
    std::string out = normalizeLexically(path, flavor);
    return flavor == PathFlavor::Windows ? simplifyVerbatim(out) : out;
}

Result<std::string> parentPath(std::string_view path, PathFlavor flavor) {
    ParsedPath parsed = parse(path, flavor);
    auto parts = components(parsed);
    // Only a path with no components fails, such as "/" or the empty text. A single name succeeds
    // with an empty text, and "/a" gives "/".
    if (parts.empty()) return fail("path does not have a parent");
    parts.pop_back();
    return render(parsed, parts, flavor);
}

Result<std::string> baseName(std::string_view path, std::optional<std::string_view> ext, PathFlavor flavor) {
    auto name = fileName(path, flavor);
    if (!name) return fail("path does not have a basename");
    std::string_view out = *name;
    // The suffix is matched literally, dot included: "a.txt" without ".txt" is "a", but without
    // "txt" it is "a.".
    if (ext && out.ends_with(*ext)) out.remove_suffix(ext->size());
    return std::string(out);
}

Result<std::string> extensionName(std::string_view path, PathFlavor flavor) {
    auto name = fileName(path, flavor);
    std::size_t dot = name ? name->rfind('.') : std::string_view::npos;
    // A leading dot does not start an extension, so ".bashrc" fails. "a.tar.gz" gives "gz", and
    // "a." succeeds with an empty text. A path without a file name ends here too, through npos.
    if (dot == std::string_view::npos || dot == 0) return fail("path does not have an extension");
    return std::string(name->substr(dot + 1));
}

// Gives the short form only if every name in it passes isPlainName; otherwise the text comes back
// unchanged. \\?\C:\a\b becomes C:\a\b, but \\?\C:\a\nul keeps its prefix.
std::string simplifyVerbatim(std::string_view path) {
    // Only "\\?\X:\..." has a short form; "\\?\UNC\..." and device paths stay.
    if (!path.starts_with(R"(\\?\)") || path.size() < 7 || !isDriveLetter(path[4]) || path[5] != ':' ||
        path[6] != '\\')
        return std::string(path);
    std::string_view shortForm = path.substr(4);
    // The size is in bytes and excludes the four prefix characters: 259 can still be shortened,
    // 260 cannot.
    if (shortForm.size() >= 260) return std::string(path);
    std::string_view rest = shortForm.substr(3);
    if (rest.ends_with('\\')) rest.remove_suffix(1);
    while (!rest.empty()) {
        std::size_t end = rest.find('\\');
        if (!isPlainName(rest.substr(0, end))) return std::string(path);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return std::string(shortForm);
}

// ---- standard folders -------------------------------------------------------

Result<std::string> resolveDirectory(std::uint32_t kind, const StandardFolders& folders, std::string_view identifier,
                                     PathFlavor flavor) {
    // A missing or empty base fails before anything is appended, so a relative path such as
    // "app/logs" never results. An empty identifier adds nothing and leaves the base folder
    // itself.
    auto within = [&](const std::optional<std::string>& base,
                      std::initializer_list<std::string_view> more) -> Result<std::string> {
        if (!base || base->empty()) return fail("unknown path");
        std::string out = *base;
        for (std::string_view part : more) out = pushPath(out, part, flavor);
        return out;
    };
    switch (kind) {
        case 1: return within(folders.audio, {});
        case 2: return within(folders.cache, {});
        case 3: return within(folders.config, {});
        case 4: return within(folders.data, {});
        case 5: return within(folders.localData, {});
        case 6: return within(folders.document, {});
        case 7: return within(folders.download, {});
        case 8: return within(folders.picture, {});
        case 9: return within(folders.publicShare, {});
        case 10: return within(folders.video, {});
        case 11: return within(folders.resource, {});
        case 12: return within(folders.temp, {});
        case 13: return within(folders.config, {identifier});
        case 14: return within(folders.data, {identifier});
        case 15: return within(folders.localData, {identifier});
        case 16: return within(folders.cache, {identifier});
        // With local data in /home/u/.local/share and the identifier "app" this gives
        // /home/u/.local/share/app/logs.
        case 17: return within(folders.localData, {identifier, "logs"});
        case 18: return within(folders.desktop, {});
        case 21: return within(folders.home, {});
        case 23: return within(folders.templates, {});
        default: return fail("unknown path");  // 19, 20, 22 and anything else
    }
}

namespace {

// The values of user-dirs.dirs: lines XDG_<NAME>_DIR="$HOME/..." or
// XDG_<NAME>_DIR="/absolute/...". Other lines are ignored.
std::map<std::string, std::string> parseUserDirs(std::string_view text, const std::string& home) {
    std::map<std::string, std::string> out;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::string_view l(line);
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
        if (!l.starts_with("XDG_")) continue;
        std::size_t eq = l.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = l.substr(0, eq);
        if (!name.ends_with("_DIR")) continue;
        std::string_view raw = l.substr(eq + 1);
        // The quote must come right after "="; unquoted values are skipped.
        if (raw.size() < 2 || raw.front() != '"') continue;
        std::string value;
        bool closed = false;
        for (std::size_t i = 1; i < raw.size(); ++i) {
            // A backslash is dropped and the character after it is taken as it stands, so \" does
            // not close the value.
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                value += raw[++i];
            } else if (raw[i] == '"') {
                closed = true;
                break;
            } else {
                value += raw[i];
            }
        }
        if (!closed) continue;
        // Strips the four characters at each end: XDG_DOWNLOAD_DIR has 16, leaving the 8 of
        // DOWNLOAD. These keys must match the ones linuxStandardFolders looks up.
        std::string key(name.substr(4, name.size() - 8));
        if (value == "$HOME" || value.starts_with("$HOME/")) {
            if (home.empty()) continue;
            // Dropping the 5 characters of $HOME keeps the slash, so $HOME/Music becomes
            // /home/u/Music. A later line for the same key replaces an earlier one.
            out[key] = home + value.substr(5);
        } else if (value.starts_with("/")) {
            out[key] = value;
        }
    }
    return out;
}

}  // namespace

// Reads the outside world only through `environment`, so the result depends on what the caller
// supplies. Folders that need a home are left unset when there is none, unless a variable or
// user-dirs.dirs names an absolute path.
StandardFolders linuxStandardFolders(const FolderEnvironment& environment) {
    auto env = [&](const std::string& name) -> std::optional<std::string> {
        if (!environment.env) return std::nullopt;
        auto value = environment.env(name);
        // A variable set to an empty text counts as unset, so the defaults apply.
        if (!value || value->empty()) return std::nullopt;
        return value;
    };
    const std::string home = environment.home.value_or("");
    auto underHome = [&](std::string_view rel) -> std::optional<std::string> {
        if (home.empty()) return std::nullopt;
        return pushPath(home, rel, PathFlavor::Posix);
    };
    auto xdgBase = [&](const std::string& var, std::string_view rel) -> std::optional<std::string> {
        auto value = env(var);
        if (value && value->starts_with('/')) return value;  // relative values are ignored
        return underHome(rel);
    };

    StandardFolders out;
    out.home = home.empty() ? std::nullopt : std::optional<std::string>(home);
    out.cache = xdgBase("XDG_CACHE_HOME", ".cache");
    out.config = xdgBase("XDG_CONFIG_HOME", ".config");
    out.data = xdgBase("XDG_DATA_HOME", ".local/share");
    out.localData = out.data;
    out.resource = environment.executableDir.empty() ? std::nullopt
                                                      : std::optional<std::string>(environment.executableDir);
    out.temp = env("TMPDIR").value_or("/tmp");

    std::map<std::string, std::string> userDirs;
    // Needs out.config, set above, because the file lies in the config folder. If it cannot be
    // read the map stays empty and the fallbacks under the home folder are used.
    if (out.config && environment.readFile)
        if (auto text = environment.readFile(pushPath(*out.config, "user-dirs.dirs", PathFlavor::Posix)))
            userDirs = parseUserDirs(*text, home);
    auto userDir = [&](const char* key, std::string_view fallback) -> std::optional<std::string> {
        if (auto it = userDirs.find(key); it != userDirs.end()) return it->second;
        return underHome(fallback);
    };
    out.desktop = userDir("DESKTOP", "Desktop");
    out.document = userDir("DOCUMENTS", "Documents");
    out.download = userDir("DOWNLOAD", "Downloads");
    out.audio = userDir("MUSIC", "Music");
    out.picture = userDir("PICTURES", "Pictures");
    out.publicShare = userDir("PUBLICSHARE", "Public");
    out.templates = userDir("TEMPLATES", "Templates");
    out.video = userDir("VIDEOS", "Videos");
    return out;
}

// The home and executable folders are read once, here; variables and files are read when the
// returned functions are called.
FolderEnvironment processFolderEnvironment() {
    FolderEnvironment out;
    out.env = [](const std::string& name) { return host::process::environmentVariable(name); };
    if (auto home = host::process::environmentVariable("HOME"); home && !home->empty()) {
        out.home = std::move(*home);
    } else {
#ifdef PELO_HAVE_PASSWD
        // Holds the strings that `entry` points to, so pw_dir has to be copied into out.home
        // before this block ends.
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        // getpwuid_r also returns 0 when the user has no entry, leaving `found` null, so both are
        // tested.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
            *found->pw_dir)
            out.home = found->pw_dir;
#endif
    }
    if (auto exe = host::process::executablePath()) {
        if (auto dir = parentPath(*exe, host::process::windowsPaths() ? PathFlavor::Windows : PathFlavor::Posix))
            out.executableDir = std::move(*dir);
    }
    out.readFile = [](const std::string& path) -> std::optional<std::string> {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened gives no value, which differs from an empty file, whose
        // value is an empty text.
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    return out;
}

}  // namespace pelo::commands
