#pragma once
// A person's answers to what pages ask for (location, camera, microphone,
// the clipboard, another site's stored data), as a browser keeps them: per
// origin and kind, in a file of the profile, so that a page asks once. Pure
// rules and file handling; the Linux host asks the person and the engine.
//
// A file that cannot be read as a whole (damaged, cut short, written by
// something else) counts as holding no answer at all: nothing is granted
// from it, the host says so once, and the file is kept aside (not
// overwritten) when the next answer is written.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.hpp"

namespace pelo::host {

enum class PermissionKind { Geolocation, Camera, Microphone, ClipboardRead, StorageAccess };

// The kind's name in the file and in the Permissions API ("geolocation",
// "camera", "microphone", "clipboard-read", "storage-access").
std::string_view permissionKindName(PermissionKind kind);
std::optional<PermissionKind> permissionKindFromName(std::string_view name);

enum class PermissionState { Granted, Denied, Prompt };
// "granted", "denied", "prompt": what permissions.query() answers.
std::string_view permissionStateName(PermissionState state);

// What is asked: an origin ("https://erp.example", "probe://localhost:8080")
// and a kind; for StorageAccess also the site that asks, embedded in the
// origin's page (a host: "cdn.example"); empty for every other kind.
struct PermissionKey {
    std::string origin;
    PermissionKind kind = PermissionKind::Geolocation;
    std::string site;
    auto operator<=>(const PermissionKey&) const = default;
};

// Whether `origin` is an origin as the engine writes one: scheme "://" host
// [":" port], in canonical form, with nothing else ("null" is none).
bool isPermissionOrigin(std::string_view origin);
// Whether `site` is a host in canonical form (a domain, IPv4 or [IPv6]).
bool isPermissionSite(std::string_view site);

// Most answers a file may hold, and its most bytes; more is a damaged file.
inline constexpr std::size_t kMaxPermissionAnswers = 10000;
inline constexpr std::size_t kMaxPermissionFileBytes = 4 * 1024 * 1024;

class PermissionStore {
public:
    // The kept state of one kind.
    PermissionState state(const PermissionKey& key) const;
    // The state of a request for several kinds at once (camera and
    // microphone): denied when any is denied, granted when all are granted,
    // else prompt (nothing is granted in part).
    PermissionState state(const std::string& origin, std::span<const PermissionKind> kinds,
                          const std::string& site = {}) const;
    // Keeps an answer for each kind; false (and nothing kept) when the
    // origin or site is not one that can be kept.
    bool remember(const std::string& origin, std::span<const PermissionKind> kinds, bool granted,
                  const std::string& site = {});
    void clear() { answers_.clear(); }
    bool empty() const { return answers_.empty(); }
    std::size_t size() const { return answers_.size(); }

    // The file's text: {"version":1,"answers":[{"origin":..,"kind":..,
    // ["site":..,] "answer":"allow"|"block"}, ...]}, in key order.
    std::string serialise() const;
    // Reads a file's text; an error (naming what is wrong) for anything but
    // a well-formed file of version 1 whose every entry is valid: unknown
    // kinds or answers, extra or missing members, a site where none belongs
    // or none where one does, an origin or site not in canonical form, one
    // key with two different answers, too many entries or bytes.
    static Result<PermissionStore> parse(std::string_view text);

private:
    std::map<PermissionKey, bool> answers_;
};

// The text of the bar that asks: "<origin> wants to know your location",
// "... wants to use your camera and microphone", "<site> wants to use its
// cookies and site data on <origin>".
std::string permissionPromptText(const std::string& origin, std::span<const PermissionKind> kinds,
                                 const std::string& site = {});

// The kept answers of one profile: in memory, and in a file unless the
// profile is private (no path). Not thread-safe (the UI thread owns it).
class PermissionBook {
public:
    // Reads the file (a missing one holds nothing). A damaged file leaves
    // the book empty and its reason in loadProblem().
    explicit PermissionBook(std::optional<std::filesystem::path> file);

    const PermissionStore& store() const { return store_; }
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }
    const std::optional<std::filesystem::path>& file() const { return file_; }

    // Keeps an answer and writes the file (a damaged one is first moved to
    // "<name>.damaged"). The error names what could not be written; the
    // answer is kept in memory either way.
    Result<void> remember(const std::string& origin, std::span<const PermissionKind> kinds, bool granted,
                          const std::string& site = {});
    // Forgets every answer, also in the file.
    Result<void> clear();

private:
    Result<void> save();

    std::optional<std::filesystem::path> file_;
    PermissionStore store_;
    std::optional<std::string> loadProblem_;
    bool damagedOnDisk_ = false;
};

}  // namespace pelo::host
