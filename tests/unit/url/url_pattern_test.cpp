// URL patterns as access data uses them: a constructor string tested against
// the page URL the authorisation step holds.
#include <gtest/gtest.h>

#include "base/url_pattern.hpp"

namespace pelo {
namespace {

Url url(std::string_view text) {
    auto u = parseUrl(text);
    EXPECT_TRUE(u) << text;
    return u ? *u : Url{};
}

TEST(UrlPattern, MatchesPageUrls) {
    const struct {
        std::string_view pattern;
        std::string_view page;
        bool matches;
    } cases[] = {
        {"https://erp.example.com/*", "https://erp.example.com/pelo/index.html?a=1#top", true},
        {"https://erp.example.com/*", "https://erp.example.com:443/", true},   // default port
        {"https://erp.example.com/*", "https://erp.example.com:8443/", false},  // other port
        {"https://erp.example.com/*", "http://erp.example.com/", false},
        {"https://erp.example.com/*", "https://erp.example.com.evil.test/", false},
        {"https://erp.example.com/*", "https://user:pw@erp.example.com/", true},  // credentials unconstrained
        {"https://*.example.com/pelo/*", "https://a.b.example.com/pelo/x", true},
        {"https://*.example.com/pelo/*", "https://example.com/pelo/x", false},
        {"https://{*.}?example.com/*", "https://example.com/", true},
        {"https://ERP.Example.com/Pelo", "https://erp.example.com/Pelo", true},  // hostnames fold
        {"https://erp.example.com/Pelo", "https://erp.example.com/pelo", false},  // paths do not
        {"https://erp.example.com/pelo/:page", "https://erp.example.com/pelo/a", true},
        {"https://erp.example.com/pelo/:page", "https://erp.example.com/pelo/a/b", false},
        {"https://erp.example.com/pelo/:page(\\d+)", "https://erp.example.com/pelo/42", true},
        {"https://erp.example.com/pelo/:page(\\d+)", "https://erp.example.com/pelo/4x", false},
        {"http{s}?://localhost:{8080}?/*", "http://localhost:8080/x", true},
        {"http{s}?://localhost:{8080}?/*", "https://localhost/x", true},
        {"http{s}?://localhost:{8080}?/*", "http://localhost:9090/x", false},
        {"http://mirel.localhost/", "http://mirel.localhost/", true},
        {"http://mirel.localhost/", "http://mirel.localhost/index.html", false},
    };
    for (const auto& c : cases) {
        auto pattern = UrlPattern::parse(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().message;
        EXPECT_EQ(pattern->test(url(c.page)), c.matches) << c.pattern << " vs " << c.page;
        EXPECT_EQ(pattern->test(c.page), c.matches) << c.pattern << " vs " << c.page;
    }
}

// A call on the custom protocol carries only the page's origin (path "/"),
// so a pattern naming a path matches the message transport's full page URL
// but not the Origin-header URL of the same page.
TEST(UrlPattern, PathPatternsNeedTheFullPageUrl) {
    auto pattern = UrlPattern::parse("https://erp.example.com/pelo/*");
    ASSERT_TRUE(pattern);
    EXPECT_TRUE(pattern->test(url("https://erp.example.com/pelo/main")));
    EXPECT_FALSE(pattern->test(url("https://erp.example.com")));
}

TEST(UrlPattern, ResolvesAgainstBaseAndReportsGroups) {
    auto pattern = UrlPattern::parse("/items/:id/*", "https://erp.example.com/pelo/");
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_EQ(pattern->protocol(), "https");
    EXPECT_EQ(pattern->hostname(), "erp.example.com");
    EXPECT_EQ(pattern->pathname(), "/items/:id/*");
    EXPECT_EQ(pattern->username(), "*");
    auto result = pattern->exec(url("https://erp.example.com/items/7/a/b"));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->pathname.groups.size(), 2u);
    EXPECT_EQ(result->pathname.groups[0], (std::pair<std::string, std::optional<std::string>>{"id", "7"}));
    EXPECT_EQ(result->pathname.groups[1].second, "a/b");
    EXPECT_FALSE(pattern->hasRegExpGroups());

    auto optional = UrlPattern::parse("https://x.test/a/:opt?");
    ASSERT_TRUE(optional);
    auto none = optional->exec(url("https://x.test/a"));
    ASSERT_TRUE(none);
    ASSERT_EQ(none->pathname.groups.size(), 1u);
    EXPECT_FALSE(none->pathname.groups[0].second);  // the group took no part
}

TEST(UrlPattern, ComponentPatternsAndOptions) {
    UrlPatternInit init;
    init.pathname = "/Pelo/*";
    auto pattern = UrlPattern::fromInit(init, {.ignoreCase = true});
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->protocol(), "*");
    EXPECT_TRUE(pattern->test(url("mirel://localhost/pelo/x")));
    UrlPatternInit input;
    input.pathname = "/PELO/y";
    EXPECT_TRUE(pattern->test(input));
    auto mixed = pattern->match(UrlPattern::Input(input), "https://x.test/");
    EXPECT_FALSE(mixed);  // component input cannot come with a base URL string
}

TEST(UrlPattern, RefusesBadPatterns) {
    const std::string_view bad[] = {
        "/relative/without/base",           // no protocol and no base
        "https://exa mple.com/",            // host with a space
        "https://example.com/:id/:id",      // duplicate group name
        "https://example.com/(\\m)",        // invalid regexp escape
        "https://example.com/((a))",        // capturing group inside a group
        "https://example.com/{a",           // unclosed group
        "https://example.com:99999/",       // port out of range
        "https://example.com/(a{2,1})",     // quantifier out of order
    };
    for (auto p : bad) {
        auto pattern = UrlPattern::parse(p);
        ASSERT_FALSE(pattern) << p;
        EXPECT_FALSE(pattern.error().message.empty());
    }
    auto unsupported = UrlPattern::parse("https://example.com/((?<=a)b)");
    ASSERT_FALSE(unsupported);
    EXPECT_TRUE(unsupported.error().message.starts_with("unsupported regular expression")) << unsupported.error().message;
}

TEST(PatternRegexp, FollowsEcmaScriptMatchingOrder) {
    using Groups = std::vector<std::optional<std::string>>;
    const struct {
        std::string_view source;
        std::string_view input;
        std::optional<Groups> groups;
    } cases[] = {
        {"^(a+?)(a*)$", "aaa", Groups{"a", "aa"}},                     // lazy then greedy
        {"^(a|ab)(c|bcd)(d*)$", "abcd", Groups{"a", "bcd", ""}},       // first alternative first
        {"^(?:(a)|b)*$", "ab", Groups{std::nullopt}},                  // captures reset per iteration
        {"^(.*)?$", "", Groups{std::nullopt}},                         // an empty optional pass fails
        {"^(.*)(.*)?$", "ab", Groups{"ab", std::nullopt}},
        {"^((?:.*)*)$", "abc", Groups{"abc"}},                         // nullable loop ends
        {"^(?=ab)(a)", "abc", Groups{"a"}},                            // lookahead; no end anchor
        {"^(?!ab)(a)", "abc", std::nullopt},
        {"^([[a-z]--[aeiou]]+)$", "xyz", Groups{"xyz"}},               // class subtraction
        {"^([\\w&&[^_]]+)$", "a_b", std::nullopt},                    // class intersection
        {"^\\bfoo\\b", "foo bar", Groups{}},
        {"^(a{2,3})(a*)$", "aaaaa", Groups{"aaa", "aa"}},
        {"(b)", "abc", Groups{"b"}},                                   // unanchored search
    };
    for (const auto& c : cases) {
        auto re = PatternRegexp::compile(c.source, false);
        ASSERT_TRUE(re) << c.source << ": " << re.error().message;
        EXPECT_EQ(re->exec(c.input), c.groups) << c.source << " on " << c.input;
        EXPECT_EQ(re->test(c.input), c.groups.has_value()) << c.source << " on " << c.input;
    }
    auto icase = PatternRegexp::compile("^[^a]b$", true);
    ASSERT_TRUE(icase);
    EXPECT_FALSE(icase->test("AB"));  // case folding before the complement
    EXPECT_TRUE(icase->test("cB"));
}

TEST(PatternRegexp, CharacterEscapesAsTheVFlagReadsThem) {
    const struct {
        std::string_view source;
        std::string_view matches;
    } accepted[] = {
        {"^\\x41$", "A"},
        {"^\\u0041$", "A"},
        {"^\\u{41}$", "A"},
        {"^\\u{000000000041}$", "A"},     // leading zeros, any number of them
        {"^a\\cJb$", "a\nb"},          // control letter
        {"^a\\cjb$", "a\nb"},
        {"^\\t\\n\\v\\f\\r$", "\t\n\v\f\r"},
        {"^a\\0b$", std::string_view("a\0b", 3)},
        {"^\\/\\.\\*\\($", "/.*("},    // syntax characters and "/"
        {"^[\\-]$", "-"},                 // class-only escapes
        {"^[\\&\\!\\#\\~]+$", "&!#~"},
        {"^[\\b]$", "\b"},               // backspace inside a class
    };
    for (const auto& c : accepted) {
        auto re = PatternRegexp::compile(c.source, false);
        ASSERT_TRUE(re) << c.source << ": " << re.error().message;
        EXPECT_TRUE(re->test(c.matches)) << c.source;
    }
    const std::string_view refused[] = {
        "\\",           // at the end
        "\\m",          // an identity escape of a letter
        "\\-",          // class-only escapes outside a class
        "\\&",
        "\\c1",         // a control escape needs a letter
        "\\01",         // no octal or decimal escapes after \0
        "\\x4",         // two hex digits
        "\\u004",       // four hex digits
        "\\u{}",        // at least one
        "\\u{110000}",  // beyond the last code point
        "\\u{41",       // unclosed
    };
    for (std::string_view source : refused) {
        auto re = PatternRegexp::compile(source, false);
        ASSERT_FALSE(re) << source;
        EXPECT_TRUE(re.error().message.starts_with("invalid regular expression")) << source << ": "
                                                                                << re.error().message;
    }
}

}  // namespace
}  // namespace pelo
