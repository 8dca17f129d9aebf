/*
 * Checks the plain data rules around a WebView2 web view: how custom protocol addresses are
 * written for the browser and read back, how response headers and browser arguments become text,
 * and how web views share a context per profile folder. The address functions work in a pair,
 * webviewUrl on the way in and coreUrl on the way back. ProfileContexts is the one part with
 * state: join hands out a link that leave needs later, so the order of calls matters there.
 */
#include <gtest/gtest.h>

#include "context/window_settings.hpp"
#include "host/webview2/webview2_records.hpp"

namespace pelo::host::webview2 {
namespace {

const std::vector<std::string> kSchemes{"ipc", "mirel"};

TEST(UnitWebView2Records, CustomProtocolAddressesMapBothWays) {
    struct Case {
        std::string_view core;
        bool https;
        std::string_view webview;
    };
    // The host must be exactly localhost, which is why "localhostile" stays as it is. The flag
    // picks http or https, and path, query and fragment are carried over unchanged, percent
    // escapes included.
    const Case cases[] = {
        {"mirel://localhost/index.html", false, "http://mirel.localhost/index.html"},
        {"mirel://localhost/a?b=1#c", true, "https://mirel.localhost/a?b=1#c"},
        {"ipc://localhost/plugin%3Aevent%7Clisten", false, "http://ipc.localhost/plugin%3Aevent%7Clisten"},
        {"https://erp.example.com/", false, "https://erp.example.com/"},  // not ours: kept
        {"about:blank", false, "about:blank"},
        {"other://localhost/x", false, "other://localhost/x"},
        {"mirel://localhostile/x", false, "mirel://localhostile/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.core);
        EXPECT_EQ(webviewUrl(c.core, kSchemes, c.https), c.webview);
    }
    struct Back {
        std::string_view webview;
        std::optional<std::string> core;
        std::string scheme;
    };
    const Back back[] = {
        {"http://ipc.localhost/cmd", "ipc://localhost/cmd", "ipc"},
        {"HTTPS://Mirel.localhost/a/b?c", "mirel://localhost/a/b?c", "mirel"},
        {"http://mirel.localhost", "mirel://localhost/", "mirel"},
        {"http://mirel.localhost?x", "mirel://localhost/?x", "mirel"},
        {"http://ipcx.localhost/cmd", std::nullopt, ""},
        {"http://erp.example.com/ipc.localhost/", std::nullopt, ""},
        {"ftp://ipc.localhost/cmd", std::nullopt, ""},
    };
    for (const auto& c : back) {
        SCOPED_TRACE(c.webview);
        EXPECT_EQ(coreUrl(c.webview, kSchemes), c.core);
        EXPECT_EQ(schemeOf(c.webview, kSchemes), c.scheme);
    }
    EXPECT_EQ(filterPattern("ipc", false), "http://ipc.*");
    EXPECT_EQ(filterPattern("mirel", true), "https://mirel.*");
}

// A header with an unusable name or value is left out as a whole, not repaired. An empty value is
// allowed and keeps the blank after the colon. CRLF stands between lines and not after the last.
TEST(UnitWebView2Records, ResponseHeadersBecomeCrlfLinesWithoutInjectedOnes) {
    const Headers headers{
        {"Content-Type", "text/html"},
        {"Access-Control-Allow-Origin", "*"},
        {"X-Split", "a\r\nSet-Cookie: evil=1"},  // would become a header of its own
        {"Bad Name", "x"},
        {"X-Nul", std::string("a\0b", 3)},
        {"", "empty name"},
        {"X-Empty", ""},
        {"X-Utf8", "caf\xc3\xa9"},
    };
    EXPECT_EQ(responseHeaderText(headers),
              "Content-Type: text/html\r\nAccess-Control-Allow-Origin: *\r\nX-Empty: \r\nX-Utf8: caf\xc3\xa9");
    EXPECT_EQ(responseHeaderText({}), "");
    EXPECT_EQ(reasonPhrase(200), "OK");
    EXPECT_EQ(reasonPhrase(404), "Not Found");
    // A status without a known phrase gives an empty text, not an error.
    EXPECT_EQ(reasonPhrase(299), "");
}

TEST(UnitWebView2Records, BrowserArgumentsFollowTheSettings) {
    struct Case {
        const char* what;
        std::optional<std::string> args;
        std::optional<std::string> proxy;
        Result<std::string> want;
    };
    const std::string defaults =
        "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";
    // The proxy is appended to the defaults without its trailing slash. The app's own arguments
    // replace both, so the last row has no proxy switch at all.
    const Case cases[] = {
        {"shipped", std::nullopt, std::nullopt, defaults},
        {"http proxy", std::nullopt, "http://proxy.local:3128/", defaults + " --proxy-server=http://proxy.local:3128"},
        {"socks proxy", std::nullopt, "socks5://10.0.0.1:1080", defaults + " --proxy-server=socks5://10.0.0.1:1080"},
        {"ipv6 proxy", std::nullopt, "http://[::1]:8080", defaults + " --proxy-server=http://[::1]:8080"},
        {"other scheme", std::nullopt, "https://proxy.local:443", fail("Invalid proxy url")},
        {"own arguments replace everything", "--lang=de", "http://proxy.local:3128", std::string("--lang=de")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        context::WindowSettings settings;
        settings.additionalBrowserArgs = c.args;
        settings.proxyUrl = c.proxy;
        EXPECT_EQ(browserArguments(settings), c.want);
    }
    // The first switch is 62 characters long, 19 up to the equals sign and 43 of feature names. A
    // blank inside the list would split the switch and move this position.
    EXPECT_EQ(defaults.find(' '), 62u);
}

TEST(UnitWebView2Records, AutomationOnlyForExactlyTrue) {
    EXPECT_TRUE(automationRequested("true"));
    // Neither case nor blanks are forgiven.
    for (const char* other : {"TRUE", "true ", " true", "1", ""}) EXPECT_FALSE(automationRequested(std::string(other))) << other;
    EXPECT_FALSE(automationRequested(std::nullopt));
}

// The first join for a folder creates its context and later ones add their label to it. leave
// returns true when the last label goes, and the context is then removed.
TEST(UnitWebView2Records, ProfileContextsAreSharedPerFolderUntilTheirLastWebViewGoes) {
    ProfileContexts contexts;
    const ProfileContexts::Folder a = "C:\\profiles\\a";
    const ProfileContexts::Folder unset = std::nullopt;

    auto first = contexts.join(a, "main", false);
    EXPECT_TRUE(first.created);
    EXPECT_EQ(first.link, std::optional(a));
    auto second = contexts.join(a, "second", false);
    EXPECT_FALSE(second.created) << "the folder's context is shared";
    auto other = contexts.join(unset, "third", false);
    EXPECT_TRUE(other.created) << "an absent folder is a key of its own";
    EXPECT_EQ(contexts.size(), 2u);
    ASSERT_NE(contexts.find(a), nullptr);
    EXPECT_EQ(contexts.find(a)->labels, (std::vector<std::string>{"main", "second"}));
    EXPECT_FALSE(contexts.find(a)->automation);

    EXPECT_TRUE(contexts.addScheme(a, "ipc"));
    EXPECT_FALSE(contexts.addScheme(a, "ipc")) << "registered once per context";
    EXPECT_TRUE(contexts.addScheme(unset, "ipc"));
    // A folder without a context is refused and gets none, as the count of one further down
    // confirms.
    EXPECT_FALSE(contexts.addScheme("C:\\nowhere", "ipc"));

    EXPECT_FALSE(contexts.leave(first.link, "main"));
    EXPECT_FALSE(contexts.leave(first.link, "main")) << "a label leaves once";
    EXPECT_TRUE(contexts.leave(second.link, "second")) << "the last web view of the folder";
    EXPECT_EQ(contexts.find(a), nullptr);
    EXPECT_EQ(contexts.size(), 1u);
    EXPECT_TRUE(contexts.join(a, "again", false).created) << "made anew";
}

// The flag is set when a context is made while the table is empty, and later joins do not change
// it. In the second run "q" asks for automation but "p" is already there, so its flag stays false.
TEST(UnitWebView2Records, AutomationMarksOnlyAFirstContextAndLeavesNoLink) {
    struct Step {
        ProfileContexts::Folder folder;
        const char* label;
        bool automation;
        bool wantFlag;  // the automation flag of the folder's context afterwards
    };
    // Each row runs on a table of its own after the rows before it.
    const std::vector<std::vector<Step>> runs = {
        {{"p", "main", true, true}},
        {{"p", "main", false, false}, {"q", "second", true, false}},
        {{"p", "main", true, true}, {"p", "second", true, true}, {"q", "third", true, false}},
        {{"p", "main", false, false}, {"p", "second", true, false}},
    };
    for (std::size_t run = 0; run < runs.size(); ++run) {
        // The table lives for a whole run, since each step depends on the contexts that earlier
        // steps left behind.
        ProfileContexts contexts;
        for (const auto& step : runs[run]) {
            SCOPED_TRACE(std::to_string(run) + " " + step.label);
            auto joined = contexts.join(step.folder, step.label, step.automation);
            EXPECT_EQ(joined.link.has_value(), !step.automation) << "a web view made under automation keeps no link";
            ASSERT_NE(contexts.find(step.folder), nullptr);
            EXPECT_EQ(contexts.find(step.folder)->automation, step.wantFlag);
            // Leaving without a link changes nothing, so the context outlives the call and later
            // steps of the run still find it.
            if (step.automation) {
                EXPECT_FALSE(contexts.leave(joined.link, step.label));
                EXPECT_NE(contexts.find(step.folder), nullptr) << "without a link its label stays";
            }
        }
    }
}

}  // namespace
}  // namespace pelo::host::webview2
