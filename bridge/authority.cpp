/*
 * Decides whether a page's call may run. dispatchCall classifies the page URL as local or remote,
 * compares the invoke key, looks up the grants for the command, and then either refuses on the
 * sink or moves the call into the command registry. The URL patterns are parsed in the constructor
 * and only read afterwards, so judging a call takes a lock just for the custom schemes, which can
 * be registered while calls are running.
 */
#include "bridge/authority.hpp"

#include <cstdio>

#include "base/url_pattern.hpp"
#include "bridge/channel_group.hpp"

namespace pelo::bridge {

// "plugin:window|inner_size" gives group "window" and command "inner_size". "plugin:window" gives
// the group with an empty command, and "greet" comes back whole as the command with isGroup false.
CommandName splitCommandName(std::string_view name) {
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix)) return {false, {}, std::string(name)};
    std::string_view rest = name.substr(prefix.size());
    size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return {true, std::string(rest), {}};
    std::string_view command = rest.substr(bar + 1);
    // Pieces after a second "|" are ignored.
    command = command.substr(0, command.find('|'));
    return {true, std::string(rest.substr(0, bar)), std::string(command)};
}

Authority::Authority(std::shared_ptr<const context::AccessData> access,
                     std::shared_ptr<const CommandRegistry> groups, Options options)
    : access_(std::move(access)), groups_(std::move(groups)), options_(std::move(options)) {
    // Construction does not fail on a URL that cannot be parsed: appOrigin_ then stays a default
    // Url, and frontendUrl_ stays empty, which makes classify fall back to the app origin.
    if (auto url = parseUrl(options_.appOriginBase)) appOrigin_ = std::move(*url);
    if (options_.frontendUrl)
        if (auto url = parseUrl(*options_.frontendUrl)) frontendUrl_ = std::move(*url);
    // Every remote grant's pattern, parsed once: the table never changes, so
    // calls read them without a lock. One that does not parse matches nothing.
    for (const auto* table : {&access_->resolved.allowed, &access_->resolved.denied})
        for (const auto& [command, grants] : *table)
            for (const auto& grant : grants) {
                const std::string& text = grant.origin.urlPattern;
                // Local grants are matched without a pattern, and a text shared by several grants
                // is parsed only once.
                if (grant.origin.kind != context::OriginContext::Kind::Remote || patterns_.contains(text)) continue;
                auto parsed = UrlPattern::parse(text);
                patterns_.emplace(text, parsed ? std::optional<UrlPattern>(std::move(*parsed)) : std::nullopt);
            }
    diagnostics_ = [](const std::string& line) {
        std::string text = line + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
    };
}

void Authority::registerCustomScheme(std::string scheme) {
    // classify reads the set under the same mutex, possibly on another thread.
    std::lock_guard lock(schemesMutex_);
    customSchemes_.insert(std::move(scheme));
}

Url Authority::appOriginUrl(bool secure) const {
    Url url = appOrigin_;
    if (secure && url.scheme == "http") url.scheme = "https";
    return url;
}

namespace {

// Same scheme, host and port: the page can be written relative to the base.
bool relativeTo(const Url& page, const Url& base) {
    // A base without a host, or with an opaque path as in "about:blank", cannot have relative
    // URLs, so no page counts as lying under it.
    if (base.opaquePath || !base.hasHost()) return false;
    return page.scheme == base.scheme && page.hostKind == base.hostKind && page.host == base.host &&
           page.port == base.port;
}

}  // namespace

CallerOrigin Authority::classify(const Url& page) const {
    const Url origin = appOriginUrl(page.scheme == "https");
    const bool schemeMatches = page.scheme == origin.scheme;

    // A: same scheme and same domain (the port does not count).
    bool local = schemeMatches && page.domain() == origin.domain();
    // B: the page lies under the front-end location (or the app origin).
    if (!local) local = relativeTo(page, frontendUrl_ ? *frontendUrl_ : origin);
    // C: a custom scheme's pages, served under http(s)://<scheme>.localhost.
    if (!local && schemeMatches) {
        std::string label;
        if (auto domain = page.domain()) {
            size_t dot = domain->find('.');
            if (dot != std::string::npos) label = domain->substr(0, dot);
        }
        std::lock_guard lock(schemesMutex_);
        local = !label.empty() && customSchemes_.contains(label);
    }
    if (local) return CallerOrigin{CallerOrigin::Kind::Local, page};
    return CallerOrigin{CallerOrigin::Kind::Remote, page};
}

bool Authority::originMatches(const context::OriginContext& context, const CallerOrigin& caller) const {
    if (context.kind == context::OriginContext::Kind::Local) return caller.isLocal();
    // A remote entry does not cover a local page, even when the page's URL would fit the pattern.
    if (caller.isLocal()) return false;
    auto it = patterns_.find(context.urlPattern);
    return it != patterns_.end() && it->second && it->second->test(caller.url);
}

std::optional<std::vector<const context::CommandGrant*>> Authority::resolveAccess(std::string_view command,
                                                                           const std::string& windowLabel,
                                                                           const std::string& webviewLabel,
                                                                           const CallerOrigin& origin) const {
    // Denials are read first and win: one entry whose origin fits ends the lookup, whatever the
    // window and webview labels are.
    for (const auto& denied : access_->deniedGrants(command))
        if (originMatches(denied.origin, origin)) return std::nullopt;

    std::vector<const context::CommandGrant*> kept;
    for (const auto& grant : access_->allowedGrants(command)) {
        if (!originMatches(grant.origin, origin)) continue;
        bool labelMatches = false;
        for (const auto& pattern : grant.webviews)
            if (pattern.matches(webviewLabel)) labelMatches = true;
        // Either list is enough, and the windows are tried only when no webview pattern matched. A
        // grant with both lists empty is not kept.
        if (!labelMatches)
            for (const auto& pattern : grant.windows)
                if (pattern.matches(windowLabel)) labelMatches = true;
        if (labelMatches) kept.push_back(&grant);
    }
    // No match becomes nullopt, so a caller that gets a vector can count on at least one grant in
    // it.
    if (kept.empty()) return std::nullopt;
    return kept;
}

namespace {

// The received key as the log line shows it: as a JSON string, cut after
// the first 64 bytes, so that a page cannot write lines of any length.
std::string receivedKeyText(const std::string& received) {
    // The dump escapes control and non-ASCII characters, so a line break in the key stays inside
    // the one log line. The cut can split a UTF-8 sequence, and without the replace handler dump
    // would throw on it. A 100-byte key shows 64 bytes and then "... (100 bytes)".
    constexpr std::size_t kShown = 64;
    if (received.size() <= kShown) return Json(received).dump(-1, ' ', true, Json::error_handler_t::replace);
    return Json(received.substr(0, kShown)).dump(-1, ' ', true, Json::error_handler_t::replace) + "... (" +
           std::to_string(received.size()) + " bytes)";
}

}  // namespace

void Authority::dispatchCall(CallRequest request, AnswerSink sink, const std::string& webviewLabel,
                             const std::string& windowLabel) const {
    CallerOrigin origin = classify(request.pageUrl);

    if (request.invokeKey != options_.invokeKey) {
        // The received value only; the expected key is never written out.
        diagnostics_("call dropped: the invoke key is wrong; received " + receivedKeyText(request.invokeKey));
        return;
    }

    auto grants = resolveAccess(request.command, windowLabel, webviewLabel, origin);
    CommandName name = splitCommandName(request.command);

    // A group command needs a grant in every case, a plain name only when the application has a
    // manifest. The channel fetch command passes without one, so grants can still be nullopt
    // below.
    const bool checked = (name.isGroup || access_->resolved.hasAppManifest) && request.command != kChannelFetchCommand;
    if (checked && !grants) {
        sink.answer(Answer::error("Command " + request.command + " not allowed by ACL"));
        return;
    }

    if (!name.isGroup) {
        // The application registers no commands of its own.
        sink.answer(Answer::error("Command " + request.command + " not found"));
        return;
    }

    Invocation call;
    // The names are copied out before request is moved into the call.
    call.command = name.command;
    call.fullCommand = request.command;
    call.request = std::move(request);
    call.webviewLabel = webviewLabel;
    call.windowLabel = windowLabel;
    call.origin = std::move(origin);
    // The grants are bare pointers into the access table, so the shared pointer that keeps the
    // table alive travels with them.
    if (grants) {
        call.grants = std::move(*grants);
        call.access = access_;
    }
    call.sink = std::move(sink);
    groups_->dispatch(name.group, std::move(call));
}

}  // namespace pelo::bridge
