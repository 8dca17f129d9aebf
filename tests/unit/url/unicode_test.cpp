// UTS #46 and the character properties: known answers that every build must
// give, and, where the build has ICU (Linux), the generated tables held
// against ICU over every code point and many generated domains.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/percent.hpp"
#include "base/unicode.hpp"
#include "base/unicode_tables.hpp"

namespace pelo::unicode {
namespace {

std::string utf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) appendUtf8(out, c);
    return out;
}

std::string show(const Result<std::string>& r) { return r ? *r : "error: " + r.error().message; }

// Answers of UTS #46 ToASCII with the URL standard's options (ICU 72 gives
// them on Linux); nullopt where processing fails.
struct DomainCase {
    const char* input;
    std::optional<std::string> ascii;
};

const DomainCase kDomains[] = {
    {"Bücher.example", "xn--bcher-kva.example"},
    {"faß.de", "xn--fa-hia.de"},                         // non-transitional: ß stays
    {"☃.net", "xn--n3h.net"},                            // valid in UTS #46 though not in IDNA2008
    {"ＡＢＣ.com", "abc.com"},                           // width and case folded
    {"a\u00ADb.com", "ab.com"},                          // soft hyphen ignored
    {"xn--bcher-kva.ü", "xn--bcher-kva.xn--tda"},        // an A-label kept as written
    {"e\u0301.com", "xn--9ca.com"},                      // composed to NFC
    {"한국.kr", "xn--3e0b707e.kr"},
    {"日本語。ＪＰ", "xn--wgv71a119e.jp"},               // ideographic full stop separates labels
    {"ΣΑΣ.gr", "xn--mxa9ab.gr"},
    {"ab--c.ü", "ab--c.xn--tda"},                        // hyphens are not checked
    {"-ab.ü", "-ab.xn--tda"},
    {"a..ü", "a..xn--tda"},                              // empty labels are not checked
    {"ü.", "xn--tda."},
    {"\u05D0\u05D1.com", "xn--4dbc.com"},                // right-to-left label, left-to-right neighbour
    {"\u0627\u0644\u0639\u0631\u0628\u064A\u0629.com", "xn--mgbcd4a2b0d2b.com"},
    {"\u0915\u094D\u200D\u0937.com", "xn--11b2ezcw70k.com"},  // ZWJ after a virama
    {"\u0644\u200C\u0627.com", "xn--mgb1ds31i.com"},          // ZWNJ between joining letters
    {"\u0301a.com", std::nullopt},                       // leading combining mark
    {"a\u200Cb.com", std::nullopt},                      // ZWNJ out of context
    {"x\u200D.com", std::nullopt},                       // ZWJ without a virama
    {"\uFFFD.com", std::nullopt},                        // disallowed
    {"\u05D0a.com", std::nullopt},                       // bidi: L inside a right-to-left label
    {"1\u05D0.com", std::nullopt},                       // bidi: starts with a digit
    {"\u05D0\u05D1.1com", std::nullopt},                 // bidi domain with a label starting with a digit
    {"a.\u05D0.1", std::nullopt},
    {"xn--a.ü", std::nullopt},                           // decodes to a disallowed code point
    {"xn--.ü", std::nullopt},                            // "xn--" alone
    {"xn--abc-.ü", std::nullopt},                        // "xn--ASCII-"
    {"xn---abc.ü", std::nullopt},                        // bad punycode
    {"xn--ü.com", std::nullopt},                         // non-basic code point in punycode
    {"xn--a-ecp.ü", std::nullopt},                       // decodes to something not normalised
    {"ü.xn--", std::nullopt},
};

TEST(Uts46, KnownAnswers) {
    for (const auto& c : kDomains) {
        auto got = domainToAscii(c.input);
        if (c.ascii)
            EXPECT_EQ(show(got), *c.ascii) << c.input;
        else
            EXPECT_FALSE(got.has_value()) << c.input << " gave " << show(got);
        // The tables give the same answer in every build.
        EXPECT_EQ(show(tables::domainToAscii(c.input)), show(got)) << c.input;
    }
}

TEST(Uts46, PunycodeRoundTripsAndRefusesBadInput) {
    const std::u32string labels[] = {U"bücher", U"ü", U"日本語", U"\U0001F600smile", U"ab", U"σας"};
    for (const auto& label : labels) {
        auto encoded = tables::punycodeEncode(label);
        ASSERT_TRUE(encoded) << utf8(label);
        std::u32string back(encoded->begin(), encoded->end());
        EXPECT_EQ(tables::punycodeDecode(back), label) << *encoded;
    }
    EXPECT_EQ(tables::punycodeEncode(U"bücher"), "bcher-kva");
    for (const char32_t* bad : {U"-abc", U"99999999999", U"a-é", U"zzzzzzzzzzzzzzzzzzzzz"})
        EXPECT_FALSE(tables::punycodeDecode(bad)) << utf8(bad);
    // A label whose numbers would overflow fails instead.
    EXPECT_FALSE(tables::punycodeEncode(std::u32string(13000, U'ü') + U'\U0002B81D'));
    EXPECT_TRUE(tables::punycodeEncode(std::u32string(300, U'ü')));
}

TEST(UnicodeProperties, KnownAnswers) {
    struct Case {
        char32_t c;
        bool idStart, idContinue, alphabetic, numeric;
    };
    const Case cases[] = {
        {U'a', true, true, true, false},     {U'_', false, true, false, false}, {U'7', false, true, false, true},
        {U'ß', true, true, true, false},     {0x0663, false, true, false, true},  // ARABIC-INDIC DIGIT THREE
        {0x2167, true, true, true, true},    // ROMAN NUMERAL EIGHT (Nl)
        {0x00BD, false, false, false, true},  // VULGAR FRACTION ONE HALF (No)
        {0x0301, false, true, false, false},  // COMBINING ACUTE ACCENT
        {0x4E00, true, true, true, false},
        {0x1F600, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isIdStart(c.c), c.idStart) << std::hex << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(isIdContinue(c.c), c.idContinue) << std::hex << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(isAlphabetic(c.c), c.alphabetic) << std::hex << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(isNumeric(c.c), c.numeric) << std::hex << static_cast<std::uint32_t>(c.c);
    }
}

// ---- the tables against ICU (builds with ICU only) --------------------------------

bool haveIcu() { return source().starts_with("ICU "); }

TEST(UnicodeTablesAgainstIcu, EveryCodePointHasTheSameProperties) {
    if (!haveIcu()) GTEST_SKIP() << "this build has only the tables (" << source() << ")";
    int differences = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const bool same = tables::isIdStart(c) == isIdStart(c) && tables::isIdContinue(c) == isIdContinue(c) &&
                          tables::isAlphabetic(c) == isAlphabetic(c) && tables::isNumeric(c) == isNumeric(c);
        if (!same && differences++ < 10) ADD_FAILURE() << "properties of U+" << std::hex << static_cast<std::uint32_t>(c);
    }
    EXPECT_EQ(differences, 0);
}

TEST(UnicodeTablesAgainstIcu, EveryCodePointInADomainMapsTheSame) {
    if (!haveIcu()) GTEST_SKIP() << "this build has only the tables (" << source() << ")";
    int differences = 0;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // The code point leading a label, inside one, and before a mark.
        for (const std::u32string& domain :
             {std::u32string{c, U'.', U'x', U'y'}, std::u32string{U'a', c, U'b', U'.', U'c', 0xFC},
              std::u32string{U'a', c, 0x0308, U'.', 0x05D0}}) {
            const std::string text = utf8(domain);
            const std::string icu = show(domainToAscii(text)), ours = show(tables::domainToAscii(text));
            if (icu != ours && differences++ < 20)
                ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c) << " in " << text << ": ICU " << icu
                              << ", tables " << ours;
        }
    }
    EXPECT_EQ(differences, 0);
}

TEST(UnicodeTablesAgainstIcu, GeneratedDomainsGiveTheSameAnswers) {
    if (!haveIcu()) GTEST_SKIP() << "this build has only the tables (" << source() << ")";
    // Pieces that exercise mapping, composition, punycode labels, joiners and
    // bidi, combined by a fixed pseudo-random sequence.
    const std::u32string pieces[] = {
        U"a",     U"Z",     U"0",     U"7",      U"-",      U".",      U"xn--",   U"xn--a",  U"-kva",   U"ß",
        U"ς",     U"Σ",     U"é",     U"e",      U"\u0301", U"\u0308", U"\u0327", U"\u0345", U"\u1100", U"\u1161",
        U"\u11A8", U"가",   U"\u0915", U"\u094D", U"\u200C", U"\u200D", U"\u0628", U"\u0627", U"\u064B", U"\u05D0",
        U"\u05B0", U"\u0660", U"\u06F0", U"\u3002", U"\uFF0E", U"Ａ",   U"①",     U"\u00AD", U"\uFFFD", U"\u2603",
        U"\U0001D400", U"ǅ",  U"\u0F73", U"\u0344", U"\u1E9E", U"İ",    U"\u0130", U"_",      U"~",      U"%",
        U"xn--tda", U"xn--bcher-kva", U"XN--", U"xn--4dbc", U"xn--ls8h", U"\U0001F600"};
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFF;
    };
    // Long labels too, up to one whose punycode numbers overflow.
    std::vector<std::u32string> domains{std::u32string(13000, U'ü') + U'\U0002B81D'};
    for (size_t length : {62u, 63u, 64u, 199u, 200u, 201u, 300u})
        for (const std::u32string& unit : {std::u32string(U"ü"), std::u32string(U"a"), std::u32string(U"aü")}) {
            std::u32string label;
            while (label.size() < length) label += unit;
            domains.push_back(label.substr(0, length) + U".com");
            domains.push_back(U"ü." + label.substr(0, length));
        }
    for (int n = 0; n < 200000; ++n) {
        std::u32string domain;
        const int count = 1 + static_cast<int>(next() % 7);
        for (int k = 0; k < count; ++k) domain += pieces[next() % std::size(pieces)];
        domains.push_back(std::move(domain));
    }
    int differences = 0;
    for (const auto& domain : domains) {
        const std::string text = utf8(domain);
        const std::string icu = show(domainToAscii(text)), ours = show(tables::domainToAscii(text));
        if (icu != ours && differences++ < 20) ADD_FAILURE() << text << ": ICU " << icu << ", tables " << ours;
    }
    EXPECT_EQ(differences, 0);
}

TEST(Unicode, SaysWhereItsAnswersComeFrom) {
    std::cout << "Unicode source: " << source() << std::endl;
    EXPECT_FALSE(tables::icuVersion().empty());
}

}  // namespace
}  // namespace pelo::unicode
