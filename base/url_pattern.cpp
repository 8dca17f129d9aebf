// URL patterns: the tokenizer, the pattern-string parser, the constructor
// string parser, component canonicalisation and matching.
#include "base/url_pattern.hpp"

#include <functional>
#include <unordered_set>

#include "base/percent.hpp"
#include "base/unicode.hpp"

namespace pelo {

namespace {

// ---------------------------------------------------------------------------
// Code points

std::u32string toCodePoints(std::string_view utf8) {
    // Invalid bytes are replaced first, so the loop below may trust each lead byte and needs no
    // checks of its own for malformed sequences.
    const std::string valid = utf8Lossy(utf8);
    std::u32string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size();) {
        auto b = static_cast<unsigned char>(valid[i]);
        // The lead byte tells how many continuation bytes follow, and the mask 0x3F >> extra keeps
        // its payload bits. For E2 82 AC, extra is 2 and the mask 0x0F, so cp goes 0x2, 0x82,
        // 0x20AC.
        int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
        for (int k = 1; k <= extra && i + static_cast<size_t>(k) < valid.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(valid[i + static_cast<size_t>(k)]) & 0x3F);
        out += cp;
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}


std::string toUtf8(std::u32string_view cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t cp : cps) appendUtf8(out, static_cast<std::uint32_t>(cp));
    return out;
}

char32_t firstCodePoint(std::string_view utf8) {
    // Four bytes hold the longest UTF-8 sequence, so the first code point is complete. The cut may
    // split a later one, which does not matter as only the front is read. Empty input gives 0.
    auto cps = toCodePoints(utf8.substr(0, 4));
    return cps.empty() ? 0 : cps.front();
}

char32_t lastCodePoint(std::string_view utf8) {
    size_t start = utf8.size();
    while (start > 0) {
        --start;
        // Bytes of the form 10xxxxxx continue a sequence, so the walk back stops at the lead byte
        // of the last code point. Empty input skips the loop and gives 0.
        if ((static_cast<unsigned char>(utf8[start]) & 0xC0) != 0x80) break;
    }
    auto cps = toCodePoints(utf8.substr(start));
    return cps.empty() ? 0 : cps.back();
}

// Whether `cp` may be in a group name (ECMAScript IdentifierStart /
// IdentifierPart).
bool isValidNameCodePoint(char32_t cp, bool first) {
    if (cp == '$' || cp == '_') return true;
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) return true;
    // Digits and the two zero-width joiners may continue a name but not start one. This is why
    // names made from a counter in PatternParser cannot collide with names written in a pattern.
    if (!first && ((cp >= '0' && cp <= '9') || cp == 0x200C || cp == 0x200D)) return true;
    // The ASCII characters allowed in names were accepted above, so the Unicode tables are asked
    // only about non-ASCII code points.
    if (cp < 0x80) return false;
    return first ? unicode::isIdStart(cp) : unicode::isIdContinue(cp);
}

// ---------------------------------------------------------------------------
// Tokenizer

enum class TokenType { Open, Close, Regexp, Name, Char, EscapedChar, OtherModifier, Asterisk, End, InvalidChar };

// The value leaves the syntax out: a Name has no ":", a Regexp no outer parentheses, and an
// EscapedChar no backslash. The index still points at the first code point of the whole token, so
// source text can be cut between two tokens.
struct Token {
    TokenType type;
    size_t index;  // in code points
    std::string value;
};

// Component patterns are tokenized strictly. Constructor strings are tokenized leniently, because
// there a ":" before "//" separates components and is no broken group name.
enum class Policy { Strict, Lenient };

// Splits a pattern into tokens. index_ is where the current token starts, next_ is the read cursor
// and cp_ the code point read last; add() ends a token by moving index_ forward. The input is only
// viewed, so it must outlive the tokenizer, and run() moves the token list out, so it is meant to
// be called once.
class Tokenizer {
public:
    Tokenizer(std::u32string_view input, Policy policy) : input_(input), policy_(policy) {}

    Result<std::vector<Token>> run() {
        const size_t size = input_.size();
        while (index_ < size) {
            seekAndGetNext(index_);
            if (cp_ == '*') {
                addDefault(TokenType::Asterisk);
                continue;
            }
            if (cp_ == '+' || cp_ == '?') {
                addDefault(TokenType::OtherModifier);
                continue;
            }
            if (cp_ == '\\') {
                // A backslash as the last code point has nothing to escape. Checking this first
                // also keeps getNext() from reading past the end.
                if (index_ == size - 1) {
                    if (!error(next_, index_)) return fail("pattern ends with \"\\\"");
                    continue;
                }
                // The value starts after the backslash while the token starts at it. For "\:" at
                // index 4, escapedIndex is 5 and next_ becomes 6, giving the value ":" with index
                // 4.
                size_t escapedIndex = next_;
                getNext();
                addWithDefaultLength(TokenType::EscapedChar, next_, escapedIndex);
                continue;
            }
            if (cp_ == '{') {
                addDefault(TokenType::Open);
                continue;
            }
            if (cp_ == '}') {
                addDefault(TokenType::Close);
                continue;
            }
            if (cp_ == ':') {
                size_t namePosition = next_;
                const size_t nameStart = namePosition;
                // The scan reads one code point beyond the name to find its end, so namePosition,
                // not next_, marks where the name stops. For ":id/" at index 0 it ends at 3, which
                // gives the value "id" and resumes at the "/".
                while (namePosition < size) {
                    seekAndGetNext(namePosition);
                    if (!isValidNameCodePoint(cp_, namePosition == nameStart)) break;
                    namePosition = next_;
                }
                if (namePosition <= nameStart) {
                    if (!error(nameStart, index_)) return fail("missing group name after \":\"");
                    continue;
                }
                addWithDefaultLength(TokenType::Name, namePosition, nameStart);
                continue;
            }
            if (cp_ == '(') {
                // In lenient mode a malformed group still counts as handled: regexp() has recorded
                // the "(" and moved index_ past it, so the loop goes on with the next code point.
                auto handled = regexp();
                if (!handled) return std::unexpected(handled.error());
                continue;
            }
            addDefault(TokenType::Char);
        }
        // The End token is empty and its index is the input length. The constructor string parser
        // relies on that index to cut out the last component.
        addWithDefaultLength(TokenType::End, index_, index_);
        return std::move(tokens_);
    }

private:
    std::u32string_view input_;
    Policy policy_;
    std::vector<Token> tokens_;
    size_t index_ = 0;
    size_t next_ = 0;
    char32_t cp_ = 0;

    void getNext() { cp_ = input_[next_++]; }
    void seekAndGetNext(size_t at) {
        next_ = at;
        getNext();
    }
    void add(TokenType type, size_t nextPosition, size_t valuePosition, size_t valueLength) {
        tokens_.push_back({type, index_, toUtf8(input_.substr(valuePosition, valueLength))});
        index_ = nextPosition;
    }
    void addWithDefaultLength(TokenType type, size_t nextPosition, size_t valuePosition) {
        add(type, nextPosition, valuePosition, nextPosition - valuePosition);
    }
    void addDefault(TokenType type) { addWithDefaultLength(type, next_, index_); }

    // Strict tokenizing fails; lenient tokenizing records an invalid-char token.
    bool error(size_t nextPosition, size_t valuePosition) {
        if (policy_ == Policy::Strict) return false;
        addWithDefaultLength(TokenType::InvalidChar, nextPosition, valuePosition);
        return true;
    }

    // Reads a "(...)" group whose opening parenthesis has just been consumed. Depth counts
    // parentheses so that the group ends at its own ")", and escaped ones are skipped in pairs
    // with their backslash.
    Result<void> regexp() {
        const size_t size = input_.size();
        int depth = 1;
        size_t position = next_;
        const size_t start = position;
        auto bad = [&](const char* what) -> Result<void> {
            // Recovery takes just the "(" as an invalid character and resumes right behind it, so
            // the text of the failed group is tokenized again as ordinary pattern text.
            if (!error(start, index_)) return fail(std::string("invalid regular expression group: ") + what);
            return {};
        };
        while (position < size) {
            seekAndGetNext(position);
            if (cp_ > 0x7F) return bad("non-ASCII character");
            if (position == start && cp_ == '?') return bad("group starts with \"?\"");
            if (cp_ == '\\') {
                if (position == size - 1) return bad("ends with \"\\\"");
                getNext();
                if (cp_ > 0x7F) return bad("non-ASCII character");
                position = next_;
                continue;
            }
            if (cp_ == ')') {
                --depth;
                if (depth == 0) {
                    position = next_;
                    break;
                }
            } else if (cp_ == '(') {
                ++depth;
                // A "(" as the last code point cannot be closed, and the look-ahead below would
                // read beyond the input.
                if (position == size - 1) return bad("unterminated group");
                size_t temporary = next_;
                getNext();
                // matchComponents pairs captures with names by position, so a plain nested capture
                // would shift the names that follow. A nested group must therefore begin with
                // "(?", as in "(a(?:b|c))".
                if (cp_ != '?') return bad("capturing group inside a group");
                // The look-ahead consumed the "?". Restoring the cursor lets the main loop read it
                // as ordinary group content.
                next_ = temporary;
            }
            position = next_;
        }
        if (depth != 0) return bad("unterminated group");
        // position is one past the closing parenthesis, so one is taken off for it. For "(\d+)" at
        // index 0, start is 1 and position 5, which leaves the three characters "\d+".
        size_t length = position - start - 1;
        if (length == 0) return bad("empty group");
        add(TokenType::Regexp, position, start, length);
        return {};
    }
};

// ---------------------------------------------------------------------------
// Pattern strings

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

// One piece of a parsed pattern. For FixedText the value is the encoded text, for Regexp the
// expression without its parentheses, and for the two wildcards it is empty, since their
// expression is derived from the type and the options. Prefix and suffix belong to the matching
// group and are repeated or left out along with it.
struct Part {
    PartType type = PartType::FixedText;
    std::string value;
    Modifier modifier = Modifier::None;
    std::string name;
    std::string prefix;
    std::string suffix;
};

// The delimiter is what a segment wildcard stops at. The prefix is the character that joins a
// following group without braces, so that in a pathname "/:id?" makes the slash optional too.
struct Options {
    std::string delimiter;  // one code point or empty
    std::string prefix;     // one code point or empty
    bool ignoreCase = false;
};

const Options kDefaultOptions{"", "", false};
// A hostname group such as ":sub" stops at a dot, but a dot in front of it stays separate text and
// does not become the prefix of the group.
const Options kHostnameOptions{".", "", false};
const Options kPathnameOptions{"/", "/", false};

constexpr std::string_view kFullWildcardRegexp = ".*";

using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

std::string escapeRegexpString(std::string_view input) {
    std::string out;
    // Working byte by byte is enough here: the escaped characters are all ASCII, and the bytes of
    // a multi-byte UTF-8 sequence never equal one. "a.b" becomes "a\.b".
    for (char c : input) {
        switch (c) {
        case '.': case '+': case '*': case '?': case '^': case '$': case '{': case '}': case '(':
        case ')': case '[': case ']': case '|': case '/': case '\\':
            out += '\\';
            break;
        default:
            break;
        }
        out += c;
    }
    return out;
}

std::string escapePatternString(std::string_view input) {
    std::string out;
    // Escapes the characters the tokenizer gives a meaning, so that the text parses back as plain
    // characters. "a+b" becomes "a\+b".
    for (char c : input) {
        switch (c) {
        case '+': case '*': case '?': case ':': case '{': case '}': case '(': case ')': case '\\':
            out += '\\';
            break;
        default:
            break;
        }
        out += c;
    }
    return out;
}

std::string segmentWildcardRegexp(const Options& options) {
    // For pathnames this gives "[^\/]+?", at least one character and none of them a slash. The
    // parser compares regexp groups with this exact text, so a change of form here also changes
    // which groups count as segment wildcards.
    return "[^" + escapeRegexpString(options.delimiter) + "]+?";
}

std::string_view modifierText(Modifier m) {
    switch (m) {
    case Modifier::ZeroOrMore: return "*";
    case Modifier::Optional: return "?";
    case Modifier::OneOrMore: return "+";
    case Modifier::None: return "";
    }
    return "";
}

// Turns tokens into parts. Plain text gathers in pending_ and is encoded when a group, or the end,
// forces it out. The options and the callback are held by reference, and the token pointers point
// into tokens_, which must stay unchanged while run() works.
class PatternParser {
public:
    PatternParser(std::vector<Token> tokens, const Options& options, const EncodingCallback& encode)
        : tokens_(std::move(tokens)), options_(options), encode_(encode),
          segmentWildcard_(segmentWildcardRegexp(options)) {}

    Result<std::vector<Part>> run() {
        while (index_ < tokens_.size()) {
            // The order of these attempts settles what a character means: a Char directly before a
            // name, regexp or wildcard may be its prefix, so it has to be consumed before the
            // group is known. If no group follows, it is used as fixed text below.
            const Token* charToken = tryConsume(TokenType::Char);
            const Token* nameToken = tryConsume(TokenType::Name);
            const Token* regexpOrWildcard = tryConsumeRegexpOrWildcard(nameToken);
            if (nameToken || regexpOrWildcard) {
                std::string prefix = charToken ? charToken->value : "";
                // Only the prefix character of the options joins the group. In the pathname
                // "/a:id" the "a" goes back to the pending text, giving the fixed text "/a" and a
                // group without prefix.
                if (!prefix.empty() && prefix != options_.prefix) {
                    pending_ += prefix;
                    prefix.clear();
                }
                // Text before the group must become a part of its own first, or it would end up
                // behind the group.
                if (auto r = maybeAddPartFromPending(); !r) return std::unexpected(r.error());
                const Token* modifier = tryConsumeModifier();
                if (auto r = addPart(prefix, nameToken, regexpOrWildcard, "", modifier); !r)
                    return std::unexpected(r.error());
                continue;
            }
            const Token* fixed = charToken;
            // An escaped character is plain text and is never tried as a prefix, so "\/:id" gives
            // a fixed "/" and then a group without one.
            if (!fixed) fixed = tryConsume(TokenType::EscapedChar);
            if (fixed) {
                pending_ += fixed->value;
                continue;
            }
            if (tryConsume(TokenType::Open)) {
                // In braces the text on either side of the group becomes its prefix and suffix
                // whatever the characters are. consumeText stops at another "{", so nested braces
                // end in the missing "}" error.
                std::string prefix = consumeText();
                const Token* name = tryConsume(TokenType::Name);
                const Token* regexpToken = tryConsumeRegexpOrWildcard(name);
                std::string suffix = consumeText();
                if (!tryConsume(TokenType::Close)) return fail("missing \"}\" in pattern");
                const Token* modifier = tryConsumeModifier();
                if (auto r = addPart(prefix, name, regexpToken, suffix, modifier); !r)
                    return std::unexpected(r.error());
                continue;
            }
            // Neither text nor a group could be read, so this must be the end. A stray modifier
            // such as the "+" in "a+", or an unmatched "}", is rejected here.
            if (auto r = maybeAddPartFromPending(); !r) return std::unexpected(r.error());
            if (!tryConsume(TokenType::End)) return fail("unexpected character in pattern");
        }
        return std::move(parts_);
    }

private:
    std::vector<Token> tokens_;
    // Both references must outlive the parser; parsePatternString meets this by running it within
    // a single expression.
    const Options& options_;
    const EncodingCallback& encode_;
    std::string segmentWildcard_;
    std::vector<Part> parts_;
    std::unordered_set<std::string> names_;
    std::string pending_;
    size_t index_ = 0;
    int nextNumericName_ = 0;

    const Token* tryConsume(TokenType type) {
        if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
        return &tokens_[index_++];
    }
    const Token* tryConsumeModifier() {
        // An asterisk is a wildcard or a modifier depending on its place. Here it comes after a
        // group and so means zero or more repetitions.
        if (const Token* t = tryConsume(TokenType::OtherModifier)) return t;
        return tryConsume(TokenType::Asterisk);
    }
    const Token* tryConsumeRegexpOrWildcard(const Token* name) {
        const Token* t = tryConsume(TokenType::Regexp);
        // An asterisk counts as a wildcard only if no name or regexp came before it; otherwise it
        // is left for tryConsumeModifier. So ":id*" repeats the name, and "**" is a wildcard
        // followed by a modifier.
        if (!name && !t) t = tryConsume(TokenType::Asterisk);
        return t;
    }
    std::string consumeText() {
        std::string result;
        for (;;) {
            const Token* t = tryConsume(TokenType::Char);
            if (!t) t = tryConsume(TokenType::EscapedChar);
            if (!t) break;
            result += t->value;
        }
        return result;
    }

    Result<void> maybeAddPartFromPending() {
        if (pending_.empty()) return {};
        // The text is encoded as one run and not character by character, so canonicalisation sees
        // it in context. If the callback rejects it, the whole pattern fails.
        auto encoded = encode_(pending_);
        if (!encoded) return std::unexpected(encoded.error());
        pending_.clear();
        parts_.push_back({PartType::FixedText, std::move(*encoded), Modifier::None, "", "", ""});
        return {};
    }

    Result<void> addPart(const std::string& prefix, const Token* nameToken, const Token* regexpOrWildcard,
                         const std::string& suffix, const Token* modifierToken) {
        Modifier modifier = Modifier::None;
        if (modifierToken) {
            if (modifierToken->value == "?") modifier = Modifier::Optional;
            else if (modifierToken->value == "*") modifier = Modifier::ZeroOrMore;
            else if (modifierToken->value == "+") modifier = Modifier::OneOrMore;
        }
        // Braces without a group or modifier, as in "{ab}c", mean nothing more than their text,
        // which joins the neighbouring text to be encoded as "abc". There is no suffix to lose:
        // with no group in between, consumeText put all the text into the prefix.
        if (!nameToken && !regexpOrWildcard && modifier == Modifier::None) {
            pending_ += prefix;
            return {};
        }
        if (auto r = maybeAddPartFromPending(); !r) return r;
        // Text with a modifier, such as "{ab}?", must stay a part of its own so that the modifier
        // covers just that text. An empty "{}?" adds nothing.
        if (!nameToken && !regexpOrWildcard) {
            if (prefix.empty()) return {};
            auto encoded = encode_(prefix);
            if (!encoded) return std::unexpected(encoded.error());
            parts_.push_back({PartType::FixedText, std::move(*encoded), modifier, "", "", ""});
            return {};
        }
        std::string regexpValue;
        if (!regexpOrWildcard) regexpValue = segmentWildcard_;
        else if (regexpOrWildcard->type == TokenType::Asterisk) regexpValue = kFullWildcardRegexp;
        else regexpValue = regexpOrWildcard->value;
        PartType type = PartType::Regexp;
        // A group that spells out a wildcard becomes that wildcard: "(.*)" is stored like "*", and
        // "([^\/]+?)" in a pathname like an unnamed segment. Such parts then do not count for
        // hasRegExpGroups.
        if (regexpValue == segmentWildcard_) {
            type = PartType::SegmentWildcard;
            regexpValue.clear();
        } else if (regexpValue == kFullWildcardRegexp) {
            type = PartType::FullWildcard;
            regexpValue.clear();
        }
        std::string name;
        if (nameToken) name = nameToken->value;
        else name = std::to_string(nextNumericName_++);
        if (!names_.insert(name).second) return fail("duplicate group name \"" + name + "\" in pattern");
        // Prefix and suffix are encoded separately from each other and from the surrounding text.
        // The expression itself is passed on unencoded.
        auto encodedPrefix = encode_(prefix);
        if (!encodedPrefix) return std::unexpected(encodedPrefix.error());
        auto encodedSuffix = encode_(suffix);
        if (!encodedSuffix) return std::unexpected(encodedSuffix.error());
        parts_.push_back({type, std::move(regexpValue), modifier, std::move(name),
                          std::move(*encodedPrefix), std::move(*encodedSuffix)});
        return {};
    }
};

Result<std::vector<Part>> parsePatternString(std::string_view input, const Options& options,
                                             const EncodingCallback& encode) {
    // The tokenizer only views the code points, so they need a variable that lives until
    // tokenizing is done.
    const std::u32string cps = toCodePoints(input);
    auto tokens = Tokenizer(cps, Policy::Strict).run();
    if (!tokens) return std::unexpected(tokens.error());
    return PatternParser(std::move(*tokens), options, encode).run();
}

// Builds one expression for the whole component and, next to it, the group names. Each part that
// is not fixed text adds exactly one name and opens one capturing group of its own, in the same
// order, so that captures can later be matched to names by position.
std::pair<std::string, std::vector<std::string>> generateRegexp(const std::vector<Part>& parts,
                                                               const Options& options) {
    // Together with the "$" at the end this makes the expression cover the whole component, so
    // "/a" does not match "/a/b".
    std::string result = "^";
    std::vector<std::string> names;
    for (const Part& part : parts) {
        if (part.type == PartType::FixedText) {
            if (part.modifier == Modifier::None) {
                result += escapeRegexpString(part.value);
            } else {
                // The non-capturing group makes the modifier apply to the whole text and adds no
                // capture: "{ab}+" becomes "(?:ab)+".
                result += "(?:" + escapeRegexpString(part.value) + ")";
                result += modifierText(part.modifier);
            }
            continue;
        }
        names.push_back(part.name);
        std::string value = part.value;
        if (part.type == PartType::SegmentWildcard) value = segmentWildcardRegexp(options);
        else if (part.type == PartType::FullWildcard) value = kFullWildcardRegexp;
        if (part.prefix.empty() && part.suffix.empty()) {
            if (part.modifier == Modifier::None || part.modifier == Modifier::Optional) {
                result += "(" + value + ")";
                result += modifierText(part.modifier);
            } else {
                // A repeated capture would keep just its last round, so the repetition goes inside
                // the capture. ":id+" in a pathname becomes "((?:[^\/]+?)+)".
                result += "((?:" + value + ")";
                result += modifierText(part.modifier);
                result += ")";
            }
            continue;
        }
        const std::string prefix = escapeRegexpString(part.prefix);
        const std::string suffix = escapeRegexpString(part.suffix);
        if (part.modifier == Modifier::None || part.modifier == Modifier::Optional) {
            // The prefix and suffix are matched outside the capture, and the modifier covers all
            // three. "/:id?" becomes "(?:\/([^\/]+?))?", so "/7" captures "7" and an absent
            // segment takes its slash with it.
            result += "(?:" + prefix + "(" + value + ")" + suffix + ")";
            result += modifierText(part.modifier);
            continue;
        }
        // The first value stands alone and each further one is preceded by the suffix and prefix
        // that separate the rounds. "/:id+" becomes "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))", so
        // "/a/b" captures "a/b" without the outer slash.
        result += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" +
                  suffix + ")";
        // The expression above needs at least one round, which is what "+" asks for. For "*" the
        // whole is made optional.
        if (part.modifier == Modifier::ZeroOrMore) result += "?";
    }
    result += "$";
    return {std::move(result), std::move(names)};
}

// Tells automatic names from written ones, which cannot start with a digit.
bool startsWithAsciiDigit(std::string_view s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

// Writes the parts back as a normalised pattern string. The braces and escapes it adds are there
// to make the result parse into the same parts again, so its conditions mirror the choices of
// PatternParser.
std::string generatePatternString(const std::vector<Part>& parts, const Options& options) {
    std::string result;
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
        const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
        if (part.type == PartType::FixedText) {
            if (part.modifier == Modifier::None) {
                result += escapePatternString(part.value);
            } else {
                result += "{" + escapePatternString(part.value) + "}";
                result += modifierText(part.modifier);
            }
            continue;
        }
        const bool customName = !startsWithAsciiDigit(part.name);
        // A suffix, or a prefix other than the one of the options, can only be written inside
        // braces.
        bool needsGrouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
        // Without braces a plain ":id" could swallow what comes next. Fixed text "x" would turn it
        // into the name "idx", and an unnamed "(\d+)" would be read as the expression of ":id".
        // Hence "{:id}x" and "{:id}(\d+)".
        if (!needsGrouping && customName && part.type == PartType::SegmentWildcard &&
            part.modifier == Modifier::None && next && next->prefix.empty() && next->suffix.empty()) {
            if (next->type == PartType::FixedText) {
                if (!next->value.empty() && isValidNameCodePoint(firstCodePoint(next->value), false))
                    needsGrouping = true;
            } else if (startsWithAsciiDigit(next->name)) {
                needsGrouping = true;
            }
        }
        // Fixed text ending in the prefix character would hand that character to the group on
        // parsing. A fixed "/" followed by a group without prefix is therefore written as "/{:id}"
        // and not as "/:id".
        if (!needsGrouping && part.prefix.empty() && previous && previous->type == PartType::FixedText &&
            !previous->value.empty() && !options.prefix.empty() &&
            lastCodePoint(previous->value) == firstCodePoint(options.prefix))
            needsGrouping = true;
        if (needsGrouping) result += "{";
        result += escapePatternString(part.prefix);
        if (customName) result += ":" + part.name;
        if (part.type == PartType::Regexp) {
            result += "(" + part.value + ")";
        } else if (part.type == PartType::SegmentWildcard && !customName) {
            // An unnamed segment wildcard has no short form, so its expression is written out;
            // addPart recognises it when it is parsed again.
            result += "(" + segmentWildcardRegexp(options) + ")";
        } else if (part.type == PartType::FullWildcard) {
            // A bare "*" directly after a group without modifier would be read as that group's
            // modifier. There "(.*)" is written instead, as it is for a named wildcard, where "*"
            // would also be taken for a modifier.
            if (!customName && (!previous || previous->type == PartType::FixedText ||
                                previous->modifier != Modifier::None || needsGrouping ||
                                !part.prefix.empty()))
                result += "*";
            else
                result += "(" + std::string(kFullWildcardRegexp) + ")";
        }
        // The backslash keeps the suffix out of the name: name "id" with suffix "x" is written as
        // "{:id\x}". A character that can be in a name is never one that escapePatternString
        // escapes, so there is no double backslash.
        if (part.type == PartType::SegmentWildcard && customName && !part.suffix.empty() &&
            isValidNameCodePoint(firstCodePoint(part.suffix), false))
            result += "\\";
        result += escapePatternString(part.suffix);
        if (needsGrouping) result += "}";
        result += modifierText(part.modifier);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Canonicalising components (as the URL setters do)

Url dummyUrl() {
    // Parsed once and returned by value, so each caller gets its own copy to modify. Its scheme is
    // special, so hosts and paths set on it follow the rules for special schemes.
    static const Url dummy = [] {
        auto u = parseUrl("https://dummy.invalid/");
        return u ? *u : Url{};
    }();
    return dummy;
}

Result<std::string> canonicalizeProtocol(std::string_view value) {
    if (value.empty()) return std::string();
    // The value is tried as the scheme of a full URL, so the URL parser decides what is valid and
    // brings it to lower case: "HTTPS" gives "https". Empty text is let through before that, as it
    // stands for an absent protocol.
    auto url = parseUrl(std::string(value) + "://dummy.invalid/");
    if (!url) return fail("invalid protocol \"" + std::string(value) + "\"");
    return url->scheme;
}

Result<std::string> canonicalizeUserinfo(std::string_view value) {
    // Percent-encoding has no failure to report; the Result is there to fit the callback type
    // shared with the other components.
    return percentEncode(value, PercentEncodeSet::Userinfo);
}

Result<std::string> canonicalizeHostname(std::string_view value) {
    if (value.empty()) return std::string();
    // The host is parsed on an https URL, so domain and IPv4 rules apply whatever protocol the
    // pattern names.
    Url url = dummyUrl();
    if (auto r = parseUrlPart(value, url, UrlPartState::Hostname); !r)
        return fail("invalid hostname \"" + std::string(value) + "\"");
    return url.host;
}

Result<std::string> canonicalizeIpv6Hostname(std::string_view value) {
    std::string result;
    // A pattern can cut an address into fragments: "[*]" sends "[" and "]" here separately. So
    // characters are checked one at a time, and the address as a whole is not validated.
    // Hexadecimal letters are lowered by adding 32, the distance from "A" to "a".
    for (char c : value) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                  c == '[' || c == ']' || c == ':';
        if (!ok) return fail("invalid IPv6 hostname \"" + std::string(value) + "\"");
        result += (c >= 'A' && c <= 'F') ? static_cast<char>(c + 32) : c;
    }
    return result;
}

Result<std::string> canonicalizePort(std::string_view value, std::optional<std::string_view> protocol) {
    if (value.empty()) return std::string();
    Url url;
    // With the scheme set, its default port is dropped: "443" with "https" gives an empty text.
    // Without a protocol the scheme stays empty and the number is kept.
    if (protocol) url.scheme = std::string(*protocol);
    if (auto r = parseUrlPart(value, url, UrlPartState::Port); !r)
        return fail("invalid port \"" + std::string(value) + "\"");
    return url.portText();
}

Result<std::string> canonicalizePathname(std::string_view value) {
    if (value.empty()) return std::string();
    // The path parser always begins a path with a slash, which would alter a fragment such as
    // "foo". "/-" is put in front and its two characters are cut off afterwards. The "-" also
    // keeps a leading ".." from being a dot segment, as "/-.." is an ordinary name.
    const bool leadingSlash = value[0] == '/';
    std::string modified = leadingSlash ? "" : "/-";
    modified += value;
    Url url = dummyUrl();
    // The copied URL already has the path "/", which would otherwise stay in front of the parsed
    // one.
    url.path.clear();
    if (auto r = parseUrlPart(modified, url, UrlPartState::PathStart); !r)
        return fail("invalid pathname \"" + std::string(value) + "\"");
    std::string result = url.path;
    // Dot segments can remove the added text as well: "a/../.." is parsed as "/-a/../.." and
    // leaves "/", which is shorter than two characters and so gives an empty result.
    if (!leadingSlash) result = result.size() >= 2 ? result.substr(2) : std::string();
    return result;
}

Result<std::string> canonicalizeOpaquePathname(std::string_view value) {
    if (value.empty()) return std::string();
    Url url;
    // An opaque path is not split into segments, so no slash is added and none of the handling of
    // canonicalizePathname is needed.
    url.opaquePath = true;
    if (auto r = parseUrlPart(value, url, UrlPartState::OpaquePath); !r)
        return fail("invalid pathname \"" + std::string(value) + "\"");
    return url.path;
}

Result<std::string> canonicalizeSearch(std::string_view value) {
    if (value.empty()) return std::string();
    Url url;
    // The query must be present, though empty, as the parser appends to it. The value is expected
    // without its "?", which processInit and the constructor string parser remove.
    url.query = "";
    if (auto r = parseUrlPart(value, url, UrlPartState::Query); !r)
        return fail("invalid search \"" + std::string(value) + "\"");
    return url.query.value_or("");
}

Result<std::string> canonicalizeHash(std::string_view value) {
    if (value.empty()) return std::string();
    Url url;
    url.fragment = "";
    if (auto r = parseUrlPart(value, url, UrlPartState::Fragment); !r)
        return fail("invalid hash \"" + std::string(value) + "\"");
    return url.fragment.value_or("");
}

// ---------------------------------------------------------------------------
// Components

using Component = UrlPattern::Component;

// Takes one component from pattern text to its compiled form: parse into parts, derive the
// expression and names from them, compile, and write the normalised pattern from the same parts.
// Nothing is returned unless all of these succeed.
Result<Component> compileComponent(std::string_view input, const EncodingCallback& encode,
                                   const Options& options) {
    auto parts = parsePatternString(input, options, encode);
    if (!parts) return std::unexpected(parts.error());
    auto [regexpSource, names] = generateRegexp(*parts, options);
    // The content of a regexp group was only checked for brackets and ASCII so far. Errors in the
    // expression itself surface here.
    auto regexp = PatternRegexp::compile(regexpSource, options.ignoreCase);
    if (!regexp) return std::unexpected(regexp.error());
    Component c;
    c.pattern = generatePatternString(*parts, options);
    c.regexpSource = std::move(regexpSource);
    c.groupNames = std::move(names);
    c.regexp = std::move(*regexp);
    // Wildcards do not count, and neither does a group such as "(.*)" that was turned into one.
    for (const Part& p : *parts)
        if (p.type == PartType::Regexp) c.hasRegExpGroups = true;
    return c;
}

bool matchesSpecialScheme(const Component& protocol) {
    // The protocol is a pattern, so it is asked which schemes it accepts instead of being compared
    // as text. "http{s}?" and "*" are both special in this sense.
    for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"})
        if (protocol.regexp.test(scheme)) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Constructor strings

enum class CsState { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

// Splits a pattern written as one string into components. It walks over the tokens with a state
// for the component being read; a separator stores the text since componentStart_ and switches
// state. Where the kind of a component shows only at its end, it scans ahead, rewinds and reads
// the same tokens again in the right state.
class ConstructorStringParser {
public:
    explicit ConstructorStringParser(std::u32string input) : input_(std::move(input)) {}

    Result<UrlPatternInit> run() {
        auto tokens = Tokenizer(input_, Policy::Lenient).run();
        if (!tokens) return std::unexpected(tokens.error());
        tokens_ = std::move(*tokens);
        while (tokenIndex_ < tokens_.size()) {
            // Each round moves one token on by default. Rewinding or changing state sets this to
            // 0, as the new position must itself be looked at first.
            increment_ = 1;
            if (tokens_[tokenIndex_].type == TokenType::End) {
                // No ":" separator was found, so the pattern is relative. After the rewind its
                // first token decides between hash, search and pathname, and the components before
                // that one stay unset so that a base URL can supply them.
                if (state_ == CsState::Init) {
                    rewind();
                    if (isHashPrefix()) changeState(CsState::Hash, 1);
                    else if (isSearchPrefix()) changeState(CsState::Search, 1);
                    else changeState(CsState::Pathname, 0);
                    tokenIndex_ += increment_;
                    continue;
                }
                // No "@" and no later separator followed, so everything read as authority is the
                // hostname.
                if (state_ == CsState::Authority) {
                    rewindAndSetState(CsState::Hostname);
                    tokenIndex_ += increment_;
                    continue;
                }
                // Stores the text of the component that was being read when the input ended.
                changeState(CsState::Done, 0);
                break;
            }
            if (tokens_[tokenIndex_].type == TokenType::Open) {
                ++groupDepth_;
                tokenIndex_ += increment_;
                continue;
            }
            // Inside braces separators are plain text, so "{/a?b}" does not start a search
            // component. The closing brace falls through to the switch, where it matches no
            // separator.
            if (groupDepth_ > 0) {
                if (tokens_[tokenIndex_].type == TokenType::Close) {
                    --groupDepth_;
                } else {
                    tokenIndex_ += increment_;
                    continue;
                }
            }
            switch (state_) {
            case CsState::Init:
                if (isNonSpecialPatternChar(tokenIndex_, ":")) rewindAndSetState(CsState::Protocol);
                break;
            case CsState::Protocol:
                if (isNonSpecialPatternChar(tokenIndex_, ":")) {
                    if (auto r = computeProtocolMatchesSpecialScheme(); !r) return std::unexpected(r.error());
                    // Without slashes the rest is a pathname, as in "data\:text", unless the
                    // protocol can match a special scheme. Then an authority is expected even if
                    // no slashes were written.
                    CsState next = CsState::Pathname;
                    size_t skip = 1;
                    if (nextIsAuthoritySlashes()) {
                        next = CsState::Authority;
                        skip = 3;
                    } else if (protocolMatchesSpecialScheme_) {
                        next = CsState::Authority;
                    }
                    changeState(next, skip);
                }
                break;
            case CsState::Authority:
                // Username and hostname begin alike, so what comes first decides: an "@" means
                // credentials precede the host, while "/", "?" or "#" means there are none. In
                // both cases the tokens are read again from the start of the authority.
                if (isNonSpecialPatternChar(tokenIndex_, "@")) rewindAndSetState(CsState::Username);
                else if (isNonSpecialPatternChar(tokenIndex_, "/") || isSearchPrefix() || isHashPrefix())
                    rewindAndSetState(CsState::Hostname);
                break;
            case CsState::Username:
                if (isNonSpecialPatternChar(tokenIndex_, ":")) changeState(CsState::Password, 1);
                else if (isNonSpecialPatternChar(tokenIndex_, "@")) changeState(CsState::Hostname, 1);
                break;
            case CsState::Password:
                if (isNonSpecialPatternChar(tokenIndex_, "@")) changeState(CsState::Hostname, 1);
                break;
            case CsState::Hostname:
                // Colons in brackets belong to an IPv6 address, so a ":" starts the port only when
                // no bracket is open.
                if (isNonSpecialPatternChar(tokenIndex_, "[")) ++ipv6Depth_;
                else if (isNonSpecialPatternChar(tokenIndex_, "]")) --ipv6Depth_;
                else if (isNonSpecialPatternChar(tokenIndex_, ":") && ipv6Depth_ == 0)
                    changeState(CsState::Port, 1);
                else if (isNonSpecialPatternChar(tokenIndex_, "/")) changeState(CsState::Pathname, 0);
                else if (isSearchPrefix()) changeState(CsState::Search, 1);
                else if (isHashPrefix()) changeState(CsState::Hash, 1);
                break;
            case CsState::Port:
                // A pathname keeps its leading "/", hence the skip of 0. The "?" and "#" are
                // separators and are skipped.
                if (isNonSpecialPatternChar(tokenIndex_, "/")) changeState(CsState::Pathname, 0);
                else if (isSearchPrefix()) changeState(CsState::Search, 1);
                else if (isHashPrefix()) changeState(CsState::Hash, 1);
                break;
            case CsState::Pathname:
                if (isSearchPrefix()) changeState(CsState::Search, 1);
                else if (isHashPrefix()) changeState(CsState::Hash, 1);
                break;
            case CsState::Search:
                if (isHashPrefix()) changeState(CsState::Hash, 1);
                break;
            case CsState::Hash:
            case CsState::Done:
                break;
            }
            tokenIndex_ += increment_;
        }
        if (result_.hostname && !result_.port) result_.port = "";
        return std::move(result_);
    }

private:
    // Owned here, as the tokens refer back to it by index when component text is cut out.
    std::u32string input_;
    std::vector<Token> tokens_;
    UrlPatternInit result_;
    // Index of the token where the current component begins, not a position in the text. Rewinding
    // returns here.
    size_t componentStart_ = 0;
    size_t tokenIndex_ = 0;
    size_t increment_ = 1;
    int groupDepth_ = 0;
    int ipv6Depth_ = 0;
    bool protocolMatchesSpecialScheme_ = false;
    CsState state_ = CsState::Init;

    // The states with no component of their own, Init, Authority and Done, give null, and
    // changeState then stores nothing.
    std::optional<std::string>* field(CsState s) {
        switch (s) {
        case CsState::Protocol: return &result_.protocol;
        case CsState::Username: return &result_.username;
        case CsState::Password: return &result_.password;
        case CsState::Hostname: return &result_.hostname;
        case CsState::Port: return &result_.port;
        case CsState::Pathname: return &result_.pathname;
        case CsState::Search: return &result_.search;
        case CsState::Hash: return &result_.hash;
        default: return nullptr;
        }
    }

    const Token& safeToken(size_t index) const {
        // Looking ahead past the end gives the End token, whose empty value matches no separator.
        return index < tokens_.size() ? tokens_[index] : tokens_.back();
    }

    bool isNonSpecialPatternChar(size_t index, std::string_view value) const {
        const Token& t = safeToken(index);
        if (t.value != value) return false;
        // Modifiers, wildcards, names and groups are excluded, so a separator character counts
        // only where it is literal text. An escaped one counts too: "data\:foo" splits at the
        // colon, which unescaped would start the group name "foo".
        return t.type == TokenType::Char || t.type == TokenType::EscapedChar ||
               t.type == TokenType::InvalidChar;
    }

    bool nextIsAuthoritySlashes() const {
        return isNonSpecialPatternChar(tokenIndex_ + 1, "/") && isNonSpecialPatternChar(tokenIndex_ + 2, "/");
    }

    bool isSearchPrefix() const {
        if (isNonSpecialPatternChar(tokenIndex_, "?")) return true;
        // An unescaped "?" is tokenized as a modifier. It remains one after something it can
        // modify, as in "/:id?", and starts the search in "/a?x", where it follows an ordinary
        // character.
        if (tokens_[tokenIndex_].value != "?") return false;
        if (tokenIndex_ == 0) return true;
        const Token& previous = safeToken(tokenIndex_ - 1);
        return !(previous.type == TokenType::Name || previous.type == TokenType::Regexp ||
                 previous.type == TokenType::Close || previous.type == TokenType::Asterisk);
    }

    bool isHashPrefix() const { return isNonSpecialPatternChar(tokenIndex_, "#"); }

    std::string makeComponentString() const {
        const Token& token = tokens_[tokenIndex_];
        // The text is cut from the input by token positions, so escapes, braces and groups remain
        // for the component's own parser to handle later.
        const size_t start = safeToken(componentStart_).index;
        const size_t end = token.index;
        if (end < start) return std::string();
        return toUtf8(std::u32string_view(input_).substr(start, end - start));
    }

    void rewind() {
        tokenIndex_ = componentStart_;
        increment_ = 0;
    }

    void rewindAndSetState(CsState s) {
        rewind();
        state_ = s;
    }

    static bool in(CsState s, std::initializer_list<CsState> set) {
        for (CsState x : set)
            if (x == s) return true;
        return false;
    }

    // Stores the finished component, fills in those that were passed over, and starts the next one
    // skip tokens further on. It must run while state_ still names the old component and
    // tokenIndex_ is at its end.
    void changeState(CsState next, size_t skip) {
        if (auto* f = field(state_)) *f = makeComponentString();
        // Components left out before a written one become definite values, while those after the
        // last one stay unset and later match anything. Nothing is filled in when leaving Init,
        // since a relative pattern takes the missing ones from its base URL.
        if (state_ != CsState::Init && next != CsState::Done) {
            using S = CsState;
            if (in(state_, {S::Protocol, S::Authority, S::Username, S::Password}) &&
                in(next, {S::Port, S::Pathname, S::Search, S::Hash}) && !result_.hostname)
                result_.hostname = "";
            if (in(state_, {S::Protocol, S::Authority, S::Username, S::Password, S::Hostname, S::Port}) &&
                in(next, {S::Search, S::Hash}) && !result_.pathname)
                result_.pathname = protocolMatchesSpecialScheme_ ? "/" : "";
            if (in(state_, {S::Protocol, S::Authority, S::Username, S::Password, S::Hostname, S::Port,
                            S::Pathname}) &&
                next == S::Hash && !result_.search)
                result_.search = "";
        }
        state_ = next;
        tokenIndex_ += skip;
        componentStart_ = tokenIndex_;
        increment_ = 0;
    }

    Result<void> computeProtocolMatchesSpecialScheme() {
        // This compiled protocol serves only to learn whether it can match a special scheme; the
        // text is compiled again when the pattern is created. An invalid protocol pattern ends
        // parsing here.
        auto component = compileComponent(makeComponentString(), canonicalizeProtocol, kDefaultOptions);
        if (!component) return std::unexpected(component.error());
        if (matchesSpecialScheme(*component)) protocolMatchesSpecialScheme_ = true;
        return {};
    }
};

// ---------------------------------------------------------------------------
// Processing component sets

enum class InitKind { Pattern, Url };

std::string processBaseUrlString(std::string_view input, InitKind kind) {
    // Text from a base URL is literal, so in a pattern its special characters must be escaped: a
    // base path "/a+b" becomes "/a\+b". Matched values are never parsed as patterns and stay as
    // they are.
    return kind == InitKind::Pattern ? escapePatternString(input) : std::string(input);
}

bool isAbsolutePathname(std::string_view input, InitKind kind) {
    if (input.empty()) return false;
    if (input[0] == '/') return true;
    if (kind == InitKind::Url) return false;
    if (input.size() < 2) return false;
    // In a pattern a leading slash may be escaped or open a group, as in "\/a" or "{/a}?". These
    // must not be joined to the base path.
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

Result<std::string> processPathnameForInit(const std::string& value, const std::optional<std::string>& protocol,
                                           InitKind kind) {
    if (kind == InitKind::Pattern) return value;
    // Without a protocol the path is treated as hierarchical, like that of a special scheme. A
    // pattern is returned untouched above, as its text is encoded part by part when it is
    // compiled.
    const std::string p = protocol.value_or("");
    if (p.empty() || isSpecialScheme(p)) return canonicalizePathname(value);
    return canonicalizeOpaquePathname(value);
}

// Merges an init with its base URL. For a pattern it yields pattern text, where a component still
// missing stays unset. For a URL it yields canonical values in which every component is set, as
// match() dereferences them all.
Result<UrlPatternInit> processInit(const UrlPatternInit& init, InitKind kind) {
    UrlPatternInit result;
    if (kind == InitKind::Url) {
        result.protocol = result.username = result.password = result.hostname = result.port =
            result.pathname = result.search = result.hash = "";
    }
    std::optional<Url> base;
    if (init.baseUrl) {
        auto parsed = parseUrl(*init.baseUrl);
        if (!parsed) return fail("invalid base URL \"" + *init.baseUrl + "\"");
        base = std::move(*parsed);
        const bool p = init.protocol.has_value();
        const bool h = init.hostname.has_value();
        const bool po = init.port.has_value();
        const bool pa = init.pathname.has_value();
        const bool s = init.search.has_value();
        if (!p) result.protocol = processBaseUrlString(base->scheme, kind);
        // Credentials are inherited only for URL input. A pattern leaves them unset, so that they
        // match anything instead of demanding those of the base URL.
        if (kind != InitKind::Pattern && !p && !h && !po && !init.username)
            result.username = processBaseUrlString(base->username, kind);
        if (kind != InitKind::Pattern && !p && !h && !po && !init.username && !init.password)
            result.password = processBaseUrlString(base->password, kind);
        if (!p && !h) result.hostname = processBaseUrlString(base->host, kind);
        if (!p && !h && !po) result.port = base->portText();
        if (!p && !h && !po && !pa) result.pathname = processBaseUrlString(base->path, kind);
        if (!p && !h && !po && !pa && !s) result.search = processBaseUrlString(base->query.value_or(""), kind);
        if (!p && !h && !po && !pa && !s && !init.hash)
            result.hash = processBaseUrlString(base->fragment.value_or(""), kind);
    }
    // A component given in the init: as it is for a pattern, in canonical
    // form for a URL.
    const bool pattern = kind == InitKind::Pattern;
    // The canonicalizer is a template parameter so that both plain functions and the port lambda
    // below can be passed. On failure the field keeps its earlier value, and the error ends
    // processInit.
    auto set = [pattern](std::optional<std::string>& field, std::string_view value, auto canonicalize) -> Result<void> {
        if (pattern) {
            field = std::string(value);
            return {};
        }
        auto c = canonicalize(value);
        if (!c) return std::unexpected(c.error());
        field = std::move(*c);
        return {};
    };
    auto withoutPrefix = [](std::string_view v, char prefix) {
        if (v.starts_with(prefix)) v.remove_prefix(1);
        return v;
    };
    if (init.protocol) {
        std::string_view v = *init.protocol;
        if (v.ends_with(':')) v.remove_suffix(1);
        if (auto r = set(result.protocol, v, canonicalizeProtocol); !r) return std::unexpected(r.error());
    }
    if (init.username)
        if (auto r = set(result.username, *init.username, canonicalizeUserinfo); !r) return std::unexpected(r.error());
    if (init.password)
        if (auto r = set(result.password, *init.password, canonicalizeUserinfo); !r) return std::unexpected(r.error());
    if (init.hostname)
        if (auto r = set(result.hostname, *init.hostname, canonicalizeHostname); !r) return std::unexpected(r.error());
    if (init.port) {
        // Uses the protocol already merged into the result, given or inherited, so the protocol
        // has to be processed before the port for its default port to be dropped.
        auto port = [&result](std::string_view v) { return canonicalizePort(v, result.protocol); };
        if (auto r = set(result.port, *init.port, port); !r) return std::unexpected(r.error());
    }
    if (init.pathname) {
        std::string path = *init.pathname;
        // A relative pathname replaces what follows the last slash of the base path: "c" against
        // "/a/b" gives "/a/c". An opaque base path has no directories to resolve against, so the
        // pathname is then used as given.
        if (base && !base->opaquePath && !isAbsolutePathname(path, kind)) {
            std::string basePath = processBaseUrlString(base->path, kind);
            auto slash = basePath.rfind('/');
            if (slash != std::string::npos) path = basePath.substr(0, slash + 1) + path;
        }
        // The protocol decides between a hierarchical and an opaque path, so it must be settled by
        // now.
        auto c = processPathnameForInit(path, result.protocol, kind);
        if (!c) return std::unexpected(c.error());
        result.pathname = *c;
    }
    if (init.search)
        if (auto r = set(result.search, withoutPrefix(*init.search, '?'), canonicalizeSearch); !r)
            return std::unexpected(r.error());
    if (init.hash)
        if (auto r = set(result.hash, withoutPrefix(*init.hash, '#'), canonicalizeHash); !r)
            return std::unexpected(r.error());
    return result;
}

bool hostnamePatternIsIpv6(std::string_view input) {
    if (input.size() < 2) return false;
    if (input[0] == '[') return true;
    // The bracket may also be escaped or stand inside braces. The choice is made from the pattern
    // text, before any of it is parsed.
    return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

std::array<std::string, 8> valuesOf(const Url& url) {
    // The order must agree with the component indices and with the result list in matchComponents,
    // since values and components are paired by position alone.
    return {url.scheme, url.username, url.password, url.host, url.portText(), url.path,
            url.query.value_or(""), url.fragment.value_or("")};
}

}  // namespace

Result<UrlPatternInit> parseUrlPatternConstructorString(std::string_view input) {
    return ConstructorStringParser(toCodePoints(input)).run();
}

Result<UrlPattern> UrlPattern::parse(std::string_view pattern, std::optional<std::string_view> baseUrl,
                                     UrlPatternOptions options) {
    auto init = parseUrlPatternConstructorString(pattern);
    if (!init) return std::unexpected(init.error());
    // Without a protocol or a base URL the missing parts would silently match anything, so a
    // relative string is refused. fromInit has no such check and accepts an init with any
    // components missing.
    if (!baseUrl && !init->protocol) return fail("a relative URL pattern needs a base URL");
    if (baseUrl) init->baseUrl = std::string(*baseUrl);
    return create(*init, options);
}

Result<UrlPattern> UrlPattern::fromInit(const UrlPatternInit& init, UrlPatternOptions options) {
    return create(init, options);
}

Result<UrlPattern> UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options) {
    auto processed = processInit(init, InitKind::Pattern);
    if (!processed) return std::unexpected(processed.error());
    UrlPatternInit& p = *processed;
    // What neither the init nor the base URL set matches anything. The values are dereferenced
    // freely from here on.
    for (auto* f : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname, &p.search, &p.hash})
        if (!*f) *f = "*";
    // A URL leaves its port empty when it is the default of its scheme, so a pattern with "https"
    // and "443" would never match unless emptied too. This applies only to a protocol written out
    // literally; "http{s}?" is no scheme name and keeps its port.
    if (isSpecialScheme(*p.protocol)) {
        auto port = defaultPort(*p.protocol);
        if (port && *p.port == std::to_string(*port)) p.port = "";
    }

    UrlPattern pattern;
    auto& c = pattern.components_;
    const EncodingCallback protocolCb = canonicalizeProtocol;
    const EncodingCallback userinfoCb = canonicalizeUserinfo;
    const EncodingCallback hostnameCb = canonicalizeHostname;
    const EncodingCallback ipv6Cb = canonicalizeIpv6Hostname;
    // No protocol is passed, so a port number is kept as written here; the default port was dealt
    // with above.
    const EncodingCallback portCb = [](std::string_view v) { return canonicalizePort(v, std::nullopt); };
    const EncodingCallback pathnameCb = canonicalizePathname;
    const EncodingCallback opaqueCb = canonicalizeOpaquePathname;
    const EncodingCallback searchCb = canonicalizeSearch;
    const EncodingCallback hashCb = canonicalizeHash;

    auto compile = [&](UrlPatternComponent which, const std::string& input, const EncodingCallback& cb,
                       const Options& opts) -> Result<void> {
        auto component = compileComponent(input, cb, opts);
        if (!component) return std::unexpected(component.error());
        c[static_cast<size_t>(which)] = std::move(*component);
        return {};
    };
    // Ignoring case is limited to pathname, search and hash. The components before them are
    // compiled with the case-sensitive defaults.
    Options compileOptions = kDefaultOptions;
    compileOptions.ignoreCase = options.ignoreCase;
    Options pathOptions = kPathnameOptions;
    pathOptions.ignoreCase = options.ignoreCase;

    if (auto r = compile(UrlPatternComponent::Protocol, *p.protocol, protocolCb, kDefaultOptions); !r)
        return std::unexpected(r.error());
    if (auto r = compile(UrlPatternComponent::Username, *p.username, userinfoCb, kDefaultOptions); !r)
        return std::unexpected(r.error());
    if (auto r = compile(UrlPatternComponent::Password, *p.password, userinfoCb, kDefaultOptions); !r)
        return std::unexpected(r.error());
    if (auto r = compile(UrlPatternComponent::Hostname, *p.hostname,
                         hostnamePatternIsIpv6(*p.hostname) ? ipv6Cb : hostnameCb, kHostnameOptions);
        !r)
        return std::unexpected(r.error());
    if (auto r = compile(UrlPatternComponent::Port, *p.port, portCb, kDefaultOptions); !r)
        return std::unexpected(r.error());
    // Needs the compiled protocol, which is why that component comes first.
    const bool special = matchesSpecialScheme(c[static_cast<size_t>(UrlPatternComponent::Protocol)]);
    // If the protocol can match a special scheme, "/" delimits segments and serves as prefix.
    // Otherwise the path is opaque: a slash has no meaning in it, and a named group can run across
    // slashes.
    if (auto r = compile(UrlPatternComponent::Pathname, *p.pathname, special ? pathnameCb : opaqueCb,
                         special ? pathOptions : compileOptions);
        !r)
        return std::unexpected(r.error());
    if (auto r = compile(UrlPatternComponent::Search, *p.search, searchCb, compileOptions); !r)
        return std::unexpected(r.error());
    if (auto r = compile(UrlPatternComponent::Hash, *p.hash, hashCb, compileOptions); !r)
        return std::unexpected(r.error());
    return pattern;
}

std::optional<UrlPatternResult> UrlPattern::matchComponents(const std::array<std::string, 8>& values) const {
    UrlPatternResult result;
    UrlPatternComponentResult* out[8] = {&result.protocol, &result.username, &result.password,
                                         &result.hostname, &result.port,     &result.pathname,
                                         &result.search,   &result.hash};
    // Every component has to match, and the first that does not ends the search without a result.
    for (size_t i = 0; i < 8; ++i) {
        const Component& component = components_[i];
        auto groups = component.regexp.exec(values[i]);
        if (!groups) return std::nullopt;
        out[i]->input = values[i];
        // The captures come in the order in which generateRegexp listed the names, so the same
        // index serves both. Bounding by both sizes keeps the two lists from being read past their
        // ends.
        for (size_t g = 0; g < groups->size() && g < component.groupNames.size(); ++g)
            out[i]->groups.emplace_back(component.groupNames[g], std::move((*groups)[g]));
    }
    return result;
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const { return matchComponents(valuesOf(url)); }

bool UrlPattern::test(const Url& url) const {
    // The same decision as exec(), but without collecting groups or building a result.
    const auto values = valuesOf(url);
    for (size_t i = 0; i < 8; ++i)
        if (!components_[i].regexp.test(values[i])) return false;
    return true;
}

Result<std::optional<UrlPatternResult>> UrlPattern::match(const Input& input,
                                                          std::optional<std::string_view> baseUrl) const {
    if (const auto* init = std::get_if<UrlPatternInit>(&input)) {
        // An init carries its base URL in its own field, so a second one is a misuse and is
        // reported as an error. Input or a base that cannot be parsed is instead treated as no
        // match.
        if (baseUrl) return fail("a base URL string cannot come with component input");
        auto applied = processInit(*init, InitKind::Url);
        if (!applied) return std::optional<UrlPatternResult>();
        const UrlPatternInit& a = *applied;
        // These dereferences are valid because processInit first sets every component to an empty
        // text for URL input.
        return matchComponents({*a.protocol, *a.username, *a.password, *a.hostname, *a.port, *a.pathname,
                                *a.search, *a.hash});
    }
    std::optional<Url> base;
    if (baseUrl) {
        auto parsed = parseUrl(*baseUrl);
        if (!parsed) return std::optional<UrlPatternResult>();
        base = std::move(*parsed);
    }
    auto url = parseUrl(std::get<std::string>(input), base ? &*base : nullptr);
    if (!url) return std::optional<UrlPatternResult>();
    return exec(*url);
}

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> baseUrl) const {
    auto r = match(Input(std::string(input)), baseUrl);
    // False covers both no match and an error from match(), so a caller who has to tell them apart
    // should use match().
    return r && r->has_value();
}

bool UrlPattern::test(const UrlPatternInit& input) const {
    auto r = match(Input(input));
    return r && r->has_value();
}

const std::string& UrlPattern::componentPattern(UrlPatternComponent component) const {
    return components_[static_cast<size_t>(component)].pattern;
}

bool UrlPattern::hasRegExpGroups() const {
    for (const auto& c : components_)
        if (c.hasRegExpGroups) return true;
    return false;
}

}  // namespace pelo
