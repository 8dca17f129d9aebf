/*
 * Answers web-view requests for the app's own scheme from an asset store, and works out the origin
 * and content security policy that go with the answers. A request runs from schemeHandler to
 * serve, which turns the URL into a path, lets serveAsset find the bytes under one of four keys,
 * and builds the headers. When a policy is configured, HTML passes through applyAppOriginPolicy,
 * which rewrites the bytes in place and returns the header text. That body and header belong
 * together, because the header names the nonces just written into the body.
 */
#include "bridge/app_origin.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>

#include "base/log.hpp"
#include "base/percent.hpp"
#include "bridge/sniff.hpp"
#include "host/seam/process.hpp"

namespace pelo::bridge {

namespace {

constexpr std::string_view kScriptSrc = "script-src";
constexpr std::string_view kStyleSrc = "style-src";
constexpr std::string_view kDefaultSrc = "default-src";

// The ASCII whitespace that separates tokens in a policy. Unlike std::isspace this does not depend
// on the locale and leaves out the vertical tab.
bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Changes only A to Z, so bytes of multi-byte UTF-8 characters pass through untouched whatever the
// locale.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

// Gives the first match, or end(). The comparison ignores case because a policy configured as a
// CspDirectives value does not go through parseCspDirectives, so its names may not be lower-cased.
CspDirectives::iterator findDirective(CspDirectives& directives, std::string_view name) {
    return std::ranges::find_if(directives, [&](const auto& d) { return equalsNoCase(d.first, name); });
}

// Folds eight random bytes into one number, the first byte ending up highest: bytes ending in 01
// 02 after six zeros give 258. All 64 bits are used, so the decimal text has up to 20 digits.
Result<std::uint64_t> randomNonce() {
    std::array<std::uint8_t, 8> bytes{};
    if (auto ok = host::process::randomBytes(bytes); !ok) return std::unexpected(ok.error());
    std::uint64_t value = 0;
    for (std::uint8_t b : bytes) value = (value << 8) | b;
    return value;
}

// The policy as it is being rewritten, with the directives it must not touch.
class PolicyEditor {
public:
    PolicyEditor(CspDirectives directives, const std::vector<std::string>& unmodified)
        : directives_(std::move(directives)), unmodified_(unmodified) {}

    bool modifiable(std::string_view name) const {
        return std::ranges::none_of(unmodified_, [&](const std::string& u) { return equalsNoCase(u, name); });
    }

    // Adds one source to a directive, creating the directive from "default-src" if need be. With
    // "default-src 'none'" and no "script-src", adding 'nonce-5' to "script-src" first copies
    // 'none', then drops it, and leaves "script-src 'nonce-5'" beside the unchanged "default-src".
    void addSource(std::string_view name, const std::string& source) {
        if (!modifiable(name)) return;
        auto it = findDirective(directives_, name);
        if (it == directives_.end()) {
            // A missing fetch directive falls back to default-src; spell that
            // out before adding, so the page keeps what it was allowed.
            auto fallback = findDirective(directives_, kDefaultSrc);
            // With neither directive present this kind of content is unrestricted; creating one
            // here would start blocking everything but the new source.
            if (fallback == directives_.end()) return;
            directives_.emplace_back(std::string(name), fallback->second);
            // emplace_back may move the vector's storage, which invalidates earlier iterators, so
            // the new entry is looked up again from the end.
            it = std::prev(directives_.end());
        }
        auto& sources = it->second;
        // 'none' has meaning only as the sole source; browsers ignore it next to others, so it
        // gives way to the source being added.
        if (sources.size() == 1 && equalsNoCase(sources.front(), "'none'")) sources.clear();
        // Compared with case, since hashes and nonces are case-sensitive. A hash listed both
        // globally and for the page ends up in the directive once.
        if (std::ranges::find(sources, source) == sources.end()) sources.push_back(source);
    }

    const CspDirectives& directives() const { return directives_; }

private:
    CspDirectives directives_;
    // Held by reference: the list has to outlive the editor. In applyAppOriginPolicy it belongs to
    // the policy argument, which does.
    const std::vector<std::string>& unmodified_;
};

}  // namespace

// ---- start origin ------------------------------------------------------------------

std::string startOrigin(const Url& startUrl, bool useHttpsScheme, const host::PlatformForms& forms) {
    const std::string& scheme = startUrl.scheme;
    if (scheme == "data") return "null";
    const bool web = scheme == "http" || scheme == "https";
    // WebView2 reaches custom schemes through http(s)://<scheme>.localhost.
    if (!web && forms.osName == "windows")
        return std::string(useHttpsScheme ? "https" : "http") + "://" + scheme + ".localhost";
    if (!startUrl.hasHost() || startUrl.host.empty()) return "null";
    std::string origin = scheme + "://" + startUrl.host;
    // The parser keeps no port that is the scheme's default.
    if (startUrl.port) origin += ":" + std::to_string(*startUrl.port);
    return origin;
}

std::string startOrigin(std::string_view startUrl, bool useHttpsScheme, const host::PlatformForms& forms) {
    auto url = parseUrl(startUrl);
    if (!url) return "null";
    return startOrigin(*url, useHttpsScheme, forms);
}

// ---- request path ------------------------------------------------------------------

std::string appOriginRequestPath(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    std::string_view raw;
    // For a URL with another beginning raw stays empty, which leads to "index.html" below.
    if (url.starts_with(kAppOriginUrlPrefix)) raw = url.substr(kAppOriginUrlPrefix.size());
    if (raw.ends_with('/')) raw.remove_suffix(1);
    std::string path = utf8Lossy(percentDecode(raw));
    if (path.empty()) return "index.html";
    if (path.front() == '/') path.erase(0, 1);
    return path;
}

// ---- MIME type ---------------------------------------------------------------------

std::string_view mimeTypeForExtension(std::string_view requestPath) {
    // The last dot is sought in the whole path, directories included: "v1.2/readme" yields
    // "2/readme", which is not in the table and so becomes "text/html". The match is
    // case-sensitive. The views returned refer to string literals and stay valid after the call.
    const auto dot = requestPath.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? requestPath : requestPath.substr(dot + 1);
    struct Entry {
        std::string_view ext;
        std::string_view type;
    };
    static constexpr std::array<Entry, 16> kTable = {{
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"bin", "application/octet-stream"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    }};
    for (const auto& entry : kTable) {
        if (entry.ext == ext) return entry.type;
    }
    return "text/html";
}

std::string_view chooseMimeType(std::string_view bytes, std::string_view requestPath) {
    // SVG is XML text, so its extension is a better guide than its content.
    const bool svg = requestPath.size() >= 4 && requestPath.ends_with(".svg");
    if (!svg) {
        // A plain-text finding says too little, since scripts and style sheets are plain text as
        // well; the extension then decides between them.
        if (auto sniffed = sniffMimeType(bytes); sniffed && *sniffed != "text/plain") return *sniffed;
    }
    return mimeTypeForExtension(requestPath);
}

// ---- content security policy ---------------------------------------------------------

CspDirectives parseCspDirectives(std::string_view policy) {
    CspDirectives out;
    std::size_t start = 0;
    // The bound includes policy.size() so that an empty last piece, as after a closing ";", is
    // still visited and skipped; start then becomes size + 1 and ends the loop.
    while (start <= policy.size()) {
        std::size_t end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        const std::string_view directive = policy.substr(start, end - start);
        start = end + 1;

        std::vector<std::string> tokens;
        std::size_t i = 0;
        while (i < directive.size()) {
            while (i < directive.size() && isAsciiSpace(directive[i])) ++i;
            const std::size_t tokenStart = i;
            while (i < directive.size() && !isAsciiSpace(directive[i])) ++i;
            if (i > tokenStart) tokens.emplace_back(directive.substr(tokenStart, i - tokenStart));
        }
        if (tokens.empty()) continue;
        std::string name = asciiLower(tokens.front());
        // Drops a repeat together with its sources: "img-src a; IMG-SRC b" keeps only "img-src"
        // with a.
        if (findDirective(out, name) != out.end()) continue;
        tokens.erase(tokens.begin());
        out.emplace_back(std::move(name), std::move(tokens));
    }
    return out;
}

std::string writeCspDirectives(const CspDirectives& directives) {
    std::string out;
    for (const auto& [name, sources] : directives) {
        if (name.empty()) continue;
        // Depends on what has been written rather than on position, so a skipped empty name at the
        // front leaves no stray separator. A directive without sources is written as its bare
        // name.
        if (!out.empty()) out += "; ";
        out += name;
        for (const auto& source : sources) out.append(" ").append(source);
    }
    return out;
}

Result<std::string> applyAppOriginPolicy(std::string& page, const AppOriginPolicy& policy,
                                         const context::CspHashes& hashes) {
    PolicyEditor editor(std::holds_alternative<std::string>(policy.policy)
                            ? parseCspDirectives(std::get<std::string>(policy.policy))
                            : std::get<CspDirectives>(policy.policy),
                        policy.unmodifiedDirectives);

    // Hashes go in before nonces, global ones before the page's. With "default-src 'self'", one
    // script hash H and one script placeholder drawn as 5, the result is "default-src 'self';
    // script-src 'self' H 'nonce-5'".
    for (auto list : {hashes.global, hashes.page}) {
        for (const auto& hash : list)
            editor.addSource(hash.kind == context::CspHashSource::Kind::Script ? kScriptSrc : kStyleSrc, hash.source);
    }

    // Every placeholder gets a number of its own; the page is rewritten byte
    // for byte, so text that is not valid UTF-8 passes through unchanged.
    for (auto [placeholder, directive] : {std::pair{kScriptNoncePlaceholder, kScriptSrc},
                                          std::pair{kStyleNoncePlaceholder, kStyleSrc}}) {
        // Skips the replacement as well as the source: a number in the page that the header does
        // not name would match nothing.
        if (!editor.modifiable(directive)) continue;
        for (std::size_t at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
            auto nonce = randomNonce();
            // The page may already be partly rewritten at this point; serveAsset discards it along
            // with the error.
            if (!nonce) return std::unexpected(nonce.error());
            const std::string number = std::to_string(*nonce);
            page.replace(at, placeholder.size(), number);
            // Resumes the search behind the inserted number, so text already handled is not
            // scanned again.
            at += number.size();
            editor.addSource(directive, "'nonce-" + number + "'");
        }
    }
    return writeCspDirectives(editor.directives());
}

// ---- serving -------------------------------------------------------------------------

AppOriginHandler::AppOriginHandler(std::string startOrigin, std::shared_ptr<const context::AssetStore> assets,
                                   std::optional<AppOriginPolicy> policy, host::Headers extraHeaders)
    : startOrigin_(std::move(startOrigin)),
      assets_(std::move(assets)),
      policy_(std::move(policy)),
      extraHeaders_(std::move(extraHeaders)) {}

// The aliasing shared_ptr points at the assets member but shares ownership of the whole context,
// which therefore lives as long as the handler. A null app gives a null store, and serveAsset then
// fails for every path.
AppOriginHandler::AppOriginHandler(std::string startOrigin, std::shared_ptr<const context::AppContext> app)
    : AppOriginHandler(std::move(startOrigin),
                       app ? std::shared_ptr<const context::AssetStore>(app, &app->assets) : nullptr) {}

Result<ServedAsset> AppOriginHandler::serveAsset(std::string_view requestPath) const {
    if (!assets_) return fail("asset not found: " + std::string(requestPath));

    const std::string path(requestPath);
    // Tried in order, the first hit wins. For "docs" these are "docs", "docs.html",
    // "docs/index.html" and "index.html", so an unknown path gets the start page rather than an
    // error as long as the store holds one.
    const std::array<std::string, 4> candidates = {
        context::normalizeAssetKey(path),
        context::normalizeAssetKey(path + ".html"),
        context::normalizeAssetKey(path + "/index.html"),
        context::normalizeAssetKey("index.html"),
    };
    const std::array<std::string_view, 3> fallbacks = {".html", "/index.html", "index.html"};

    std::optional<std::string> bytes;
    std::size_t served = 0;
    for (; served < candidates.size(); ++served) {
        // Tested first so that the message is not built when logging is off. Candidate n was
        // reached by fallback n - 1, and the last one replaces the path instead of extending it.
        if (served > 0 && logEnabled()) {
            const std::string_view to = fallbacks[served - 1];
            logRecord(LogLevel::Debug, "Asset `" + path + "` not found; fallback to " +
                                           (served == 3 ? std::string(to) : path + std::string(to)));
        }
        bytes = assets_->get(candidates[served]);
        if (bytes) break;
    }
    // Has to come before candidates is indexed: when nothing was found, served equals the array's
    // size.
    if (!bytes) return fail("asset not found: " + path);
    const std::string& key = candidates[served];

    ServedAsset out;
    out.bytes = std::move(*bytes);
    // Goes by the key that was found, not by the requested path, so "docs" answered from
    // "docs.html" gets its policy too.
    if (policy_ && key.ends_with(".html")) {
        auto header = applyAppOriginPolicy(out.bytes, *policy_, assets_->hashes(key));
        if (!header) return std::unexpected(header.error());
        out.contentSecurityPolicy = std::move(*header);
    }
    out.mimeType = chooseMimeType(out.bytes, requestPath);
    return out;
}

host::HttpResponse AppOriginHandler::serve(const host::HttpRequest& request) const {
    // Starts as a failure and is overwritten by either branch. The catch turns exceptions derived
    // from std::exception into the same 500 answer as an ordinary error.
    Result<ServedAsset> served = fail("failed to serve the request");
    try {
        served = serveAsset(appOriginRequestPath(request.url));
    } catch (const std::exception& e) {
        served = fail(std::string("failed to serve the request: ") + e.what());
    }

    host::HttpResponse response;
    if (!served) {
        logRecord(LogLevel::Error, served.error().message);
        response.status = 500;
        // The origin header goes out on errors too, so that the start page can read the error text
        // across origins. The extra headers are left out here.
        response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", startOrigin_}};
        response.body = served.error().message;
        return response;
    }
    response.status = 200;
    response.headers = extraHeaders_;
    response.headers.emplace_back("Access-Control-Allow-Origin", startOrigin_);
    response.headers.emplace_back("Content-Type", std::move(served->mimeType));
    if (served->contentSecurityPolicy)
        response.headers.emplace_back("Content-Security-Policy", std::move(*served->contentSecurityPolicy));
    response.body = std::move(served->bytes);
    return response;
}

host::SchemeHandler AppOriginHandler::schemeHandler() const {
    // The callback owns a copy of the handler, so it stays usable after this object is gone;
    // copies of the callback share that one handler and its store.
    auto self = std::make_shared<const AppOriginHandler>(*this);
    return [self](const std::string& /*webviewLabel*/, host::HttpRequest request, host::Responder respond) {
        if (respond) respond(self->serve(request));
    };
}

}  // namespace pelo::bridge
