#pragma once
// Shell-style wildcard patterns over labels (window and web-view labels).
//
//   *        any run of characters, also the empty one
//   ?        exactly one character
//   [abc]    one character of the set; "a-z" inside is a range
//   [!abc]   one character outside the set
//
// A "]" right after "[" or "[!" belongs to the set ("[]]" matches "]"); a "-"
// first or last in a set is literal. There is no escape character: "[*]"
// matches a literal "*". Matching covers the whole label, is case-sensitive
// and works on UTF-8 code points, so "?" and sets take one code point.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace pelo {

class GlobPattern {
public:
    // Parses a pattern; an unclosed "[" or text that is not valid UTF-8 fails.
    static Result<GlobPattern> parse(std::string_view pattern);

    // Whether the whole of `label` matches. Bytes of `label` that are not
    // valid UTF-8 are single characters that only "?", "*" and negated sets match.
    bool matches(std::string_view label) const;

    // The pattern as it was written.
    const std::string& text() const { return text_; }

    bool operator==(const GlobPattern& other) const { return text_ == other.text_; }

private:
    struct Token {
        enum class Kind { Literal, AnyChar, AnyRun, Set };
        Kind kind = Kind::Literal;
        char32_t ch = 0;                                    // Literal
        bool negated = false;                               // Set
        std::vector<std::pair<char32_t, char32_t>> ranges;  // Set: inclusive ranges
    };

    bool tokenMatches(const Token& token, char32_t c) const;

    std::string text_;
    std::vector<Token> tokens_;
};

}  // namespace pelo
