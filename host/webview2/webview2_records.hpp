#pragma once
// How the Windows host's records meet the WebView2 interface's forms:
// custom-protocol addresses (the core's "ipc://localhost/x" against the web
// view's "http://ipc.localhost/x"), request filters, response header text,
// reason phrases, and the browser arguments and profile folder of a new
// environment. Pure and portable.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "host/seam/host.hpp"

namespace pelo::context {
struct WindowSettings;
}

namespace pelo::host::webview2 {

// The request filter of custom protocol `scheme`: "http://ipc.*", or
// "https://ipc.*" with the https form.
std::string filterPattern(std::string_view scheme, bool https);

// The address the web view loads for `url`: "N://localhost/..." of a
// registered protocol N becomes "http://N.localhost/..." ("https://" with
// the https form); anything else is kept.
std::string webviewUrl(std::string_view url, std::span<const std::string> schemes, bool https);

// The reverse, for requests the filters catch: "http(s)://N.localhost/..."
// becomes "N://localhost/..."; nullopt when `url` is not under a protocol of
// `schemes` (compared without regard to ASCII case).
std::optional<std::string> coreUrl(std::string_view url, std::span<const std::string> schemes);

// The protocol name of a caught request (the host's first label), or empty.
std::string schemeOf(std::string_view url, std::span<const std::string> schemes);

// Response headers as the interface takes them: "Name: value" lines joined
// with CRLF. A header whose name is no HTTP token or whose value holds CR,
// LF or NUL is left out (it could not be sent as given, and would otherwise
// split into headers of its own).
std::string responseHeaderText(const Headers& headers);

// The usual reason phrase of a status ("OK", "Not Found"); "" when unknown.
std::string_view reasonPhrase(int status);

// The browser-argument text of a new environment: `additionalBrowserArgs`
// alone when set, else the default flags, the autoplay flag and the proxy.
// A proxy URL of another scheme than http or socks5 fails with
// "Invalid proxy url".
Result<std::string> browserArguments(const context::WindowSettings& settings);

// The host-channel bootstrap every page gets first. The host's function is
// bound here, at document start: a page that later replaces
// window.chrome.webview or wraps its postMessage does not see what the
// bridge posts (the invoke key among it).
inline constexpr std::string_view kHostChannelBootstrap =
    "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: "
    "Function.prototype.call.bind(window.chrome.webview.postMessage, window.chrome.webview) }) });";

// "MIREL_WEBVIEW_AUTOMATION" requests automation only as exactly "true".
bool automationRequested(const std::optional<std::string>& value);

// The profile contexts of the process: one per distinct profile folder (an
// absent folder is a key of its own), shared by every web view that uses
// that folder. A context is made by the first web view naming its folder;
// its automation flag is set only when automation is requested and no
// context existed before (so at most the first context carries it). A web
// view made while automation is requested keeps no link to its context.
// Not thread-safe: the host keeps it on its UI thread.
class ProfileContexts {
public:
    using Folder = std::optional<std::string>;

    struct Joined {
        // How the web view finds its context again; nullopt: no link.
        std::optional<Folder> link;
        bool created = false;  // the web view made the context
    };
    Joined join(const Folder& folder, const std::string& label, bool automation);

    // The web view `label`, linked by `link`, is gone. True when its
    // context has no web view left (and is dropped).
    bool leave(const std::optional<Folder>& link, const std::string& label);

    struct Context {
        bool automation = false;
        std::vector<std::string> labels;   // in the order they joined
        std::vector<std::string> schemes;  // custom protocols registered for it
    };
    const Context* find(const Folder& folder) const;
    // Records `scheme` for the context of `folder`; false when it was there.
    bool addScheme(const Folder& folder, const std::string& scheme);
    std::size_t size() const { return contexts_.size(); }

private:
    std::vector<std::pair<Folder, Context>> contexts_;
    Context* lookup(const Folder& folder);
};

}  // namespace pelo::host::webview2
