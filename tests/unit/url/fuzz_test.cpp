// Random and truncated input for the URL parser, the URL pattern matcher and
// the MIME type parser: nothing may crash or hang, and what parses keeps its
// round-trip properties. Deterministic (fixed seed) and bounded.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "base/json.hpp"
#include "base/mime.hpp"
#include "base/percent.hpp"
#include "base/url_pattern.hpp"

namespace pelo {
namespace {

// Characters that steer the parsers, plus a few multi-byte and broken
// sequences; random bytes are mixed in as well.
constexpr std::string_view kAlphabet =
    "aZ09:/\\?#@[]{}()*+.%-_!$&'=;,~|^`<> \t\n\"xXn";
const std::string_view kPieces[] = {"http://", "https://", "file:", "//",  "..",   "%2e", "[::1]", "xn--",
                                    ":name",   "(\\d+)",   "{",     "}?", "0x7f", "\xC3\xA9", "\xFF", "\xED\xA0\x80",
                                    ";a=\"b", "text/plain", "(?:", "[^/]"};

// The length counts draws, not bytes: up to 40 draws of pieces up to 10 bytes long give at most
// 400 bytes, and zero draws give the empty string.
std::string randomInput(std::mt19937& rng) {
    std::uniform_int_distribution<int> len(0, 40);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<size_t> alpha(0, kAlphabet.size() - 1);
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    // Drawn as int because the standard does not define this distribution for character types.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s;
    for (int n = len(rng); n > 0; --n) {
        int k = kind(rng);
        // Kinds 0-5 take one character, 6-8 a piece and 9 a raw byte: a 60/30/10 mix.
        if (k < 6) s += kAlphabet[alpha(rng)];
        else if (k < 9) s += kPieces[piece(rng)];
        else s += static_cast<char>(byte(rng));
    }
    return s;
}

std::vector<std::string> seedInputs() {
    std::vector<std::string> seeds;
    std::ifstream in(std::string(PELO_TESTDATA_DIR) + "/wpt/urltestdata.json");
    // With exceptions off, malformed text yields a discarded value, which is not an array; an
    // unopened file yields null. Either way the result is an empty list, which the caller has to
    // check.
    Json cases = in ? Json::parse(in, nullptr, false) : Json();
    if (cases.is_array())
        for (const Json& c : cases)
            if (c.is_object() && c.contains("input") && c["input"].is_string()) seeds.push_back(c["input"]);
    return seeds;
}

void exerciseUrl(const std::string& input, const Url& base) {
    auto url = parseUrl(input);
    if (url) {
        // Serialising and parsing again is stable.
        auto again = parseUrl(url->href());
        ASSERT_TRUE(again) << testing::PrintToString(input) << " -> " << url->href();
        EXPECT_EQ(again->href(), url->href()) << testing::PrintToString(input);
        (void)url->origin();
    }
    auto relative = parseUrl(input, &base);
    if (relative) (void)relative->href();
    // One copy goes through the five states in turn, so whatever a call leaves in it is the next
    // call's starting point, while `base` stays as it was.
    Url part = base;
    for (auto state : {UrlPartState::Hostname, UrlPartState::Port, UrlPartState::PathStart,
                       UrlPartState::Query, UrlPartState::Fragment})
        (void)parseUrlPart(input, part, state);
}

void exercisePattern(const std::string& input, const Url& sample) {
    for (auto base : {std::optional<std::string_view>(), std::optional<std::string_view>("https://a.test/b/")}) {
        auto pattern = UrlPattern::parse(input, base);
        if (!pattern) {
            // A rejection must say why. The loop then goes on, since a pattern refused without a
            // base may still parse with one.
            EXPECT_FALSE(pattern.error().message.empty());
            continue;
        }
        (void)pattern->test(sample);
        (void)pattern->exec(sample);
        (void)pattern->test(input);
        // The normalised component patterns are themselves valid patterns
        // (not always identical ones: "{}?" splits text that a new parse
        // canonicalises as a whole).
        UrlPatternInit init;
        init.protocol = pattern->protocol();
        init.hostname = pattern->hostname();
        init.pathname = pattern->pathname();
        init.search = pattern->search();
        auto rebuilt = UrlPattern::fromInit(init);
        ASSERT_TRUE(rebuilt) << testing::PrintToString(input) << ": " << rebuilt.error().message;
    }
}

// Compares two serialisations, not the input, because serialising normalises: "a/b;" comes back as
// "a/b".
void exerciseMime(const std::string& input) {
    auto mime = parseMimeType(input);
    if (!mime) return;
    auto again = parseMimeType(mime->serialize());
    ASSERT_TRUE(again) << testing::PrintToString(input);
    EXPECT_EQ(again->serialize(), mime->serialize()) << testing::PrintToString(input);
}

TEST(Fuzz, RandomInputNeverBreaksTheParsers) {
    // The engine's sequence is fixed by the standard but the distributions' algorithms are not, so
    // inputs may differ between standard libraries.
    std::mt19937 rng(20240611);
    // Credentials, port, path, query and fragment are all present, so relative inputs have
    // something to inherit or replace.
    const Url base = *parseUrl("https://user:pw@base.test:8080/a/b/c?q#f");
    const Url sample = *parseUrl("https://a.test/b/c?d=1#e");
    for (int i = 0; i < 4000; ++i) {
        const std::string input = randomInput(rng);
        exerciseUrl(input, base);
        exercisePattern(input, sample);
        exerciseMime(input);
        (void)utf8Lossy(percentDecode(input));
        // A failed ASSERT in a helper returns from that helper only; this stops the test itself.
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(Fuzz, TruncatedAndMutatedConformanceInputs) {
    std::mt19937 rng(7);
    const Url base = *parseUrl("file:///C:/dir/file");
    const Url sample = *parseUrl("http://example.com/");
    const auto seeds = seedInputs();
    // Without this, a missing or unreadable data file would let the test pass with nothing run.
    ASSERT_FALSE(seeds.empty());
    std::uniform_int_distribution<int> byte(0, 255);
    for (const std::string& seed : seeds) {
        // At most eight prefixes per seed: 80 bytes give a step of 11 and cuts 0, 11, ... 77. The
        // "1 +" keeps the step above zero for seeds shorter than 8 bytes, which would otherwise
        // loop forever.
        for (size_t cut = 0; cut <= seed.size(); cut += 1 + seed.size() / 8) {
            std::string truncated = seed.substr(0, cut);
            exerciseUrl(truncated, base);
            exercisePattern(truncated, sample);
        }
        // For an empty seed, size() - 1 would wrap round and the index would fall outside the
        // string.
        if (!seed.empty()) {
            std::string mutated = seed;
            // The right side of an assignment is evaluated first, so the byte is drawn before the
            // position; splitting this line the other way round changes the inputs.
            mutated[std::uniform_int_distribution<size_t>(0, seed.size() - 1)(rng)] = static_cast<char>(byte(rng));
            exerciseUrl(mutated, base);
            exercisePattern(mutated, sample);
            exerciseMime(mutated);
        }
        if (testing::Test::HasFatalFailure()) return;
    }
}

// Long input stays linear: nothing recurses per byte of input.
TEST(Fuzz, LongInputs) {
    const std::string longPath(1 << 18, 'a');
    auto url = parseUrl("https://example.com/" + longPath + "?" + longPath);
    ASSERT_TRUE(url);
    // The extra one is the leading "/"; the query is not counted.
    EXPECT_EQ(url->path.size(), longPath.size() + 1);
    // The last pattern's loop can swallow the whole run of "a" and must give one back for the
    // final "a" to match.
    for (std::string_view p : {"https://example.com/*", "https://example.com/:x(a*)", "https://example.com/:x((?:a|b)*a)"}) {
        auto pattern = UrlPattern::parse(p);
        ASSERT_TRUE(pattern) << p;
        EXPECT_TRUE(pattern->test(*url)) << p;
    }
    std::string many;
    // Only the last "@" ends the credentials, so the earlier ones belong to them.
    for (int i = 0; i < 20000; ++i) many += ":@";
    EXPECT_TRUE(parseUrl("https://" + many + "host/"));
    std::string params = "text/plain";
    // The names are distinct, since a repeated one would be dropped and the count below would fall
    // short.
    for (int i = 0; i < 20000; ++i) params += ";p" + std::to_string(i) + "=v";
    auto mime = parseMimeType(params);
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->parameters.size(), 20000u);
    // Deep nesting is refused, not recursed into without bound.
    std::string nested = "https://example.com/(";
    // Openings and closings balance, so depth is what sets this pattern apart, not a missing
    // bracket.
    for (int i = 0; i < 5000; ++i) nested += "(?:";
    nested += "a";
    for (int i = 0; i < 5000; ++i) nested += ")";
    nested += ")";
    EXPECT_FALSE(UrlPattern::parse(nested));
    // Few characters, but the nested counts multiply to 1000 * 1000 = 1,000,000 repetitions.
    EXPECT_FALSE(UrlPattern::parse("https://example.com/((?:a{1000}){1000})"));  // too large
}

}  // namespace
}  // namespace pelo
