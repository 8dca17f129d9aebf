// Serving the app origin: start origins, request paths, the lookup order with
// its diagnostic records, MIME choice, response headers, failures and the
// policy step with a configured policy.
#include "bridge/app_origin.hpp"

#include <brotli/encode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "bridge/page_scripts.hpp"

namespace pelo::bridge {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::Pair;

// Compresses in one call into a buffer sized by the encoder's own upper bound plus 64 spare bytes,
// so even input that does not shrink has room.
std::string compress(std::string_view input) {
    std::string out(BrotliEncoderMaxCompressedSize(input.size()) + 64, '\0');
    // Goes in as the capacity of the buffer and comes back as the number of bytes written.
    std::size_t size = out.size();
    const bool ok = BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_GENERIC, input.size(),
                                          reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
    EXPECT_TRUE(ok);
    // Without this cut the unused zero bytes at the end would become part of the stored entry.
    out.resize(size);
    return out;
}

// A store over test content: key -> plain text, compressed here. Entries
// given as already-packed bytes (`packed`) are stored as they are.
std::shared_ptr<const context::AssetStore> makeStore(const std::vector<std::pair<std::string, std::string>>& files,
                                                     const std::vector<std::pair<std::string, std::string>>& packed = {}) {
    // Keeps the bytes, the table and the store in one object, so whatever the store refers to
    // lives as long as the store does. Members are destroyed in reverse order, so the store goes
    // first and the entries last.
    struct Holder {
        std::vector<std::pair<std::string, std::string>> entries;
        std::vector<generated::PackedAsset> table;
        // Optional because the store can only be built once the table is filled.
        std::optional<context::AssetStore> store;
    };
    auto holder = std::make_shared<Holder>();
    for (const auto& [key, text] : files) holder->entries.emplace_back(key, compress(text));
    for (const auto& entry : packed) holder->entries.push_back(entry);
    // Runs only after entries has reached its final size: a growing vector moves its strings,
    // which would leave any view into them dangling.
    for (const auto& [key, data] : holder->entries) holder->table.push_back({key, data});
    holder->store.emplace(holder->table);
    // The aliasing constructor hands out a pointer to the store while sharing ownership of the
    // whole holder, so the last user of the store also frees the entries and the table.
    return std::shared_ptr<const context::AssetStore>(holder, &*holder->store);
}

// Collects the diagnostic records written while it lives.
class LogCapture {
public:
    // The sink holds a pointer to this object, so the capture has to stay where it is until its
    // destructor has removed the sink.
    LogCapture() {
        setLogSink([this](LogLevel level, std::string_view message) {
            std::lock_guard lock(mutex_);
            records_.emplace_back(level, std::string(message));
        });
    }
    // Installs an empty sink instead of putting an earlier one back, so two captures must not
    // overlap.
    ~LogCapture() { setLogSink({}); }

    // Returns a copy made under the lock, so a test can inspect it while further messages are
    // being recorded.
    std::vector<std::pair<LogLevel, std::string>> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }

private:
    // Mutable so that the const records() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::pair<LogLevel, std::string>> records_;
};

host::HttpRequest get(std::string url) { return {"GET", std::move(url), {}, {}}; }

// Begins with a doctype, so content sniffing sees HTML whatever the path says. The CRLF line ends
// make a body comparison fail if line ends were converted on the way.
const std::string kPage = "<!DOCTYPE html>\r\n<html><body>page</body></html>\r\n";
const std::string kErpOrigin = "https://erp.example.com";

// ---- start origin and request path -----------------------------------------------------

TEST(StartOrigin, FromStartUrls) {
    // The origin the engine gives the starting page: custom schemes take the
    // platform's form, Windows' http(s)://<scheme>.localhost or Linux's own
    // scheme; web URLs and data URLs are the same on both.
    const host::PlatformForms windows = windowsPlatformForms(false);
    const host::PlatformForms linux = linuxPlatformForms();
    struct Case {
        std::string url;
        bool https;
        std::string onWindows;
        std::string onLinux;
    };
    const std::vector<Case> cases = {
        {"data:text/html,<p>hi</p>", false, "null", "null"},
        {"data:text/html,<p>hi</p>", true, "null", "null"},
        {"mirel://localhost/", false, "http://mirel.localhost", "mirel://localhost"},
        {"mirel://localhost/index.html", true, "https://mirel.localhost", "mirel://localhost"},
        {"custom://anything:8080/x", false, "http://custom.localhost", "custom://anything:8080"},
        {"about:blank", false, "http://about.localhost", "null"},
        {"https://erp.example.com/pelo", false, "https://erp.example.com", "https://erp.example.com"},
        {"https://erp.example.com/pelo", true, "https://erp.example.com", "https://erp.example.com"},
        {"https://erp.example.com:443/pelo", false, "https://erp.example.com", "https://erp.example.com"},
        {"https://erp.example.com:8443/pelo?a=1", false, "https://erp.example.com:8443", "https://erp.example.com:8443"},
        {"http://erp.example.com:80/", false, "http://erp.example.com", "http://erp.example.com"},
        {"http://erp.example.com:443/", false, "http://erp.example.com:443", "http://erp.example.com:443"},
        {"HTTPS://User:pw@ERP.Example.com/pelo", false, "https://erp.example.com", "https://erp.example.com"},
        {"http://[::1]:8080/x", false, "http://[::1]:8080", "http://[::1]:8080"},
        {"http://127.0.0.1/", false, "http://127.0.0.1", "http://127.0.0.1"},
        {"not a url", false, "null", "null"},
        {"https://", false, "null", "null"},
        {"", false, "null", "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startOrigin(c.url, c.https, windows), c.onWindows) << c.url;
        EXPECT_EQ(startOrigin(c.url, c.https, linux), c.onLinux) << c.url;
    }

    // Sets only the scheme, to reach the case of a web URL without a host by way of a ready Url
    // instead of text.
    Url noHost;
    noHost.scheme = "https";
    EXPECT_EQ(startOrigin(noHost, false, windows), "null");
    EXPECT_EQ(startOrigin(noHost, false, linux), "null");
}

TEST(AppOriginRequestPath, Extraction) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"mirel://localhost/", "index.html"},
        {"mirel://localhost", "index.html"},
        {"mirel://localhost/index.html?x=1#top", "index.html"},
        {"mirel://localhost/a#b?c", "a"},
        {"mirel://localhost/?x=/y", "index.html"},
        {"mirel://localhost/a/b.html", "a/b.html"},
        {"mirel://localhost/docs/", "docs"},
        {"mirel://localhost/docs//", "docs/"},
        {"mirel://localhost/a%2Fb", "a/b"},
        {"mirel://localhost/%zz", "%zz"},
        {"mirel://localhost/a%2", "a%2"},
        {"mirel://localhost/%41%62", "Ab"},
        {"mirel://localhost/caf%C3%A9", "caf\xC3\xA9"},
        {"mirel://localhost/%FF.html", "\xEF\xBF\xBD.html"},
        {"mirel://localhost/%2F", "/"},    // "//" after decoding; one leading "/" is cut
        {"mirel://localhost/%2Fx", "/x"},         // one leading "/" only
        {"http://mirel.localhost/x", "index.html"},
        {"ipc://localhost/x", "index.html"},
        {"", "index.html"},
    };
    for (const auto& [url, path] : cases) EXPECT_EQ(appOriginRequestPath(url), path) << url;
}

// ---- serving the packed store ------------------------------------------------------------

class PackedStoreServing : public ::testing::Test {
protected:
    // Declared before handler and page because both initialisers use it, and members are
    // initialised in declaration order.
    std::shared_ptr<const context::AssetStore> store = std::make_shared<const context::AssetStore>();
    AppOriginHandler handler{kErpOrigin, store};
    // Becomes empty when the store has no index page; the first test asserts that it is not, since
    // comparing bodies with an empty page would prove little.
    std::string page = store->get("/index.html").value_or("");
};

TEST_F(PackedStoreServing, EveryPathServesTheLoadingPage) {
    ASSERT_FALSE(page.empty());
    struct Case {
        std::string url;
        std::string type;
        // The number of records expected: none when the first key is found, one when adding .html
        // finds it, three when only the root index page is left.
        std::size_t fallbacks;
    };
    // For /index the key index is missing and index.html is found next, hence one record. A drive
    // path or one with .. matches no entry and ends at the root page like any other unknown name.
    const std::vector<Case> cases = {
        {"mirel://localhost/", "text/html", 0},
        {"mirel://localhost", "text/html", 0},
        {"mirel://localhost/index.html?x=1#top", "text/html", 0},
        {"mirel://localhost/index", "text/html", 1},
        {"mirel://localhost/app.js", "text/html", 3},  // the page's signature wins over ".js"
        {"mirel://localhost/logo.svg", "image/svg+xml", 3},
        {"mirel://localhost/docs/", "text/html", 3},
        {"mirel://localhost/C:/Windows/x.ini", "text/html", 3},
        {"mirel://localhost/../../etc/passwd", "text/html", 3},
    };
    for (const auto& c : cases) {
        // Created anew for each URL, so the count below covers a single request.
        LogCapture log;
        const host::HttpResponse r = handler.serve(get(c.url));
        EXPECT_EQ(r.status, 200) << c.url;
        // ElementsAre also fixes the order and the number of headers, so an additional header
        // would fail here.
        EXPECT_THAT(r.headers, ElementsAre(Pair("Access-Control-Allow-Origin", kErpOrigin), Pair("Content-Type", c.type)))
            << c.url;
        EXPECT_EQ(r.body, page) << c.url;
        EXPECT_EQ(log.records().size(), c.fallbacks) << c.url;
    }
}

TEST_F(PackedStoreServing, FallbackRecordsForAScript) {
    LogCapture log;
    handler.serve(get("mirel://localhost/app.js"));
    EXPECT_THAT(log.records(), ElementsAre(Pair(LogLevel::Debug, "Asset `app.js` not found; fallback to app.js.html"),
                                           Pair(LogLevel::Debug, "Asset `app.js` not found; fallback to app.js/index.html"),
                                           Pair(LogLevel::Debug, "Asset `app.js` not found; fallback to index.html")));
}

TEST_F(PackedStoreServing, SchemeHandlerAnswersAtOnceAndIgnoresMethodAndBody) {
    // A page started from a data URL has the opaque origin "null", and that very text has to
    // appear in the allow-origin header.
    AppOriginHandler dataStarted(startOrigin("data:text/html,x", false, linuxPlatformForms()), store);
    const host::SchemeHandler scheme = dataStarted.schemeHandler();
    std::vector<host::HttpResponse> answers;
    // The responder captures a local by reference and the answers are counted right after the
    // calls, so it has to run before the handler returns.
    scheme("main", {"POST", "mirel://localhost/", {{"Content-Type", "application/json"}}, "{\"a\":1}"},
           [&](host::HttpResponse r) { answers.push_back(std::move(r)); });
    scheme("main", get("mirel://localhost/"), nullptr);  // no responder: nothing to do, no crash
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[0].body, page);
    EXPECT_THAT(answers[0].headers, ElementsAre(Pair("Access-Control-Allow-Origin", "null"), Pair("Content-Type", "text/html")));
}

TEST_F(PackedStoreServing, HandlerOverTheApplicationContext) {
    auto app = std::make_shared<const context::AppContext>();
    // Built from an application context instead of a store, and expected to answer with the same
    // page and headers.
    AppOriginHandler fromApp(kErpOrigin, app);
    const auto r = fromApp.serve(get("mirel://localhost/"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, page);
    EXPECT_THAT(r.headers, ElementsAre(Pair("Access-Control-Allow-Origin", kErpOrigin), Pair("Content-Type", "text/html")));
}

// ---- lookup order over test stores ----------------------------------------------------------

TEST(AppOriginLookup, DocsFolderFallsBackInOrder) {
    // Listed in the order in which the candidates are tried; the loop relies on this to tell which
    // entry must be served.
    const std::vector<std::pair<std::string, std::string>> all = {
        {"/docs", "docs file"},
        {"/docs.html", "docs.html page"},
        {"/docs/index.html", "docs index page"},
        {"/index.html", "root index page"},
    };
    const std::vector<std::string> records = {
        "Asset `docs` not found; fallback to docs.html",
        "Asset `docs` not found; fallback to docs/index.html",
        "Asset `docs` not found; fallback to index.html",
    };
    // Drop the first k entries: the k-th candidate is then served after k records.
    for (std::size_t k = 0; k < all.size(); ++k) {
        // With k = 2 the first two entries are gone, so the docs index page is served after the
        // records for docs.html and docs/index.html. The root page is present in every round, as k
        // stops at 3.
        const std::vector<std::pair<std::string, std::string>> files(all.begin() + static_cast<long>(k), all.end());
        AppOriginHandler handler(kErpOrigin, makeStore(files));
        LogCapture log;
        const auto r = handler.serve(get("mirel://localhost/docs/"));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, all[k].second) << k;
        std::vector<std::string> got;
        for (const auto& [level, text] : log.records()) got.push_back(text);
        EXPECT_EQ(got, std::vector<std::string>(records.begin(), records.begin() + static_cast<long>(k)));
    }
}

TEST(AppOriginLookup, DecodedPathsAndBrokenStreams) {
    // The s suffix on the broken entry keeps its zero bytes; a plain literal would be cut at the
    // first of them.
    auto store = makeStore({{"/a/b", "a-b"}, {"/%zz", "percent"}, {"/index.html", kPage}},
                           {{"/broken.html", "\x1B\x00\x00 not brotli"s}});
    AppOriginHandler handler(kErpOrigin, store);
    // The escaped slash and the trailing slash both lead to the key /a/b, while the undecodable
    // %zz is looked up literally.
    EXPECT_EQ(handler.serve(get("mirel://localhost/a%2Fb")).body, "a-b");
    EXPECT_EQ(handler.serve(get("mirel://localhost/a/b/")).body, "a-b");
    EXPECT_EQ(handler.serve(get("mirel://localhost/%zz")).body, "percent");

    // A stream that does not decode is a missing entry: the lookups go on.
    LogCapture log;
    const auto r = handler.serve(get("mirel://localhost/broken"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, kPage);
    // One record each for moving on to broken.html, which exists but does not decode, to
    // broken/index.html and to index.html.
    EXPECT_EQ(log.records().size(), 3u);
}

TEST(AppOriginLookup, MissingIndexIsAServerError) {
    // Holds an entry that none of the requests name and no root index page, so every candidate
    // fails.
    AppOriginHandler handler("http://mirel.localhost", makeStore({{"/other.html", kPage}}));
    for (const auto& [url, path] : std::vector<std::pair<std::string, std::string>>{
             {"mirel://localhost/app.js", "app.js"},
             {"mirel://localhost/", "index.html"},
             {"mirel://localhost/a%2Fb?q", "a/b"},
         }) {
        LogCapture log;
        const auto r = handler.serve(get(url));
        EXPECT_EQ(r.status, 500) << url;
        // The failure answer has its own header order: the content type comes before the
        // allow-origin header, the reverse of a served page.
        EXPECT_THAT(r.headers, ElementsAre(Pair("Content-Type", "text/plain"),
                                           Pair("Access-Control-Allow-Origin", "http://mirel.localhost")));
        // The message carries the decoded request path, so a%2Fb?q is reported as a/b.
        EXPECT_EQ(r.body, "asset not found: " + path);
        const auto records = log.records();
        ASSERT_FALSE(records.empty());
        // Fallback records may come before it, so only the last record is compared with the error.
        EXPECT_EQ(records.back(), std::pair(LogLevel::Error, "asset not found: " + path));
    }
    // Without any sink the same request is answered alike.
    EXPECT_EQ(handler.serve(get("mirel://localhost/x")).status, 500);
}

// ---- MIME choice --------------------------------------------------------------------------------

TEST(AppOriginMime, ContentFirstThenExtension) {
    // The s suffix keeps the zero bytes that follow the signature.
    const std::string png = "\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR"s;
    const std::string text = "plain words";
    struct Case {
        std::string bytes;
        std::string path;
        std::string type;
    };
    // The extension svg wins over every signature, even for PNG bytes. Otherwise a recognised
    // signature decides, then the text after the last dot, and text/html is the default. So
    // archive.tar.js is looked up as js, while dir.v2/readme is looked up as v2/readme and finds
    // nothing. The lookup is case-sensitive: a.CSS gets the default.
    const std::vector<Case> cases = {
        {kPage, "app.js", "text/html"},
        {kPage, "logo.svg", "image/svg+xml"},
        {png, "logo.svg", "image/svg+xml"},
        {png, ".svg", "image/svg+xml"},
        {png, "x.js", "image/png"},
        {png, "noext", "image/png"},
        {"<?xml version=\"1.0\"?><a/>", "feed.json", "text/xml"},
        {"#!/bin/sh\n", "run.txt", "text/x-shellscript"},
        {text, "a.css", "text/css"},
        {text, "a.less", "text/css"},
        {text, "a.sass", "text/css"},
        {text, "a.styl", "text/css"},
        {text, "a.csv", "text/csv"},
        {text, "a.html", "text/html"},
        {text, "favicon.ico", "image/vnd.microsoft.icon"},
        {text, "a.js", "text/javascript"},
        {text, "a.mjs", "text/javascript"},
        {text, "a.json", "application/json"},
        {text, "a.jsonld", "application/ld+json"},
        {text, "a.mp4", "video/mp4"},
        {text, "a.bin", "application/octet-stream"},
        {text, "a.rtf", "application/rtf"},
        {text, "a.svg", "image/svg+xml"},
        {text, "a.txt", "text/plain"},
        {text, "a.png", "text/html"},
        {text, "a.CSS", "text/html"},
        {text, "css", "text/css"},  // no ".": the whole path is looked up
        {text, "dir.v2/readme", "text/html"},
        {text, "archive.tar.js", "text/javascript"},
        {text, "a.", "text/html"},
        {"", "a.json", "application/json"},
    };
    for (const auto& c : cases) EXPECT_EQ(chooseMimeType(c.bytes, c.path), c.type) << c.path;
}

// ---- policy step ----------------------------------------------------------------------------------

std::vector<std::string> numbersIn(const std::string& text, const std::string& prefix) {
    // Returns the digits that follow each occurrence of the prefix, in text order. A placeholder
    // that was not replaced has no digits there and is not counted, so the size of the result is
    // the number of nonces put in. The prefix goes into the pattern unescaped and must hold no
    // regex operators.
    std::vector<std::string> out;
    // Has to be a named object, because the iterators keep a pointer to it.
    const std::regex re(prefix + "([0-9]+)");
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
}

TEST(CspDirectivesText, ParseAndWrite) {
    // Covers names in mixed case, runs of blanks and a tab between sources, empty directives, and
    // a repeated default-src, of which the first one counts.
    const CspDirectives parsed =
        parseCspDirectives("  Default-Src 'self' ;; script-src  'self'\thttps://cdn.example;upgrade-insecure-requests; "
                           "default-src *; ");
    const CspDirectives expected = {
        {"default-src", {"'self'"}},
        {"script-src", {"'self'", "https://cdn.example"}},
        {"upgrade-insecure-requests", {}},
    };
    EXPECT_EQ(parsed, expected);
    // Directives are joined by "; " with nothing at the end, and one without sources is written as
    // its bare name.
    EXPECT_EQ(writeCspDirectives(parsed),
              "default-src 'self'; script-src 'self' https://cdn.example; upgrade-insecure-requests");
    EXPECT_TRUE(parseCspDirectives("").empty());
}

TEST(AppOriginPolicyStep, NoncesReplaceEachPlaceholder) {
    std::string page = "<script nonce=\"__MIREL_SCRIPT_NONCE__\"></script><script nonce=\"__MIREL_SCRIPT_NONCE__\">"
                       "</script><style nonce=\"__MIREL_STYLE_NONCE__\"></style>";
    const AppOriginPolicy policy{"default-src 'self'; script-src 'self'; style-src 'self'", {}};
    // Rewrites the page in place and returns the header value, so the two must be checked
    // together: a nonce helps only if both carry it.
    const auto header = applyAppOriginPolicy(page, policy, {});
    ASSERT_TRUE(header) << header.error().message;

    EXPECT_EQ(page.find("__MIREL_"), std::string::npos) << page;
    const auto pageScripts = numbersIn(page, "<script nonce=\"");
    const auto pageStyles = numbersIn(page, "<style nonce=\"");
    ASSERT_EQ(pageScripts.size(), 2u);
    ASSERT_EQ(pageStyles.size(), 1u);
    // Each placeholder gets a number of its own, even when two elements are of the same kind.
    EXPECT_NE(pageScripts[0], pageScripts[1]);
    // The header lists the nonces in page order, scripts under script-src and styles under
    // style-src, and leaves default-src as it was.
    EXPECT_EQ(*header, "default-src 'self'; script-src 'self' 'nonce-" + pageScripts[0] + "' 'nonce-" +
                           pageScripts[1] + "'; style-src 'self' 'nonce-" + pageStyles[0] + "'");
}

TEST(AppOriginPolicyStep, HashesExclusionsAndMissingDirectives) {
    const std::vector<context::CspHashSource> global = {{context::CspHashSource::Kind::Script, "'sha256-G'"}};
    // Repeats the script hash of the global list; the expected headers hold it only once, so
    // duplicates are dropped when the lists are merged.
    const std::vector<context::CspHashSource> own = {{context::CspHashSource::Kind::Style, "'sha256-S'"},
                                                     {context::CspHashSource::Kind::Script, "'sha256-G'"}};
    const context::CspHashes hashes{global, own};
    const std::string original = "<script nonce=\"__MIREL_SCRIPT_NONCE__\"></script>"
                                 "<style nonce=\"__MIREL_STYLE_NONCE__\"></style>";
    struct Case {
        std::string name;
        AppOriginPolicy policy;
        std::string expectedWithN;  // "S" / "T": the script / style nonces
        bool scriptReplaced;
        bool styleReplaced;
    };
    // Added sources come as hashes first, then nonces, and they displace 'none', which has no
    // meaning beside other sources. A missing directive starts as a copy of default-src; without a
    // default-src it is not created, yet the placeholders are still replaced. Excluding a
    // directive leaves both its sources and its placeholders alone, and the name may be in any
    // case, as Script-Src shows.
    const std::vector<Case> cases = {
        {"directive map kept in order",
         {CspDirectives{{"img-src", {"'self'"}}, {"style-src", {"'self'"}}, {"script-src", {"'none'"}}}, {}},
         "img-src 'self'; style-src 'self' 'sha256-S' 'nonce-T'; script-src 'sha256-G' 'nonce-S'", true, true},
        {"excluded script-src",
         {"script-src 'self'; style-src 'self'", {"Script-Src"}},
         "script-src 'self'; style-src 'self' 'sha256-S' 'nonce-T'", false, true},
        {"missing directives made from default-src",
         {"default-src 'self' https:", {}},
         "default-src 'self' https:; script-src 'self' https: 'sha256-G' 'nonce-S'; style-src 'self' https: "
         "'sha256-S' 'nonce-T'",
         true, true},
        {"nothing restricts scripts or styles",
         {"img-src 'self'", {}},
         "img-src 'self'", true, true},
        {"everything excluded",
         {"script-src 'self'; style-src 'self'", {"script-src", "style-src"}},
         "script-src 'self'; style-src 'self'", false, false},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, because the call rewrites the page.
        std::string page = original;
        const auto header = applyAppOriginPolicy(page, c.policy, hashes);
        ASSERT_TRUE(header) << c.name;
        const auto s = numbersIn(page, "<script nonce=\"");
        const auto t = numbersIn(page, "<style nonce=\"");
        EXPECT_EQ(s.size(), c.scriptReplaced ? 1u : 0u) << c.name;
        EXPECT_EQ(t.size(), c.styleReplaced ? 1u : 0u) << c.name;
        EXPECT_EQ(page.find("__MIREL_SCRIPT_NONCE__") == std::string::npos, c.scriptReplaced) << c.name;
        EXPECT_EQ(page.find("__MIREL_STYLE_NONCE__") == std::string::npos, c.styleReplaced) << c.name;
        std::string expected = c.expectedWithN;
        // The nonces differ from run to run, so the real one is read from the page and put into
        // the expected text. When nothing was replaced, the text is compared as it stands.
        if (!s.empty()) expected = std::regex_replace(expected, std::regex("nonce-S"), "nonce-" + s[0]);
        if (!t.empty()) expected = std::regex_replace(expected, std::regex("nonce-T"), "nonce-" + t[0]);
        EXPECT_EQ(*header, expected) << c.name;
    }
}

TEST(AppOriginPolicyStep, InvalidUtf8PassesThrough) {
    // The stray bytes at both ends have to survive unchanged, unlike in request paths, where they
    // become U+FFFD. The placeholder stands outside a style element and is replaced all the same,
    // so the search works on plain text.
    std::string page = "\xFF\xFE<p>__MIREL_STYLE_NONCE__</p>\xC3"s;
    const auto header = applyAppOriginPolicy(page, {"style-src 'self'", {}}, {});
    ASSERT_TRUE(header);
    const auto n = numbersIn(page, "<p>");
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(page, "\xFF\xFE<p>" + n[0] + "</p>\xC3"s);
}

TEST(AppOriginPolicyStep, HandlerAddsThePolicyToHtmlOnly) {
    const std::string html = "<!DOCTYPE html><script nonce=\"__MIREL_SCRIPT_NONCE__\"></script>";
    // The script holds the placeholder too, to show that the decision depends on the served key
    // and not on the content.
    auto store = makeStore({{"/index.html", html}, {"/app.js", "let x = '__MIREL_SCRIPT_NONCE__';"}});
    const host::Headers extra = {{"X-Content-Type-Options", "nosniff"}};
    AppOriginHandler handler(kErpOrigin, store, AppOriginPolicy{"script-src 'self'", {}}, extra);

    const auto first = handler.serve(get("mirel://localhost/"));
    const auto second = handler.serve(get("mirel://localhost/index.html"));
    // Iterates over pointers so that the two answers are not copied into the list.
    for (const auto* r : {&first, &second}) {
        ASSERT_EQ(r->status, 200);
        const auto n = numbersIn(r->body, "nonce=\"");
        ASSERT_EQ(n.size(), 1u);
        // The configured headers come first and the policy last; the nonce in the header has to be
        // the one found in this very body.
        EXPECT_THAT(r->headers, ElementsAre(Pair("X-Content-Type-Options", "nosniff"),
                                            Pair("Access-Control-Allow-Origin", kErpOrigin),
                                            Pair("Content-Type", "text/html"),
                                            Pair("Content-Security-Policy", "script-src 'self' 'nonce-" + n[0] + "'")));
    }
    EXPECT_NE(first.body, second.body);  // a fresh nonce for every answer

    // A served key that is not ".html" is sent as stored, with no policy.
    const auto script = handler.serve(get("mirel://localhost/app.js"));
    EXPECT_EQ(script.body, "let x = '__MIREL_SCRIPT_NONCE__';");
    EXPECT_THAT(script.headers, ElementsAre(Pair("X-Content-Type-Options", "nosniff"),
                                            Pair("Access-Control-Allow-Origin", kErpOrigin),
                                            Pair("Content-Type", "text/javascript")));
}

}  // namespace
}  // namespace pelo::bridge
