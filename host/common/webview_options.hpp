#pragma once
// Pure rules a host applies when it builds and adjusts a web view: the proxy
// server named by a window's proxy URL, the background colour the engine
// accepts, and the steps of keyboard and wheel zoom.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "context/color.hpp"

namespace pelo::host {

inline constexpr std::string_view kInvalidProxyUrl = "Invalid proxy url";

struct ProxyServer {
    std::string scheme;  // "http" or "socks5"
    std::string host;    // domain, dotted IPv4, or IPv6 in square brackets
    std::uint16_t port = 0;

    // "scheme://host:port"
    std::string uri() const;
    bool operator==(const ProxyServer&) const = default;
};

// Reads a proxy URL. The scheme must be exactly "http" or "socks5" and the URL
// must name a host; anything else fails with kInvalidProxyUrl. A URL without
// a port gets the scheme's usual one (80 for http, 1080 for socks5).
Result<ProxyServer> readProxyUrl(std::string_view url);

// The engine draws a web view's background either opaque or fully clear:
// alpha 0 stays 0, every other alpha becomes 255.
context::Color webviewBackground(const context::Color& color);

// The zoom factor one zoom key press or wheel notch moves to from `current`:
// the next preset level above it (direction > 0) or below it (direction < 0),
// staying within 25 % .. 500 %. Direction 0 gives 1.0.
double zoomStep(double current, int direction);

}  // namespace pelo::host
