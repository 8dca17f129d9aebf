// What the shell reads from parsed URLs beyond the getters the conformance
// data checks: host kinds and domains (origin classification), default
// ports, and component parsing from a given state.
#include <gtest/gtest.h>

#include "base/url.hpp"

namespace pelo {
namespace {

TEST(Url, ClassifiesHostsAndDomains) {
    const struct {
        std::string_view input;
        HostKind kind;
        std::optional<std::string> domain;
        std::string host;
    } cases[] = {
        {"http://mirel.localhost/index.html", HostKind::Domain, "mirel.localhost", "mirel.localhost"},
        {"https://MIREL.LocalHost:8080/", HostKind::Domain, "mirel.localhost", "mirel.localhost"},
        {"https://erp.example.com/pelo", HostKind::Domain, "erp.example.com", "erp.example.com"},
        {"http://0x7f.1/", HostKind::Ipv4, std::nullopt, "127.0.0.1"},
        {"http://[0:0::1]/", HostKind::Ipv6, std::nullopt, "[::1]"},
        {"mirel://localhost/", HostKind::Opaque, std::nullopt, "localhost"},
        {"file:///C:/x", HostKind::Empty, std::nullopt, ""},
        {"about:blank", HostKind::None, std::nullopt, ""},
    };
    // Hosts are compared after normalising: MIREL.LocalHost is lowercased, 0:0::1 is compressed to
    // ::1 inside its brackets, and in 0x7f.1 the hex part gives 127 while the last part fills the
    // remaining three bytes, hence 127.0.0.1.
    for (const auto& c : cases) {
        auto url = parseUrl(c.input);
        ASSERT_TRUE(url) << c.input << ": " << url.error().message;
        EXPECT_EQ(url->hostKind, c.kind) << c.input;
        EXPECT_EQ(url->domain(), c.domain) << c.input;
        EXPECT_EQ(url->host, c.host) << c.input;
    }
}

TEST(Url, DropsDefaultPortsOnly) {
    EXPECT_EQ(defaultPort("https"), 443);
    EXPECT_EQ(defaultPort("ws"), 80);
    EXPECT_FALSE(defaultPort("file"));
    EXPECT_FALSE(defaultPort("mirel"));
    EXPECT_FALSE(parseUrl("https://a.example:443/")->port);
    // The port is compared as a number, not as text: 0443 reads as 443, which is the https default
    // and so vanishes from href.
    EXPECT_EQ(parseUrl("https://a.example:0443/")->href(), "https://a.example/");
    // 443 is the default of https only, so under http it has to stay.
    EXPECT_EQ(parseUrl("http://a.example:443/")->port, 443);
    EXPECT_EQ(parseUrl("mirel://localhost:80/")->port, 80);  // no default for other schemes
    // 65536 is one above the largest 16-bit port, and it fails the whole URL instead of wrapping
    // to 0.
    EXPECT_FALSE(parseUrl("http://a.example:65536/"));
}

TEST(Url, OriginHeaderValues) {
    // The call protocol reads the page URL from the Origin header.
    auto url = parseUrl("http://mirel.localhost");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path, "/");
    EXPECT_EQ(url->origin(), "http://mirel.localhost");
    EXPECT_EQ(parseUrl("https://erp.example.com:8443")->origin(), "https://erp.example.com:8443");
    // A custom scheme has no tuple origin, so its URL serialises to the text "null" and two such
    // pages can't be told apart by origin().
    EXPECT_EQ(parseUrl("mirel://localhost")->origin(), "null");
    // No base is passed, so empty and relative input has nothing to resolve against. The word
    // "null", which origin() itself can produce, is refused as a URL as well.
    for (std::string_view bad : {"", "null", "/relative", "http://", "http://exa mple.com", "https://[::1"})
        EXPECT_FALSE(parseUrl(bad)) << bad;
}

TEST(Url, ResolvesAgainstBase) {
    // The base carries both a query and a fragment so that empty input can show the difference: ?x
    // is inherited, #y is not.
    auto base = parseUrl("https://erp.example.com/pelo/app/index.html?x#y");
    ASSERT_TRUE(base);
    const struct {
        std::string_view input;
        std::string_view href;
    } cases[] = {
        {"", "https://erp.example.com/pelo/app/index.html?x"},
        {"other.html", "https://erp.example.com/pelo/app/other.html"},
        {"../%2e%2E/up", "https://erp.example.com/up"},
        {"\\\\host\\p", "https://host/p"},
        {"?q", "https://erp.example.com/pelo/app/index.html?q"},
        {"//other.example", "https://other.example/"},
        {"mirel://localhost/a", "mirel://localhost/a"},
    };
    // For ../%2e%2E/up the base directory is /pelo/app/. The first step removes app, the
    // percent-encoded dots count as a second .. and remove pelo, which leaves /up. Backslashes act
    // as slashes because the base is https, so \\host\p names a new host.
    for (const auto& c : cases) {
        auto url = parseUrl(c.input, &*base);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->href(), c.href) << c.input;
    }
    auto opaque = parseUrl("data:text/plain,hi");
    // A data URL has an opaque path with no segments to replace, so a relative path is refused and
    // only a fragment can be resolved against it.
    EXPECT_FALSE(parseUrl("x", &*opaque));
    EXPECT_EQ(parseUrl("#f", &*opaque)->href(), "data:text/plain,hi#f");
}

TEST(Url, RefusesOrMapsInternationalDomains) {
    // The literal is split after \xBC because a hex escape takes every hex digit that follows, and
    // the c of cher is one.
    for (std::string_view input : {"https://B\xC3\xBC" "cher.example/", "https://b%C3%BCcher.example/"}) {
        auto url = parseUrl(input);
        // Both kinds of build are covered: without IDNA support the refusal must carry exactly
        // this message, with it the raw and the percent-encoded spelling must map to the same
        // ASCII host.
        if (!internationalDomainNamesSupported()) {
            ASSERT_FALSE(url);
            EXPECT_EQ(url.error().message, kNoInternationalDomains);
            continue;
        }
        ASSERT_TRUE(url) << url.error().message;
        EXPECT_EQ(url->host, "xn--bcher-kva.example");
        EXPECT_EQ(url->domain(), "xn--bcher-kva.example");
    }
    // Bytes that are not UTF-8 decode to U+FFFD, which no domain may hold.
    EXPECT_FALSE(parseUrl("https://b\xFF" "cher.example/"));
    EXPECT_FALSE(parseUrl("https://%FF.example/"));
}

TEST(Url, ParsesSingleComponents) {
    auto url = *parseUrl("https://dummy.invalid/");
    // Starting in a given state parses that component alone into an existing Url. A colon in a
    // hostname is an error here, while a slash ends the name and the rest is dropped.
    EXPECT_FALSE(parseUrlPart("Example.COM:99", url, UrlPartState::Hostname));  // no port here
    ASSERT_TRUE(parseUrlPart("Example.COM/ignored", url, UrlPartState::Hostname));
    EXPECT_EQ(url.host, "example.com");

    Url portUrl;
    // The scheme must be set first, since it decides whether a port is the default and therefore
    // stored as absent.
    portUrl.scheme = "http";
    ASSERT_TRUE(parseUrlPart("80", portUrl, UrlPartState::Port));
    EXPECT_FALSE(portUrl.port);  // the default for http
    // Digits are read up to the first other character, so 8080x gives 8080. With no digit at all,
    // as in "x" below, parsing fails.
    ASSERT_TRUE(parseUrlPart("8080x", portUrl, UrlPartState::Port));
    EXPECT_EQ(portUrl.port, 8080);
    EXPECT_FALSE(parseUrlPart("x", portUrl, UrlPartState::Port));
    EXPECT_EQ(portUrl.port, 8080);  // unchanged by a failure

    Url search;
    search.query = "";
    // In the query state # doesn't start a fragment; it is data and becomes %23, as the space
    // becomes %20.
    ASSERT_TRUE(parseUrlPart("a b#c", search, UrlPartState::Query));
    EXPECT_EQ(search.query, "a%20b%23c");
}

}  // namespace
}  // namespace pelo
