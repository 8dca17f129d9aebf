/*
 * Compiles a wildcard pattern into a list of tokens and matches labels against that list. parse
 * decodes the pattern strictly and fails on bad UTF-8, while matches decodes the label leniently,
 * so a malformed label still gets a yes or no. Both work on code points, which lets a token other
 * than a star stand for exactly one element of the decoded text. Matching leaves the pattern
 * unchanged.
 */
#include "base/glob.hpp"

#include <cstddef>
#include <optional>

namespace pelo {

namespace {

// Values above U+10FFFF stand for undecodable bytes of a label, so that no
// literal or set of a (valid UTF-8) pattern can match them.
constexpr char32_t kInvalidByteBase = 0x110000;

// Decodes one code point at `at`, advancing it; nullopt (with `at` unchanged)
// when the bytes there are not a well-formed UTF-8 sequence.
std::optional<char32_t> decodeOne(std::string_view text, std::size_t& at) {
    // Goes through unsigned char because plain char may be signed, and a byte such as 0xC3 would
    // then be negative and pass for ASCII.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte gives the length and the top bits of the value; min is the smallest value that
    // needs this length. For 0xC3 0xA9 the lead leaves 3, and 3 << 6 | 0x29 gives U+00E9.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the Unicode range. 0xC0 0x80, for
    // example, decodes to 0, which is below the minimum of 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    at += length;
    return cp;
}

std::vector<char32_t> decodeLabel(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (auto cp = decodeOne(text, at)) {
            out.push_back(*cp);
        } else {
            // Takes one byte only, so decoding resumes right behind it: 0xFF becomes 0x1100FF.
            out.push_back(kInvalidByteBase + static_cast<unsigned char>(text[at]));
            ++at;
        }
    }
    return out;
}

}  // namespace

Result<GlobPattern> GlobPattern::parse(std::string_view pattern) {
    std::vector<char32_t> cps;
    cps.reserve(pattern.size());
    for (std::size_t at = 0; at < pattern.size();) {
        auto cp = decodeOne(pattern, at);
        if (!cp) return fail("invalid pattern `" + std::string(pattern) + "`: not valid UTF-8");
        cps.push_back(*cp);
    }

    GlobPattern result;
    result.text_ = std::string(pattern);
    for (std::size_t i = 0; i < cps.size(); ++i) {
        Token token;
        switch (cps[i]) {
        // The continue belongs to the for loop, so a repeated star adds no token: "a**b" gives
        // three tokens.
        case U'*':
            // A run of stars means the same as one star.
            if (!result.tokens_.empty() && result.tokens_.back().kind == Token::Kind::AnyRun) continue;
            token.kind = Token::Kind::AnyRun;
            break;
        case U'?':
            token.kind = Token::Kind::AnyChar;
            break;
        case U'[': {
            const std::size_t open = i;
            std::size_t j = i + 1;
            token.kind = Token::Kind::Set;
            if (j < cps.size() && cps[j] == U'!') {
                token.negated = true;
                ++j;
            }
            // The one position where "]" is still a member. An empty set therefore cannot be
            // written: "[]" counts as unclosed.
            const std::size_t first = j;
            bool closed = false;
            while (j < cps.size()) {
                if (cps[j] == U']' && j != first) {
                    closed = true;
                    break;
                }
                // A range needs a character on both sides of the dash: "[a-z]" gives one range,
                // "[a-]" gives "a" and "-" as ranges of one. A reversed range such as "z-a" is
                // kept but matches nothing.
                if (j + 2 < cps.size() && cps[j + 1] == U'-' && cps[j + 2] != U']') {
                    token.ranges.emplace_back(cps[j], cps[j + 2]);
                    j += 3;
                } else {
                    token.ranges.emplace_back(cps[j], cps[j]);
                    ++j;
                }
            }
            if (!closed)
                return fail("invalid pattern `" + std::string(pattern) + "`: unclosed \"[\" at character " +
                            std::to_string(open + 1));
            // Leaves i on the closing bracket; the loop's own increment steps past it.
            i = j;
            break;
        }
        default:
            token.kind = Token::Kind::Literal;
            token.ch = cps[i];
            break;
        }
        result.tokens_.push_back(std::move(token));
    }
    return result;
}

bool GlobPattern::tokenMatches(const Token& token, char32_t c) const {
    switch (token.kind) {
    case Token::Kind::Literal:
        return token.ch == c;
    case Token::Kind::AnyChar:
        return true;
    case Token::Kind::Set: {
        bool inSet = false;
        for (const auto& [lo, hi] : token.ranges) {
            if (lo <= c && c <= hi) {
                inSet = true;
                break;
            }
        }
        return inSet != token.negated;
    }
    case Token::Kind::AnyRun:
        break;
    }
    return false;
}

bool GlobPattern::matches(std::string_view label) const {
    const std::vector<char32_t> text = decodeLabel(label);
    // Every token but "*" takes exactly one character, so backtracking to the
    // most recent "*" is enough: an earlier star can never do better.
    std::size_t p = 0, t = 0;
    // tokens_.size() means that no star has been met; starText is where the text after the star's
    // run begins. With "*ab" and "aab", the first "a" matches and "b" then fails on the second, so
    // the star takes one character and the match restarts at text position 1, where it succeeds.
    std::size_t starToken = tokens_.size(), starText = 0;
    while (t < text.size()) {
        if (p < tokens_.size() && tokens_[p].kind == Token::Kind::AnyRun) {
            starToken = p++;
            starText = t;
        } else if (p < tokens_.size() && tokenMatches(tokens_[p], text[t])) {
            ++p;
            ++t;
        } else if (starToken != tokens_.size()) {
            p = starToken + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < tokens_.size() && tokens_[p].kind == Token::Kind::AnyRun) ++p;
    // Tokens left over here would each need a character: "a?" does not match "a", but "a*" does.
    return p == tokens_.size();
}

}  // namespace pelo
