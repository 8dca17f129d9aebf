/*
 * Turns proxy text, a background colour and a zoom request into values for a web view; each
 * function works from its arguments alone.
 */
#include "host/common/webview_options.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/url.hpp"

namespace pelo::host {

std::string ProxyServer::uri() const { return scheme + "://" + host + ":" + std::to_string(port); }

Result<ProxyServer> readProxyUrl(std::string_view text) {
    auto url = parseUrl(text);
    if (!url) return fail(std::string(kInvalidProxyUrl));
    std::uint16_t usual = 0;
    if (url->scheme == "http")
        usual = 80;
    else if (url->scheme == "socks5")
        usual = 1080;
    else
        return fail(std::string(kInvalidProxyUrl));
    if (url->host.empty()) return fail(std::string(kInvalidProxyUrl));
    return ProxyServer{url->scheme, url->host, url->port.value_or(usual)};
}

context::Color webviewBackground(const context::Color& color) {
    context::Color out = color;
    out.alpha = color.alpha == 0 ? 0 : 255;
    return out;
}

double zoomStep(double current, int direction) {
    static constexpr std::array<double, 17> kLevels{0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9,  1.0, 1.1,
                                                    1.25, 1.5,  1.75, 2.0, 2.5,  3.0, 4.0, 5.0};
    // Without the slack, a factor of 1.0999 would step up to 1.1 and seem not to move; with it,
    // the next level is 1.25.
    constexpr double kSlack = 0.005;  // a factor this close to a level counts as that level
    // NaN compares false with every level, so without this check it would come back as the result.
    if (direction == 0 || !std::isfinite(current)) return 1.0;
    if (direction > 0) {
        for (double level : kLevels)
            if (level > current + kSlack) return level;
        // A factor beyond the top level is kept: 6.0 stays 6.0, while 4.998 becomes 5.0.
        return std::max(current, kLevels.back());
    }
    for (auto it = kLevels.rbegin(); it != kLevels.rend(); ++it)
        if (*it < current - kSlack) return *it;
    return std::min(current, kLevels.front());
}

}  // namespace pelo::host
