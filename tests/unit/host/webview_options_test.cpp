#include <gtest/gtest.h>

#include "host/common/webview_options.hpp"

namespace pelo::host {
namespace {

TEST(UnitWebviewOptions, ProxyUrlsNameAnHttpOrSocks5ServerWithItsPort) {
    struct Case {
        const char* url;
        const char* uri;  // nullptr: "Invalid proxy url"
    };
    const Case cases[] = {
        {"http://proxy.example:3128", "http://proxy.example:3128"},
        {"http://proxy.example", "http://proxy.example:80"},
        {"http://proxy.example:80/", "http://proxy.example:80"},
        {"HTTP://Proxy.Example:8080/ignored?path", "http://proxy.example:8080"},
        {"socks5://127.0.0.1:9050", "socks5://127.0.0.1:9050"},
        {"socks5://10.0.0.1", "socks5://10.0.0.1:1080"},
        {"socks5://relay.example:80", "socks5://relay.example:80"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"socks5://user:secret@relay.example:1081", "socks5://relay.example:1081"},
        {"https://proxy.example:443", nullptr},
        {"socks4://proxy.example:1080", nullptr},
        {"socks5h://proxy.example:1080", nullptr},
        {"ftp://proxy.example", nullptr},
        {"socks5:relay.example", nullptr},  // no host
        {"socks5://", nullptr},
        {"http://", nullptr},
        {"proxy.example:3128", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto proxy = readProxyUrl(c.url);
        if (c.uri) {
            ASSERT_TRUE(proxy) << c.url << ": " << proxy.error().message;
            EXPECT_EQ(proxy->uri(), c.uri) << c.url;
        } else {
            ASSERT_FALSE(proxy) << c.url << " gave " << proxy->uri();
            EXPECT_EQ(proxy.error().message, "Invalid proxy url") << c.url;
        }
    }
}

TEST(UnitWebviewOptions, BackgroundAlphaIsEitherClearOrOpaque) {
    const std::pair<std::uint8_t, std::uint8_t> alphas[] = {{0, 0}, {1, 255}, {128, 255}, {254, 255}, {255, 255}};
    for (auto [given, drawn] : alphas) {
        const context::Color out = webviewBackground({10, 20, 30, given});
        EXPECT_EQ(out, (context::Color{10, 20, 30, drawn})) << int(given);
    }
}

TEST(UnitWebviewOptions, ZoomStepsMoveBetweenPresetLevelsWithinLimits) {
    struct Case {
        double current;
        int direction;
        double expected;
    };
    const Case cases[] = {
        {1.0, 1, 1.1},   {1.0, -1, 0.9},  {1.1, 1, 1.25},  {0.9, -1, 0.8},  {1.05, 1, 1.1}, {1.05, -1, 1.0},
        {1.099, 1, 1.25}, {0.5, -1, 0.33}, {0.33, -1, 0.25}, {0.25, -1, 0.25}, {0.1, -1, 0.1}, {0.1, 1, 0.25},
        {5.0, 1, 5.0},   {7.0, 1, 7.0},   {7.0, -1, 5.0},  {2.0, 0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(zoomStep(c.current, c.direction), c.expected) << c.current << " " << c.direction;
}

}  // namespace
}  // namespace pelo::host
