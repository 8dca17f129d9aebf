#include <gtest/gtest.h>

#include "base/percent.hpp"

namespace pelo {
namespace {

TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"plugin%3Awindow%7Cset_title", "plugin:window|set_title"},
        {"%3a%7c", ":|"},                   // lower-case hex
        {"%", "%"},                         // nothing after it
        {"%4", "%4"},                       // one digit, at the end
        {"%4g", "%4g"},                     // second character not hex
        {"%zz%41", "%zzA"},
        {"%%41", "%A"},                     // the first "%" stays, the second decodes
        {"100%", "100%"},
        {"%C3%A9", "\xC3\xA9"},
        {"%00%FF", std::string_view("\0\xFF", 2)},  // any byte, NUL included
    };
    for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in), c.out) << c.in;
}

TEST(Utf8Lossy, ReplacesEachMaximalSubpart) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string_view in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\xB2", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\xB2"},  // valid 2-, 3-, 4-byte
        {"a\xC3", "a" + r},                          // truncated at the end
        {"\xC3(", r + "("},                          // lead byte, then no continuation
        {"\x80", r},                                 // lone continuation byte
        {"\xC0\xAF", r + r},                         // overlong lead bytes are never valid
        {"\xE0\x80\xAF", r + r + r},                 // overlong 3-byte form
        {"\xED\xA0\x80", r + r + r},                 // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},         // above U+10FFFF
        {"\xF1\x80\x80", r},                         // valid prefix cut short: one replacement
        {"\xF1\x80\x80" "A", r + "A"},
        {"\xFF\xFE", r + r},
        // The Unicode standard's example of maximal subparts.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + r + r + r + "b" + r + "c" + r + r + "d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8Lossy(c.in), c.out) << testing::PrintToString(std::string(c.in));
        EXPECT_EQ(isValidUtf8(c.in), utf8Lossy(c.in) == c.in);
    }
    EXPECT_TRUE(isValidUtf8(r));  // a real U+FFFD is valid
}

TEST(EncodeUriComponent, KeepsOnlyTheUnreservedSet) {
    EXPECT_EQ(encodeUriComponent("AZaz09-_.!~*'()"), "AZaz09-_.!~*'()");
    EXPECT_EQ(encodeUriComponent("plugin:window|set_title"), "plugin%3Awindow%7Cset_title");
    EXPECT_EQ(encodeUriComponent(" /?#&=+$,;@%\"<>[]{}\\^`"),
              "%20%2F%3F%23%26%3D%2B%24%2C%3B%40%25%22%3C%3E%5B%5D%7B%7D%5C%5E%60");
    EXPECT_EQ(encodeUriComponent("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(encodeUriComponent(std::string_view("\0\x7F", 2)), "%00%7F");
    // Decoding gives back every byte.
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(percentDecode(encodeUriComponent(all)), all);
}

TEST(PercentEncode, SetsNestAsTheUrlStandardDefinesThem) {
    EXPECT_EQ(percentEncode("a\x1F\x7F\xC3\xA9", PercentEncodeSet::C0Control), "a%1F%7F%C3%A9");
    EXPECT_EQ(percentEncode(" \"<>`#", PercentEncodeSet::Fragment), "%20%22%3C%3E%60#");
    EXPECT_EQ(percentEncode(" \"#<>'`", PercentEncodeSet::Query), "%20%22%23%3C%3E'`");
    EXPECT_EQ(percentEncode("'", PercentEncodeSet::SpecialQuery), "%27");
    EXPECT_EQ(percentEncode("?^`{}|", PercentEncodeSet::Path), "%3F%5E%60%7B%7D|");
    EXPECT_EQ(percentEncode("/:;=@[\\]|", PercentEncodeSet::Userinfo), "%2F%3A%3B%3D%40%5B%5C%5D%7C");
    EXPECT_EQ(percentEncode("$%&+,!~", PercentEncodeSet::Component), "%24%25%26%2B%2C!~");
    // Path, Userinfo and Component each contain the set before them.
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<unsigned char>(b);
        if (inPercentEncodeSet(byte, PercentEncodeSet::Query)) {
            EXPECT_TRUE(inPercentEncodeSet(byte, PercentEncodeSet::Path)) << b;
        }
        if (inPercentEncodeSet(byte, PercentEncodeSet::Path)) {
            EXPECT_TRUE(inPercentEncodeSet(byte, PercentEncodeSet::Userinfo)) << b;
        }
        if (inPercentEncodeSet(byte, PercentEncodeSet::Userinfo)) {
            EXPECT_TRUE(inPercentEncodeSet(byte, PercentEncodeSet::Component)) << b;
        }
    }
}

}  // namespace
}  // namespace pelo
