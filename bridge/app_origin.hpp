#pragma once
// The shell's own origin: every request to the scheme `mirel` is answered from
// the embedded asset store, with fallbacks to "<path>.html", "<path>/index.html"
// and finally "index.html", a MIME type told by content and extension, and,
// when one is configured, a content security policy with nonces and hashes.
//
// The web-view layer hands the handler URLs in the form
// "mirel://localhost/<path>" whatever form the platform's web view uses.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "base/url.hpp"
#include "context/app_context.hpp"
#include "context/asset_store.hpp"
#include "host/seam/host.hpp"

namespace pelo::bridge {

// The beginning of every URL the handler is given.
inline constexpr std::string_view kAppOriginUrlPrefix = "mirel://localhost";

// The origin named in "Access-Control-Allow-Origin" of a web view's app-origin
// answers, from the URL the web view starts on: the origin the engine gives
// that page. "null" for data URLs and for http(s) URLs without a host; for an
// http(s) URL the scheme, "://", the host and ":port" when the port is not the
// scheme's default. A page on any other scheme (the app origin, a custom
// protocol) has the origin of the platform's form of custom schemes: on
// Windows "http(s)://<scheme>.localhost" ("https" with `useHttpsScheme`);
// where the engine registers them as schemes of their own (Linux) the URL's
// own origin, "<scheme>://<host>[:port]" ("mirel://localhost"), or "null"
// without a host.
std::string startOrigin(const Url& startUrl, bool useHttpsScheme, const host::PlatformForms& forms);
// The same from the URL text; a text that does not parse gives "null".
std::string startOrigin(std::string_view startUrl, bool useHttpsScheme, const host::PlatformForms& forms);

// The request path of an app-origin URL: query and fragment cut off, the
// "mirel://localhost" prefix removed (any other URL has an empty raw path),
// one trailing "/" removed, percent-decoded with invalid UTF-8 replaced by
// U+FFFD, then "index.html" when empty, else with one leading "/" removed.
std::string appOriginRequestPath(std::string_view url);

// The type for the text after the last "." of `requestPath` (the whole path
// when it has none); "text/html" for anything not in the table.
std::string_view mimeTypeForExtension(std::string_view requestPath);

// The type of a served body: the sniffed type unless the path ends with ".svg"
// or sniffing finds nothing (or plain text); then the extension's type.
std::string_view chooseMimeType(std::string_view bytes, std::string_view requestPath);

// ---- content security policy ---------------------------------------------------

// Directive name -> sources, in the order written.
using CspDirectives = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Splits a policy text at ";" into directives and at whitespace into name and
// sources. Names are lower-cased; of a repeated directive the first counts,
// as in a browser.
CspDirectives parseCspDirectives(std::string_view policy);

// "name source source; name source" (empty names skipped).
std::string writeCspDirectives(const CspDirectives& directives);

inline constexpr std::string_view kScriptNoncePlaceholder = "__MIREL_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__MIREL_STYLE_NONCE__";

// A content security policy for served HTML pages. The application configures
// none; the step is kept for builds that do.
struct AppOriginPolicy {
    std::variant<std::string, CspDirectives> policy;
    // Directives the shell must leave exactly as configured: no hashes or
    // nonces are added to them and their nonce placeholders stay in the page.
    std::vector<std::string> unmodifiedDirectives;
};

// Applies `policy` to the HTML `page`: adds the hash sources to "script-src"
// or "style-src", replaces each nonce placeholder by a fresh random decimal
// number and adds "'nonce-N'" for it, and gives the resulting policy text.
// A directive that gains sources but is not in the policy is made from
// "default-src" when the policy has one; without either, nothing restricts
// that kind of content and no directive is added. Fails only when no random
// number can be drawn.
Result<std::string> applyAppOriginPolicy(std::string& page, const AppOriginPolicy& policy,
                                         const context::CspHashes& hashes);

// ---- serving ---------------------------------------------------------------------

struct ServedAsset {
    std::string bytes;
    std::string mimeType;
    std::optional<std::string> contentSecurityPolicy;
};

class AppOriginHandler {
public:
    // `extraHeaders` lead every successful answer (the settings' extra
    // security headers; none in this application).
    AppOriginHandler(std::string startOrigin, std::shared_ptr<const context::AssetStore> assets,
                     std::optional<AppOriginPolicy> policy = std::nullopt, host::Headers extraHeaders = {});
    // Over the application's asset store, with the policy and extra headers
    // its settings configure (none in this application).
    AppOriginHandler(std::string startOrigin, std::shared_ptr<const context::AppContext> app);

    // Looks `requestPath` up with its fallbacks and prepares the body, its
    // type and policy. Fails with "asset not found: <path>".
    Result<ServedAsset> serveAsset(std::string_view requestPath) const;

    // One request, whatever its method, headers and body: 200 with the asset,
    // or 500 with the error text as plain text.
    host::HttpResponse serve(const host::HttpRequest& request) const;

    // The scheme handler the web-view layer registers for `mirel`; it answers
    // each request at once on the calling thread.
    host::SchemeHandler schemeHandler() const;

    const std::string& origin() const { return startOrigin_; }

private:
    std::string startOrigin_;
    std::shared_ptr<const context::AssetStore> assets_;
    std::optional<AppOriginPolicy> policy_;
    host::Headers extraHeaders_;
};

}  // namespace pelo::bridge
