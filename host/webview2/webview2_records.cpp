/*
 * Translates between the addresses, headers and flags the host works with and the forms the web
 * view takes, and keeps the book of profile contexts. An address goes out through webviewUrl and
 * comes back through coreUrl or schemeOf, which share splitCaught, so both judge a caught request
 * alike. The text functions hold no state. ProfileContexts does: join has to come first for a
 * folder, addScheme then records protocols on that context, and leave, given the link that join
 * returned, drops the context with its last label.
 */
#include "host/webview2/webview2_records.hpp"

#include <algorithm>

#include "context/window_settings.hpp"
#include "host/common/webview_options.hpp"

namespace pelo::host::webview2 {

namespace {

// Folds only A to Z, independent of the locale; other bytes, UTF-8 ones included, must match
// exactly.
bool equalsAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// `rest` points into the URL given to splitCaught, so it is valid only while that text lives;
// `scheme` is a copy.
struct CaughtUrl {
    std::string scheme;  // as registered
    std::string_view rest;  // from the path on ("/x?y"), may be empty
};

// "http(s)://N.localhost[:port]/rest" with N one of `schemes`.
std::optional<CaughtUrl> splitCaught(std::string_view url, std::span<const std::string> schemes) {
    std::string_view rest;
    if (url.size() >= 7 && equalsAsciiCase(url.substr(0, 7), "http://")) {
        rest = url.substr(7);
    } else if (url.size() >= 8 && equalsAsciiCase(url.substr(0, 8), "https://")) {
        rest = url.substr(8);
    } else {
        return std::nullopt;
    }
    const auto hostEnd = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, hostEnd);
    const auto dot = host.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view label = host.substr(0, dot);
    for (const auto& scheme : schemes) {
        if (equalsAsciiCase(label, scheme)) {
            return CaughtUrl{scheme, hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd)};
        }
    }
    return std::nullopt;
}

}  // namespace

std::string filterPattern(std::string_view scheme, bool https) {
    return std::string(https ? "https://" : "http://") + std::string(scheme) + ".*";
}

std::string webviewUrl(std::string_view url, std::span<const std::string> schemes, bool https) {
    for (const auto& scheme : schemes) {
        const std::string prefix = scheme + "://localhost";
        if (url.size() >= prefix.size() && equalsAsciiCase(url.substr(0, prefix.size()), prefix)) {
            const std::string_view rest = url.substr(prefix.size());
            if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#' &&
                rest.front() != ':')
                continue;  // "ipc://localhostx"
            return std::string(https ? "https://" : "http://") + scheme + ".localhost" + std::string(rest);
        }
    }
    return std::string(url);
}

std::optional<std::string> coreUrl(std::string_view url, std::span<const std::string> schemes) {
    const auto caught = splitCaught(url, schemes);
    if (!caught) return std::nullopt;
    std::string out = caught->scheme + "://localhost";
    if (caught->rest.empty() || caught->rest.front() != '/') out += '/';
    out += caught->rest;
    return out;
}

std::string schemeOf(std::string_view url, std::span<const std::string> schemes) {
    const auto caught = splitCaught(url, schemes);
    return caught ? caught->scheme : std::string();
}

std::string responseHeaderText(const Headers& headers) {
    std::string out;
    for (const auto& [name, value] : headers) {
        // The empty name needs its own test, because all_of is true for an empty range.
        if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenChar)) continue;
        // The explicit length 3 keeps the NUL in the searched set; without it the literal would
        // end there.
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) continue;
        // The break goes before each line but the first one written, so a skipped header leaves no
        // blank line and the text has no trailing CRLF.
        if (!out.empty()) out += "\r\n";
        out += name;
        out += ": ";
        out += value;
    }
    return out;
}

std::string_view reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Payload Too Large";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        default: return "";
    }
}

Result<std::string> browserArguments(const context::WindowSettings& settings) {
    // Returns before the proxy is read, so a bad proxy URL causes no failure here.
    if (settings.additionalBrowserArgs) return *settings.additionalBrowserArgs;
    std::string out = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
    out += " --autoplay-policy=no-user-gesture-required";
    if (settings.proxyUrl) {
        auto proxy = readProxyUrl(*settings.proxyUrl);
        if (!proxy) return std::unexpected(proxy.error());
        out += " --proxy-server=" + proxy->uri();
    }
    return out;
}

bool automationRequested(const std::optional<std::string>& value) { return value && *value == "true"; }

// The pointer goes into the vector's storage: a join that adds a context or a leave that drops one
// can invalidate it.
ProfileContexts::Context* ProfileContexts::lookup(const Folder& folder) {
    for (auto& [key, context] : contexts_)
        if (key == folder) return &context;
    return nullptr;
}

const ProfileContexts::Context* ProfileContexts::find(const Folder& folder) const {
    for (const auto& [key, context] : contexts_)
        if (key == folder) return &context;
    return nullptr;
}

ProfileContexts::Joined ProfileContexts::join(const Folder& folder, const std::string& label, bool automation) {
    Joined joined;
    if (Context* context = lookup(folder)) {
        context->labels.push_back(label);
    } else {
        Context made;
        // Must be evaluated before the emplace_back below, which makes the list non-empty. Once
        // all contexts are dropped, the next one made can carry the flag again.
        made.automation = automation && contexts_.empty();
        made.labels.push_back(label);
        contexts_.emplace_back(folder, std::move(made));
        joined.created = true;
    }
    // Two levels of optional: for an absent folder the link is still set and holds an empty
    // Folder, which differs from no link at all.
    if (!automation) joined.link = folder;
    return joined;
}

bool ProfileContexts::leave(const std::optional<Folder>& link, const std::string& label) {
    // Without a link nothing changes: the label stays listed and its context is kept.
    if (!link) return false;
    for (auto it = contexts_.begin(); it != contexts_.end(); ++it) {
        if (it->first != *link) continue;
        auto& labels = it->second.labels;
        // Removes one entry only, so a label that joined twice has to leave twice.
        if (auto found = std::find(labels.begin(), labels.end(), label); found != labels.end()) labels.erase(found);
        if (!labels.empty()) return false;
        // The recorded schemes go with the context, so after a new join of this folder addScheme
        // returns true for them again. The erase invalidates `it`, hence the immediate return.
        contexts_.erase(it);
        return true;
    }
    return false;
}

bool ProfileContexts::addScheme(const Folder& folder, const std::string& scheme) {
    Context* context = lookup(folder);
    // False also means that no context exists for the folder, not just that the scheme was already
    // recorded.
    if (!context) return false;
    if (std::find(context->schemes.begin(), context->schemes.end(), scheme) != context->schemes.end()) return false;
    context->schemes.push_back(scheme);
    return true;
}

}  // namespace pelo::host::webview2
