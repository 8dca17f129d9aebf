/*
 * Keeps the answers to pages' permission requests, in memory and optionally in a JSON file, and
 * words the question for the person. PermissionStore maps origin, kind and site to an answer and
 * converts itself to and from text. PermissionBook loads a store once, at construction, and saves
 * all of it after each change. remember and parse both insist on canonical keys, so a lookup can
 * compare plain text.
 */
#include "host/browser/permissions.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/json.hpp"
#include "base/url.hpp"

namespace pelo::host {

namespace {

struct KindName {
    PermissionKind kind;
    std::string_view name;
};
// These names are written to the file, so changing one makes parse refuse files that hold the old
// one.
constexpr KindName kKindNames[] = {
    {PermissionKind::Geolocation, "geolocation"},      {PermissionKind::Camera, "camera"},
    {PermissionKind::Microphone, "microphone"},        {PermissionKind::ClipboardRead, "clipboard-read"},
    {PermissionKind::StorageAccess, "storage-access"},
};

bool validKey(const PermissionKey& key) {
    if (!isPermissionOrigin(key.origin)) return false;
    // A site belongs to storage access alone; demanding an empty one elsewhere keeps one request
    // from having several keys.
    return key.kind == PermissionKind::StorageAccess ? isPermissionSite(key.site) : key.site.empty();
}

}  // namespace

std::string_view permissionKindName(PermissionKind kind) {
    for (const auto& k : kKindNames)
        if (k.kind == kind) return k.name;
    return "?";
}

std::optional<PermissionKind> permissionKindFromName(std::string_view name) {
    for (const auto& k : kKindNames)
        if (k.name == name) return k.kind;
    return std::nullopt;
}

std::string_view permissionStateName(PermissionState state) {
    switch (state) {
    case PermissionState::Granted: return "granted";
    case PermissionState::Denied: return "denied";
    case PermissionState::Prompt: break;
    }
    return "prompt";
}

bool isPermissionOrigin(std::string_view origin) {
    if (origin.empty() || origin.size() > 2048) return false;
    auto url = parseUrl(origin);
    if (!url || !url->hasHost() || url->host.empty() || url->includesCredentials() || url->query || url->fragment)
        return false;
    // An https URL without a path parses to the path "/", so both forms pass here; the comparison
    // below still refuses an origin written with the slash.
    if (!url->path.empty() && url->path != "/") return false;
    return origin == url->scheme + "://" + url->hostWithPort();
}

bool isPermissionSite(std::string_view site) {
    if (site.empty() || site.size() > 255) return false;
    auto host = parseHost(site, true);
    // The parsed host must read exactly as the input, so a site has one spelling only.
    return host && host->kind != HostKind::Empty && host->kind != HostKind::Opaque && host->text == site;
}

PermissionState PermissionStore::state(const PermissionKey& key) const {
    auto it = answers_.find(key);
    if (it == answers_.end()) return PermissionState::Prompt;
    return it->second ? PermissionState::Granted : PermissionState::Denied;
}

PermissionState PermissionStore::state(const std::string& origin, std::span<const PermissionKind> kinds,
                                       const std::string& site) const {
    // Without this an empty request would come out as Granted, since allGranted starts as true.
    if (kinds.empty()) return PermissionState::Prompt;
    bool allGranted = true;
    for (PermissionKind kind : kinds) {
        // The site is blanked for other kinds because remember stores them without one, and the
        // lookup would miss otherwise.
        const PermissionState s = state(PermissionKey{origin, kind, kind == PermissionKind::StorageAccess ? site : ""});
        // One block decides the whole request. Camera allowed with the microphone unanswered gives
        // Prompt; with the microphone blocked it gives Denied.
        if (s == PermissionState::Denied) return PermissionState::Denied;
        if (s != PermissionState::Granted) allGranted = false;
    }
    return allGranted ? PermissionState::Granted : PermissionState::Prompt;
}

bool PermissionStore::remember(const std::string& origin, std::span<const PermissionKind> kinds, bool granted,
                               const std::string& site) {
    // The keys are all checked before the first is stored, so a refused request leaves the store
    // unchanged.
    std::vector<PermissionKey> keys;
    for (PermissionKind kind : kinds) {
        PermissionKey key{origin, kind, kind == PermissionKind::StorageAccess ? site : ""};
        if (!validKey(key)) return false;
        keys.push_back(std::move(key));
    }
    // A newer answer replaces the one kept for the same key.
    for (auto& key : keys) answers_[std::move(key)] = granted;
    return !keys.empty();
}

std::string PermissionStore::serialise() const {
    Json answers = Json::array();
    for (const auto& [key, granted] : answers_) {
        Json entry = Json::object();
        entry["origin"] = key.origin;
        entry["kind"] = permissionKindName(key.kind);
        // parse refuses a site on any other kind, so it is written only here.
        if (key.kind == PermissionKind::StorageAccess) entry["site"] = key.site;
        entry["answer"] = granted ? "allow" : "block";
        answers.push_back(std::move(entry));
    }
    Json file = Json::object();
    file["version"] = 1;
    file["answers"] = std::move(answers);
    return file.dump(1) + "\n";
}

Result<PermissionStore> PermissionStore::parse(std::string_view text) {
    if (text.size() > kMaxPermissionFileBytes) return fail("the file is larger than any file of answers");
    auto json = parseJson(text);
    if (!json) return fail("not JSON: " + json.error().message);
    if (!json->is_object()) return fail("not an object");
    // An unknown member is refused rather than ignored, because the next save would write the file
    // without it.
    for (const auto& [name, _] : json->items())
        if (name != "version" && name != "answers") return fail("unknown member \"" + name + "\"");
    const auto version = json->find("version");
    // The version must be an integer; 1.0 is refused.
    if (version == json->end() || !version->is_number_integer() || *version != 1) return fail("not version 1");
    const auto answers = json->find("answers");
    if (answers == json->end() || !answers->is_array()) return fail("no list of answers");
    if (answers->size() > kMaxPermissionAnswers) return fail("more answers than a file may hold");
    PermissionStore store;
    std::size_t index = 0;
    for (const auto& entry : *answers) {
        const std::string where = "answer " + std::to_string(index++) + ": ";
        if (!entry.is_object()) return fail(where + "not an object");
        for (const auto& [name, value] : entry.items()) {
            if (name != "origin" && name != "kind" && name != "site" && name != "answer")
                return fail(where + "unknown member \"" + name + "\"");
            // With each value known to be a string, the get in member below cannot throw.
            if (!value.is_string()) return fail(where + "\"" + name + "\" is not a string");
        }
        auto member = [&](const char* name) -> std::optional<std::string> {
            auto it = entry.find(name);
            if (it == entry.end()) return std::nullopt;
            return it->get<std::string>();
        };
        const auto origin = member("origin"), kindName = member("kind"), answer = member("answer"), site = member("site");
        if (!origin || !kindName || !answer) return fail(where + "origin, kind or answer missing");
        const auto kind = permissionKindFromName(*kindName);
        if (!kind) return fail(where + "unknown kind \"" + *kindName + "\"");
        if (*answer != "allow" && *answer != "block") return fail(where + "unknown answer \"" + *answer + "\"");
        // Fails when exactly one of the two holds: storage access without a site, or a site on
        // another kind.
        if ((*kind == PermissionKind::StorageAccess) != site.has_value())
            return fail(where + (site ? "a site where none belongs" : "no site"));
        PermissionKey key{*origin, *kind, site.value_or("")};
        if (!validKey(key)) return fail(where + "not an origin or site in canonical form");
        const bool granted = *answer == "allow";
        // emplace keeps the entry already there, so an exact repeat is harmless, while a
        // contradiction refuses the whole file.
        auto [it, added] = store.answers_.emplace(std::move(key), granted);
        if (!added && it->second != granted) return fail(where + "a second, different answer for the same request");
    }
    return store;
}

std::string permissionPromptText(const std::string& origin, std::span<const PermissionKind> kinds,
                                 const std::string& site) {
    // Camera and microphone are gathered as flags so that they share one phrase, which comes last
    // whatever the order of the kinds.
    bool camera = false, microphone = false;
    std::vector<std::string> wants;
    for (PermissionKind kind : kinds) {
        switch (kind) {
        case PermissionKind::Geolocation: wants.emplace_back("know your location"); break;
        case PermissionKind::Camera: camera = true; break;
        case PermissionKind::Microphone: microphone = true; break;
        case PermissionKind::ClipboardRead: wants.emplace_back("see text and images copied to the clipboard"); break;
        // Storage access has a sentence of its own, in which the site is the one asking and the
        // origin is the place.
        case PermissionKind::StorageAccess:
            return site + " wants to use its cookies and site data on " + origin;
        }
    }
    if (camera || microphone)
        wants.emplace_back(camera && microphone ? "use your camera and microphone"
                                                : camera ? "use your camera" : "use your microphone");
    std::string what;
    for (std::size_t i = 0; i < wants.size(); ++i) {
        // Three wishes read "a, b and c", two read "a and b".
        if (i) what += i + 1 == wants.size() ? " and " : ", ";
        what += wants[i];
    }
    return origin + " wants to " + (what.empty() ? "use a feature of this device" : what);
}

// ---- the book -----------------------------------------------------------------------

PermissionBook::PermissionBook(std::optional<std::filesystem::path> file) : file_(std::move(file)) {
    // Without a file the book lives in memory only, and save succeeds without doing anything.
    if (!file_) return;
    std::error_code error;
    // The link itself is examined, not its target, so a symbolic link counts as not a regular
    // file. A missing file is no problem: the book just starts empty.
    const auto status = std::filesystem::symlink_status(*file_, error);
    if (error || status.type() == std::filesystem::file_type::not_found) return;
    // The book then starts empty with the reason kept, and the file stays where it is until the
    // first save.
    auto damaged = [&](std::string why) {
        loadProblem_ = std::move(why);
        damagedOnDisk_ = true;
    };
    if (status.type() != std::filesystem::file_type::regular) { damaged("not a regular file"); return; }
    // The size is checked before reading, so that an oversized file is not pulled into memory.
    const auto bytes = std::filesystem::file_size(*file_, error);
    if (error) { damaged(error.message()); return; }
    if (bytes > kMaxPermissionFileBytes) { damaged("the file is larger than any file of answers"); return; }
    std::ifstream in(*file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) { damaged("cannot be read"); return; }
    auto store = PermissionStore::parse(text.str());
    if (!store) { damaged(store.error().message); return; }
    store_ = std::move(*store);
}

Result<void> PermissionBook::remember(const std::string& origin, std::span<const PermissionKind> kinds, bool granted,
                                      const std::string& site) {
    if (!store_.remember(origin, kinds, granted, site)) return fail("not an origin whose answers can be kept: " + origin);
    // If saving fails, the answer still stands in store_ and applies as long as this book lives.
    return save();
}

Result<void> PermissionBook::clear() {
    store_.clear();
    return save();
}

Result<void> PermissionBook::save() {
    if (!file_) return {};
    std::error_code error;
    // The unreadable file is renamed before anything is written or removed, so its content
    // survives. If that fails the flag stays set, and the next save tries again.
    if (damagedOnDisk_) {
        std::filesystem::path aside = *file_;
        aside += ".damaged";
        std::filesystem::rename(*file_, aside, error);
        if (error) return fail("cannot move the damaged " + file_->string() + " aside: " + error.message());
        damagedOnDisk_ = false;
    }
    // An empty store is kept as no file at all; removing a file that does not exist is no error.
    if (store_.empty()) {
        std::filesystem::remove(*file_, error);
        if (error) return fail("cannot remove " + file_->string() + ": " + error.message());
        return {};
    }
    std::filesystem::create_directories(file_->parent_path(), error);
    // The text goes to a neighbouring file first, and the rename then replaces the old one in a
    // single step, so a failed write leaves the earlier answers in place.
    std::filesystem::path temporary = *file_;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << store_.serialise();
        // Closing flushes the buffer, so a full disk shows in the check that follows.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return fail("cannot write " + temporary.string());
        }
    }
    std::filesystem::permissions(temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 error);
    std::filesystem::rename(temporary, *file_, error);
    if (error) return fail("cannot write " + file_->string() + ": " + error.message());
    return {};
}

}  // namespace pelo::host
