/*
 * Tests glob patterns in two stages: parsing, which accepts or refuses the pattern text, and
 * matching, which compares an accepted pattern with a whole label. Matching runs as one
 * parameterised test over a table of pattern, label and expected answer. Refused patterns have
 * their own test, because there is no pattern object to match with.
 */
#include "base/glob.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace pelo {
namespace {

// One row of the table. The views point at string literals, which live as long as the program, so
// rows can be copied freely.
struct MatchCase {
    std::string_view pattern;
    std::string_view label;
    bool matches;
};

class GlobMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(GlobMatch, MatchesWholeLabel) {
    const auto& c = GetParam();
    auto pattern = GlobPattern::parse(c.pattern);
    // An ASSERT, because the next line dereferences the result and a failed parse holds no
    // pattern.
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_EQ(pattern->matches(c.label), c.matches) << "pattern `" << c.pattern << "` label `" << c.label << "`";
}

// Backtracking matters in rows such as "a*b*c" on "abxbxc", and "*a*b" refuses "xaxbx" because an
// x remains after the last b. A "]" directly after "[" or "[!" is a member of the set, a "-" at
// either end is literal, and a backslash escapes nothing. The reversed range "[z-a]" parses but
// does not match "m".
INSTANTIATE_TEST_SUITE_P(Cases, GlobMatch, ::testing::Values(
    // Literal patterns: whole label, case-sensitive.
    MatchCase{"main", "main", true},
    MatchCase{"main", "main2", false},
    MatchCase{"main", "Main", false},
    MatchCase{"main", "mai", false},
    MatchCase{"main", "", false},
    MatchCase{"", "", true},
    MatchCase{"", "a", false},
    // Stars.
    MatchCase{"*", "", true},
    MatchCase{"*", "a/b:c_d-e", true},
    MatchCase{"m*", "main", true},
    MatchCase{"*n", "main", true},
    MatchCase{"m*n", "mn", true},
    MatchCase{"m*n", "mainx", false},
    MatchCase{"*a*b", "xaxxb", true},
    MatchCase{"*a*b", "xaxbx", false},
    MatchCase{"a*b*c", "abxbxc", true},
    MatchCase{"a**b", "axyb", true},
    MatchCase{"win-*-?", "win-12-x", true},
    MatchCase{"win-*-?", "win-12-", false},
    // Question marks take one code point, not one byte.
    MatchCase{"?", "a", true},
    MatchCase{"?", "", false},
    MatchCase{"?", "ab", false},
    MatchCase{"?", "\xC3\xA9", true},          // é, 2 bytes
    MatchCase{"?", "\xE6\x97\xA5", true},      // 日, 3 bytes
    MatchCase{"?", "\xF0\x9F\x98\x80", true},  // emoji, 4 bytes
    MatchCase{"m??n", "main", true},
    MatchCase{"m?n", "main", false},
    MatchCase{"x?y", "x\xC3\xA9y", true},
    // Sets, ranges and negated sets.
    MatchCase{"[abc]", "b", true},
    MatchCase{"[abc]", "d", false},
    MatchCase{"[abc]", "ab", false},
    MatchCase{"win[0-9]", "win7", true},
    MatchCase{"win[0-9]", "winx", false},
    MatchCase{"[a-cx-z]", "y", true},
    MatchCase{"[a-cx-z]", "m", false},
    MatchCase{"[!a-c]", "d", true},
    MatchCase{"[!a-c]", "b", false},
    MatchCase{"[!a-c]", "", false},
    MatchCase{"[]]", "]", true},
    MatchCase{"[!]]", "]", false},
    MatchCase{"[!]]", "a", true},
    MatchCase{"[a-]", "-", true},
    MatchCase{"[-a]", "-", true},
    MatchCase{"[z-a]", "m", false},
    MatchCase{"[*]", "*", true},
    MatchCase{"[*]", "a", false},
    MatchCase{"[?]", "?", true},
    MatchCase{"a\\b", "a\\b", true},
    MatchCase{"]", "]", true},
    MatchCase{"[\xC3\xA9-\xC3\xAB]", "\xC3\xAA", true},  // ê inside é-ë
    MatchCase{"[\xC3\xA9-\xC3\xAB]", "e", false},
    MatchCase{"[!\xC3\xA9]", "\xC3\xA9", false},
    MatchCase{"[!\xC3\xA9]", "e", true},
    // Bytes of a label that are not UTF-8 are single characters no literal matches.
    MatchCase{"?", "\xFF", true},
    MatchCase{"a*", "a\xC3", true},
    MatchCase{"[!a]", "\xFF", true},
    MatchCase{"\xC3\xA9", "\xC3", false}));

TEST(GlobParse, RejectsInvalidPatterns) {
    // "[]" and "[!]" fail because their "]" is taken as a member, which leaves the set unclosed.
    // Invalid UTF-8, here including an encoded surrogate, is refused in a pattern although a label
    // may contain such bytes.
    for (std::string_view text : {"[", "[main", "ma[in", "[!", "[]", "[!]", "[a-", "\xFF", "ab\xC3", "\xED\xA0\x80"}) {
        auto pattern = GlobPattern::parse(text);
        EXPECT_FALSE(pattern) << "pattern `" << text << "` was accepted";
    }
    auto unclosed = GlobPattern::parse("ma[in");
    ASSERT_FALSE(unclosed);
    // The message has to quote the pattern, so that a user can find the faulty one among several.
    EXPECT_NE(unclosed.error().message.find("ma[in"), std::string::npos) << unclosed.error().message;
}

TEST(GlobParse, KeepsPatternText) {
    auto pattern = GlobPattern::parse("win-[!0-9]*");
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->text(), "win-[!0-9]*");
}

}  // namespace
}  // namespace pelo
