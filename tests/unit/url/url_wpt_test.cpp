// The URL parser against the public URL conformance cases
// (testdata/wpt/urltestdata.json).
#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "base/json.hpp"
#include "base/unicode.hpp"
#include "base/url.hpp"

namespace pelo {
namespace {

// A missing file gives a null value, and malformed text a discarded one, because exceptions are
// switched off in parse. Neither is an array, so the caller's single is_array check catches both.
Json loadJson(const std::string& name) {
    std::ifstream in(std::string(PELO_TESTDATA_DIR) + "/wpt/" + name);
    if (!in) return Json();
    return Json::parse(in, nullptr, false);
}

// The members stand in the order in which fieldsOf fills them by position. All are strings, so a
// swapped pair would still compile and only show up as failing cases.
struct Fields {
    std::string href, protocol, username, password, host, hostname, port, pathname, search, hash,
        origin;
};

Fields fieldsOf(const Url& u) {
    return {u.href(), u.protocol(), u.username,   u.password, u.hostWithPort(), u.hostname(),
            u.portText(), u.pathname(), u.search(), u.hash(), u.origin()};
}

// Names a case in failure messages. A null base is left out like an absent one, and contains runs
// first because operator[] on a const Json needs the key to exist.
std::string describe(const Json& c) {
    std::string s = "input " + c["input"].dump();
    if (c.contains("base") && !c["base"].is_null()) s += " base " + c["base"].dump();
    return s;
}

TEST(UrlConformance, PassesPublicUrlCases) {
    const Json cases = loadJson("urltestdata.json");
    ASSERT_TRUE(cases.is_array()) << "cannot read urltestdata.json";

    // Unsupported: only in a build without IDNA, the cases that expect a URL
    // but are refused because a host is a non-ASCII domain.
    auto unsupported = [](const Json& c, const Result<Url>& url) {
        // A case that expects failure is never unsupported: being refused is the right result
        // there whatever the reason, so it counts as passed.
        return !internationalDomainNamesSupported() && !c.value("failure", false) && !url &&
               url.error().message == kNoInternationalDomains;
    };
    // Each object in the data ends up either skipped or supported, and a supported one either
    // raises passed or reports a failure. A new early exit from the loop must keep that balance,
    // or the final comparison breaks.
    int supported = 0;
    int passed = 0;
    int skipped = 0;
    for (const Json& c : cases) {
        if (!c.is_object()) continue;  // strings are comments
        const std::string input = c.value("input", "");
        std::optional<Url> base;
        if (c.contains("base") && c["base"].is_string()) {
            auto parsedBase = parseUrl(c["base"].get<std::string>());
            if (!parsedBase) {
                ++supported;
                ADD_FAILURE() << describe(c) << ": base does not parse: " << parsedBase.error().message;
                continue;
            }
            // The copy lives outside the if block because parseUrl below takes a pointer to it.
            base = *parsedBase;
        }
        // An absent or null base becomes a null pointer, which means the input has to be absolute
        // by itself.
        auto url = parseUrl(input, base ? &*base : nullptr);
        // This has to come before the supported count, so that skipped cases stay out of the
        // percentage.
        if (unsupported(c, url)) {
            ++skipped;
            continue;
        }
        ++supported;
        if (c.value("failure", false)) {
            if (url) {
                ADD_FAILURE() << describe(c) << ": expected failure, got " << url->href();
                continue;
            }
            ++passed;
            continue;
        }
        if (!url) {
            ADD_FAILURE() << describe(c) << ": failed: " << url.error().message;
            continue;
        }
        const Fields got = fieldsOf(*url);
        // The keys are the member names used in the JSON data. The values point into got, which
        // therefore has to outlive this table.
        const std::pair<const char*, const std::string*> checks[] = {
            {"href", &got.href},         {"protocol", &got.protocol}, {"username", &got.username},
            {"password", &got.password}, {"host", &got.host},         {"hostname", &got.hostname},
            {"port", &got.port},         {"pathname", &got.pathname}, {"search", &got.search},
            {"hash", &got.hash},         {"origin", &got.origin},
        };
        bool ok = true;
        for (auto [key, value] : checks) {
            if (!c.contains(key)) continue;  // origin is absent from some cases
            // The loop carries on after a mismatch, so one run reports every wrong component of a
            // case.
            if (c[key] != *value) {
                ADD_FAILURE() << describe(c) << ": " << key << " is " << Json(*value).dump()
                              << ", expected " << c[key].dump();
                ok = false;
            }
        }
        // Serialising and parsing again gives the same URL.
        if (ok) {
            // No base is given, as a serialised URL must stand alone.
            auto again = parseUrl(got.href);
            if (!again || again->href() != got.href) {
                ADD_FAILURE() << describe(c) << ": href " << got.href << " does not parse back";
                ok = false;
            }
        }
        if (ok) ++passed;
    }
    std::ostringstream line;
    // Multiplying by 100.0 first keeps the division in floating point, so 3 of 4 prints 75.0. With
    // no supported case the ratio is replaced by 0.0 to avoid dividing by zero.
    line << "URL parser (" << unicode::source() << " for international domains): " << passed << "/" << supported
         << " supported cases pass ("
         << std::fixed << std::setprecision(1) << (supported ? 100.0 * passed / supported : 0.0)
         << "%); " << skipped << " unsupported" << (skipped ? ": non-ASCII domain without IDNA" : "");
    std::cout << line.str() << std::endl;
    EXPECT_EQ(passed, supported);
}

}  // namespace
}  // namespace pelo
