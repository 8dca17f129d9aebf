/*
 * Reduces a suggested download name to a plain file name, finds a free variant of it and picks the
 * folder for it. freeFileName does not clean the name it is given, so a suggested name has to pass
 * plainDownloadName first. Both places that shorten a name use splitFileName to keep the extension
 * whole. Nothing here touches the file system: whether a name is taken comes from a callback, and
 * paths are resolved by their text.
 */
#include "host/browser/downloads.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/percent.hpp"
#include "base/unicode.hpp"

namespace pelo::host {

namespace {

// An extension longer than this (with its dot) is taken for part of the name.
constexpr std::size_t kMaxExtensionBytes = 16;

// Characters a file name never keeps: they are invisible or reorder what the
// person reads ("cod\u202Etxt.exe" shows as "codexe.txt").
bool unwanted(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// At most `bytes` bytes of well-formed UTF-8, ending on a whole character.
std::string_view cutUtf8(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[end] is the first byte left out. While it is a continuation byte the cut lies inside a
    // character, so the cut moves back: a two-byte character cut at 1 goes entirely.
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Compressions that commonly follow another extension (".tar.gz").
bool compressionExtension(std::string_view ext) {
    constexpr std::string_view kinds[] = {"gz", "bz2", "xz", "zst", "lz", "lzma", "z", "bz", "br"};
    return std::ranges::any_of(kinds, [ext](std::string_view k) { return equalsIgnoringCase(ext, k); });
}

// A POSIX path with its "." and ".." steps, repeated and trailing slashes
// resolved by its text alone.
std::string lexicalPosixPath(std::string_view path) {
    std::vector<std::string_view> steps;
    const bool absolute = path.starts_with('/');
    std::size_t at = 0;
    // A trailing slash gives one last empty step, which is skipped like the one before a leading
    // slash: "/home/../a/" becomes "/a".
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view step = path.substr(at, end - at);
        if (step == "..") {
            // ".." cancels a named step. At the root it vanishes, while a relative path keeps it,
            // as in "../../a", because there is nothing to cancel.
            if (!steps.empty() && steps.back() != "..") steps.pop_back();
            else if (!absolute) steps.push_back(step);
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        at = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i) out += '/';
        out += steps[i];
    }
    // A relative path whose steps cancel out, such as "a/..", is the current folder.
    return out.empty() ? "." : out;
}

}  // namespace

std::string plainDownloadName(std::string_view suggested) {
    if (std::size_t slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    std::string name;
    name.reserve(suggested.size());
    for (char32_t c : unicode::decodeUtf8(suggested))
        if (!unwanted(c)) appendUtf8(name, static_cast<std::uint32_t>(c));
    // Trimming comes after the filter, or an invisible character in front of a dot would shield it
    // and leave a hidden file's name.
    const std::size_t first = name.find_first_not_of(". ");
    const std::size_t last = name.find_last_not_of(' ');
    if (first == std::string::npos) return std::string(kFallbackDownloadName);
    name = name.substr(first, last + 1 - first);
    if (name.size() > kMaxFileNameBytes) {
        // Both views point into name, so the shortened string is built in full before it replaces
        // name. An extension has at most 16 bytes, so the subtraction cannot wrap; with ".pdf" the
        // stem keeps up to 251 bytes.
        const auto [stem, extension] = splitFileName(name);
        name = std::string(cutUtf8(stem, kMaxFileNameBytes - extension.size())) + std::string(extension);
    }
    return name;
}

// The parts are views into the caller's text, which must outlive them.
FileNameParts splitFileName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {name, {}};
    std::string_view extension = name.substr(dot);
    if (extension.size() > kMaxExtensionBytes || extension.find(' ') != std::string_view::npos) return {name, {}};
    // "archive.tar.gz": the short extension before a compression goes with it.
    if (compressionExtension(extension.substr(1))) {
        // dot is at least 1 here, so dot - 1 cannot wrap. In "archive.tar.gz" the dots are at 7
        // and 11; the distance of 4 lies within 2 to 5, so ".tar.gz" is the extension. In
        // "v1.backup.gz" the distance is 7 and only ".gz" is split off.
        const std::size_t before = name.rfind('.', dot - 1);
        if (before != std::string_view::npos && before > 0 && dot - before >= 2 && dot - before <= 5 &&
            name.substr(before, dot - before).find(' ') == std::string_view::npos)
            return {name.substr(0, before), name.substr(before)};
    }
    return {name.substr(0, dot), extension};
}

std::string numberedFileName(std::string_view name, unsigned number) {
    if (number == 0) return std::string(name);
    const auto [stem, extension] = splitFileName(name);
    const std::string suffix = " (" + std::to_string(number) + ")";
    // The min keeps the subtraction from wrapping. For number 1 and ".pdf" the suffix and
    // extension take 8 bytes, which leaves 247 for the stem.
    const std::size_t room = kMaxFileNameBytes - std::min(kMaxFileNameBytes, extension.size() + suffix.size());
    return std::string(cutUtf8(stem, room)) + suffix + std::string(extension);
}

std::optional<std::string> freeFileName(std::string_view name, const std::function<bool(const std::string&)>& taken) {
    for (unsigned number = 0; number < kMaxNumberedNames; ++number) {
        std::string candidate = numberedFileName(name, number);
        if (!taken(candidate)) return candidate;
    }
    return std::nullopt;
}

Result<std::string> downloadsFolder(const std::optional<std::string>& userDownloadDir, std::string_view home) {
    const bool knownHome = home.starts_with('/');
    const std::string homePath = knownHome ? lexicalPosixPath(home) : std::string();
    if (userDownloadDir && userDownloadDir->starts_with('/')) {
        // Compared after resolving, so "/home/ann/./" counts as the home folder "/home/ann". With
        // no known home, homePath is empty and equals no absolute folder.
        std::string dir = lexicalPosixPath(*userDownloadDir);
        if (dir != homePath) return dir;
    }
    if (!knownHome) return fail("no home folder to keep downloads in");
    return homePath == "/" ? std::string("/Downloads") : homePath + "/Downloads";
}

}  // namespace pelo::host
