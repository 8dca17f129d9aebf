/*
 * Checks the conversion between UTF-8 and UTF-16 in both directions, including that malformed
 * input yields U+FFFD in place of an error.
 */
#include <gtest/gtest.h>

#include "base/utf16.hpp"

namespace {

using pelo::utf16ToUtf8;
using pelo::utf8ToUtf16;

TEST(Utf16, RoundTripsEveryPlane) {
    // The length 10 counts the bytes of characters 1, 2, 3 and 4 bytes long. The embedded zero
    // shows that conversion goes by length, not by terminator.
    const std::string text = std::string("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 10) + std::string(1, '\0') + "z";
    const std::u16string wide = utf8ToUtf16(text);
    EXPECT_EQ(wide, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0, u'z'}));
    EXPECT_EQ(utf16ToUtf8(wide), text);
}

TEST(Utf16, ReplacesWhatCannotBeConverted) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {{0xD800}, "\xEF\xBF\xBD"},                        // lone high surrogate at the end
        {{0xDC00, u'x'}, "\xEF\xBF\xBDx"},                 // lone low surrogate
        {{0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},  // high before a pair
    };
    for (const auto& c : cases) EXPECT_EQ(utf16ToUtf8(c.in), c.out);
    // The truncated E2 82 becomes one replacement.
    EXPECT_EQ(utf8ToUtf16("\xFF" "a\xE2\x82"), (std::u16string{0xFFFD, u'a', 0xFFFD}));
    EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));  // encoded surrogate
}

}  // namespace
