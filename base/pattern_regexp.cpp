// Parser for ECMAScript regular expressions ("v" flag syntax) into a small
// syntax tree, compiled to a program for a Pike VM.
#include "base/pattern_regexp.hpp"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <map>
#include <utility>

namespace pelo {

// The parser and compiler's own types. A named namespace rather than an
// anonymous one, because PatternRegexp::Program (a class with external
// linkage) holds them.
namespace pattern_regexp_internal {

using ByteSet = std::bitset<256>;

// One budget for groups, lookaheads and classes together, since each passes depth + 1 to its
// contents; it bounds the recursion of the parser and of the walks over the tree. Depth 0 is the
// pattern itself, so 64 levels inside it are accepted and the 65th is refused.
constexpr int kMaxDepth = 64;               // nesting of groups and classes
constexpr std::size_t kMaxProgram = 20000;  // instructions after expanding {n,m}
// Both the ceiling where satAdd and satMul stop and the mark of an unbounded repeat. Two values of
// this size add up far below the 64-bit limit, so the sum in satAdd cannot wrap.
constexpr std::uint64_t kBig = 1'000'000'000;

// Set alone consumes a byte, and Match ends a run; Vm::add carries out the others while it follows
// a thread at one position.
enum class Op : std::uint8_t { Set, Split, Jmp, Save, Clear, Mark, Progress, Begin, End, WordB, NotWordB, Look, Match };

// Targets are indexes into Program::code, so they stay valid while that vector grows.
struct Inst {
    Op op;
    int x = 0;  // Set: set index; Split: preferred target; Jmp: target; Save, Mark, Progress:
                // slot; Look: start
    int y = 0;  // Split: other target; Look: 1 when negative; Clear: slots [x, y)
};

enum class Kind { Empty, Set, Seq, Alt, Capture, Repeat, Begin, End, WordB, NotWordB, Look };

// One struct serves every kind, and fields a kind does not use keep their defaults. Capture,
// Repeat and Look hold exactly one kid. A Set matches one byte, not one code point.
struct Node {
    Kind kind = Kind::Empty;
    ByteSet set;
    std::vector<Node> kids;
    int index = 0;  // Capture: group number
    std::uint64_t min = 0;
    std::uint64_t max = 0;  // Repeat: kBig means unbounded
    bool greedy = true;
    bool negate = false;  // Look

    static Node of(Kind k) {
        Node n;
        n.kind = k;
        return n;
    }
    static Node ofSet(const ByteSet& s) {
        Node n = of(Kind::Set);
        n.set = s;
        return n;
    }
};

bool isWordByte(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isHex(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a digit that isHex has accepted; anything else would fall into the upper-case branch.
int hexVal(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool isSyntaxChar(int c) {
    switch (c) {
    case '^': case '$': case '\\': case '.': case '*': case '+': case '?': case '(': case ')':
    case '[': case ']': case '{': case '}': case '|':
        return true;
    default:
        return false;
    }
}

ByteSet digitSet() {
    ByteSet s;
    for (int c = '0'; c <= '9'; ++c) s.set(static_cast<size_t>(c));
    return s;
}
ByteSet wordSet() {
    ByteSet s;
    for (int c = 0; c < 128; ++c)
        if (isWordByte(c)) s.set(static_cast<size_t>(c));
    return s;
}
ByteSet spaceSet() {
    ByteSet s;
    for (int c : {'\t', '\n', '\v', '\f', '\r', ' '}) s.set(static_cast<size_t>(c));
    return s;
}

// Adds the missing case of each ASCII letter in the set: {k} becomes {K, k}. Bytes from 0x80 up
// stay as they are, since one byte of a UTF-8 sequence has no case.
void foldCase(ByteSet& s) {
    for (int c = 'a'; c <= 'z'; ++c) {
        auto lo = static_cast<size_t>(c);
        auto up = static_cast<size_t>(c - 32);
        if (s[lo] || s[up]) {
            s.set(lo);
            s.set(up);
        }
    }
}

std::uint64_t satAdd(std::uint64_t a, std::uint64_t b) { return a + b > kBig ? kBig : a + b; }
// Compares by division before multiplying, so the product never exceeds kBig; the zero test also
// guards that division. For 300000 and 4000, kBig / b is 250000, which is less than a, so the
// result is kBig.
std::uint64_t satMul(std::uint64_t a, std::uint64_t b) {
    if (a == 0 || b == 0) return 0;
    return a > kBig / b ? kBig : a * b;
}

// The first byte carries the length and the top bits, and each later byte carries six more. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void appendUtf8Bytes(std::vector<int>& bytes, std::uint32_t cp) {
    if (cp < 0x80) {
        bytes.push_back(static_cast<int>(cp));
    } else if (cp < 0x800) {
        bytes.push_back(static_cast<int>(0xC0 | (cp >> 6)));
        bytes.push_back(static_cast<int>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        bytes.push_back(static_cast<int>(0xE0 | (cp >> 12)));
        bytes.push_back(static_cast<int>(0x80 | ((cp >> 6) & 0x3F)));
        bytes.push_back(static_cast<int>(0x80 | (cp & 0x3F)));
    } else {
        bytes.push_back(static_cast<int>(0xF0 | (cp >> 18)));
        bytes.push_back(static_cast<int>(0x80 | ((cp >> 12) & 0x3F)));
        bytes.push_back(static_cast<int>(0x80 | ((cp >> 6) & 0x3F)));
        bytes.push_back(static_cast<int>(0x80 | (cp & 0x3F)));
    }
}

// A class member: one code point, or a set (from \d, a nested class, ...).
struct ClassItem {
    // Only a single character may start a range, so it is kept apart from sets. In [\d-z] the "-"
    // after \d is read as an operand and refused.
    bool isChar = false;
    std::uint32_t cp = 0;
    ByteSet set;
};

// Recursive descent with one cursor, i_: disjunction() calls alternative(), which calls term(),
// which calls atom() and quantified(), and group() leads back to disjunction(). A method that
// succeeds leaves the cursor just past what it read. The first error is passed up and ends the
// parse.
class Parser {
public:
    Parser(std::string_view source, bool ignoreCase) : s_(source), icase_(ignoreCase) {}

    // disjunction() stops at the end or at a ")" that it did not open, so a rest can only begin
    // with ")": "a)b" stops at index 1 and is refused.
    Result<Node> parse() {
        auto n = disjunction(0);
        if (!n) return n;
        if (!eof()) return invalid("unmatched ')'");
        return n;
    }
    // The total is known only once parse() has returned, since groups are counted as they are met.
    int groups() const { return groups_; }

private:
    std::string_view s_;
    bool icase_;
    size_t i_ = 0;
    int groups_ = 0;

    // invalid() is for text the syntax forbids; unsupported() is for syntax this engine does not
    // run, or that exceeds its limits.
    static std::unexpected<Error> invalid(const std::string& what) {
        return fail("invalid regular expression: " + what);
    }
    static std::unexpected<Error> unsupported(const std::string& what) {
        return fail("unsupported regular expression: " + what);
    }

    bool eof() const { return i_ >= s_.size(); }
    // Gives 0 to 255, or -1 past the end, so callers can look several bytes ahead without checking
    // the length. The unsigned cast matters: a byte FF could otherwise look like the end.
    int peek(size_t k = 0) const {
        return i_ + k < s_.size() ? static_cast<unsigned char>(s_[i_ + k]) : -1;
    }
    bool eat(int c) {
        if (peek() == c) {
            ++i_;
            return true;
        }
        return false;
    }

    // The literal of one code point: a byte set for ASCII (case-folded under
    // the "i" flag), the UTF-8 bytes in sequence otherwise.
    Node literal(std::uint32_t cp) const {
        std::vector<int> bytes;
        appendUtf8Bytes(bytes, cp);
        Node seq = Node::of(Kind::Seq);
        for (int b : bytes) {
            ByteSet s;
            s.set(static_cast<size_t>(b));
            if (icase_ && cp < 0x80) foldCase(s);
            seq.kids.push_back(Node::ofSet(s));
        }
        // Returned as one node, so that a quantifier repeats the whole character: "é+" repeats the
        // pair C3 A9, not just A9.
        return seq.kids.size() == 1 ? seq.kids[0] : seq;
    }

    // Reads one UTF-8 encoded code point from the source (a stray byte reads
    // as itself).
    std::uint32_t readSourceCodePoint() {
        // Takes a byte without testing for the end, so callers must have checked that one is left.
        auto b = static_cast<unsigned char>(s_[i_++]);
        if (b < 0x80) return b;
        // The lead byte tells how many bytes follow, and 0x3F >> extra keeps its payload bits. For
        // C3 A9, extra is 1, C3 & 1F is 3, and 3 << 6 joined with 29 hex gives U+00E9.
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        std::uint32_t cp = b & (0x3F >> extra);
        for (int k = 0; k < extra; ++k) {
            int n = peek();
            // A sequence cut short reads as U+FFFD, and the byte that broke it is left for the
            // next read. The -1 at the end of the source is caught by the same test.
            if (n < 0x80 || n > 0xBF) return 0xFFFD;
            cp = (cp << 6) | (static_cast<std::uint32_t>(n) & 0x3F);
            ++i_;
        }
        return extra ? cp : 0xFFFD;
    }

    Result<Node> disjunction(int depth) {
        if (depth > kMaxDepth) return unsupported("nested too deeply");
        std::vector<Node> alts;
        for (;;) {
            auto a = alternative(depth);
            if (!a) return a;
            // Order is kept because it is the order of preference. An empty alternative, like the
            // right side of "a|", is an empty Seq that matches without consuming.
            alts.push_back(std::move(*a));
            if (!eat('|')) break;
        }
        if (alts.size() == 1) return std::move(alts[0]);
        Node n = Node::of(Kind::Alt);
        n.kids = std::move(alts);
        return n;
    }

    Result<Node> alternative(int depth) {
        Node seq = Node::of(Kind::Seq);
        // Leaves "|" and ")" to the callers, so atom() never sees either of them.
        while (!eof() && peek() != '|' && peek() != ')') {
            auto t = term(depth);
            if (!t) return t;
            seq.kids.push_back(std::move(*t));
        }
        return seq;
    }

    bool atQuantifier() const {
        int c = peek();
        return c == '*' || c == '+' || c == '?' || c == '{';
    }

    // Called with the cursor already past the assertion. None of these can be repeated, so "^*" is
    // refused here.
    Result<Node> assertion(Kind k) {
        if (atQuantifier()) return invalid("nothing to repeat");
        return Node::of(k);
    }

    Result<Node> term(int depth) {
        int c = peek();
        if (c == '^') {
            ++i_;
            return assertion(Kind::Begin);
        }
        if (c == '$') {
            ++i_;
            return assertion(Kind::End);
        }
        // Taken before atom(), whose escapes accept neither b nor B.
        if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
            const bool word = peek(1) == 'b';
            i_ += 2;
            return assertion(word ? Kind::WordB : Kind::NotWordB);
        }
        // Lookaheads have to be caught here, since group() would refuse "(?=" as an invalid group.
        // Like the other assertions they cannot be repeated.
        if (c == '(' && peek(1) == '?' && (peek(2) == '=' || peek(2) == '!')) {
            bool negate = peek(2) == '!';
            i_ += 3;
            auto inner = disjunction(depth + 1);
            if (!inner) return inner;
            if (!eat(')')) return invalid("unterminated group");
            Node n = Node::of(Kind::Look);
            n.negate = negate;
            n.kids.push_back(std::move(*inner));
            if (atQuantifier()) return invalid("nothing to repeat");
            return n;
        }
        auto atom = this->atom(depth);
        if (!atom) return atom;
        return quantified(std::move(*atom));
    }

    // Wraps the atom in a Repeat, or hands it back when no quantifier follows. a+ gives min 1 and
    // max kBig, a? gives 0 and 1, a{3} gives 3 and 3. Only one quantifier is taken, so in "a**"
    // the next term() meets "*" and reports that there is nothing to repeat.
    Result<Node> quantified(Node atom) {
        std::uint64_t min = 0;
        std::uint64_t max = 0;
        int c = peek();
        if (c == '*') {
            ++i_;
            min = 0;
            max = kBig;
        } else if (c == '+') {
            ++i_;
            min = 1;
            max = kBig;
        } else if (c == '?') {
            ++i_;
            min = 0;
            max = 1;
        } else if (c == '{') {
            ++i_;
            auto readNumber = [&](std::uint64_t& out) {
                if (peek() < '0' || peek() > '9') return false;
                out = 0;
                while (peek() >= '0' && peek() <= '9') {
                    // A long count settles at kBig instead of wrapping: after nine 9s the tenth
                    // makes satMul return kBig, and it stays there. As an upper bound it then
                    // means unbounded; as a lower bound it makes compile() refuse the size.
                    out = satAdd(satMul(out, 10), static_cast<std::uint64_t>(peek() - '0'));
                    ++i_;
                }
                return true;
            };
            if (!readNumber(min)) return invalid("incomplete quantifier");
            // Without a comma the count is exact; a comma with no number after it leaves the
            // maximum open. The minimum is required, so "a{,5}" is refused.
            max = min;
            if (eat(',')) {
                if (!readNumber(max)) max = kBig;
            }
            if (!eat('}')) return invalid("incomplete quantifier");
            if (max < min) return invalid("numbers out of order in {} quantifier");
        } else {
            return atom;
        }
        // A lazy quantifier accepts the same repeats; it only changes which way emit() makes each
        // Split prefer.
        bool greedy = !eat('?');
        Node r = Node::of(Kind::Repeat);
        r.min = min;
        r.max = max;
        r.greedy = greedy;
        r.kids.push_back(std::move(atom));
        return r;
    }

    Result<Node> atom(int depth) {
        int c = peek();
        switch (c) {
        case '(':
            return group(depth);
        case '.': {
            ++i_;
            ByteSet s;
            s.set();
            s.reset('\n');
            s.reset('\r');
            return Node::ofSet(s);
        }
        case '[': {
            ++i_;
            auto set = characterClass(depth + 1);
            if (!set) return std::unexpected(set.error());
            return Node::ofSet(*set);
        }
        case '\\':
            ++i_;
            return atomEscape();
        // Reached when a quantifier stands at the start of an alternative or right after another
        // quantifier.
        case '*': case '+': case '?':
            return invalid("nothing to repeat");
        case '{': case '}': case ']':
            return invalid("lone quantifier brackets");
        default:
            return literal(readSourceCodePoint());
        }
    }

    Result<Node> group(int depth) {
        ++i_;  // "("
        bool capture = true;
        int index = 0;
        if (eat('?')) {
            if (eat(':')) {
                capture = false;
            } else if (peek() == '<' && (peek(1) == '=' || peek(1) == '!')) {
                // Tested before the named group, which also starts with "(?<".
                return unsupported("lookbehind");
            } else if (eat('<')) {
                // A named group. Its name is checked but the group does not
                // capture: URL patterns report only their own groups.
                auto ok = groupName();
                if (!ok) return std::unexpected(ok.error());
                capture = false;
            } else if (peek() == 'i' || peek() == 'm' || peek() == 's' || peek() == '-') {
                return unsupported("pattern modifiers");
            } else {
                return invalid("invalid group");
            }
        }
        // Numbered at the opening parenthesis, before the contents are read, so in "((a)b)" the
        // outer group is 1 and the inner one 2.
        if (capture) index = ++groups_;
        auto inner = disjunction(depth + 1);
        if (!inner) return inner;
        if (!eat(')')) return invalid("unterminated group");
        // A non-capturing group leaves no node of its own. Its contents are already a single node,
        // so a quantifier after the ")" still covers all of them.
        if (!capture) return inner;
        Node n = Node::of(Kind::Capture);
        n.index = index;
        n.kids.push_back(std::move(*inner));
        return n;
    }

    // Starts after "(?<" and consumes the ">". An empty name, a leading digit and a missing ">"
    // are refused; bytes from 0x80 up are accepted without decoding.
    Result<void> groupName() {
        size_t start = i_;
        while (!eof() && peek() != '>') {
            int c = peek();
            bool first = i_ == start;
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_' ||
                      c >= 0x80 || (!first && c >= '0' && c <= '9');
            if (!ok) return invalid("invalid capture group name");
            ++i_;
        }
        if (i_ == start || !eat('>')) return invalid("invalid capture group name");
        return {};
    }

    // CharacterEscape after "\" (shared by atoms and classes). `inClass`
    // allows the class-only escapes.
    Result<std::uint32_t> characterEscape(bool inClass) {
        if (eof()) return invalid("\\ at end of pattern");
        int c = peek();
        ++i_;
        switch (c) {
        case 'f': return 0x0Cu;
        case 'n': return 0x0Au;
        case 'r': return 0x0Du;
        case 't': return 0x09u;
        case 'v': return 0x0Bu;
        case 'c': {
            int l = peek();
            if ((l >= 'a' && l <= 'z') || (l >= 'A' && l <= 'Z')) {
                ++i_;
                // The remainder turns a letter of either case into its control code: J is 74 and j
                // is 106, and both give 10, the line feed.
                return static_cast<std::uint32_t>(l % 32);
            }
            return invalid("invalid unicode escape");
        }
        case '0':
            // \0 is NUL only when no digit follows, so \01 is not taken for NUL and a "1".
            if (peek() >= '0' && peek() <= '9') return invalid("invalid decimal escape");
            return 0u;
        case 'x':
            if (isHex(peek()) && isHex(peek(1))) {
                auto v = static_cast<std::uint32_t>(hexVal(peek()) * 16 + hexVal(peek(1)));
                i_ += 2;
                return v;
            }
            return invalid("invalid escape");
        case 'u': {
            auto unit = [&]() -> std::optional<std::uint32_t> {
                if (eat('{')) {
                    // Leading zeros are allowed, as many as are written;
                    // the value stops at the last code point.
                    std::uint32_t v = 0;
                    size_t digits = 0;
                    while (isHex(peek())) {
                        v = v * 16 + static_cast<std::uint32_t>(hexVal(peek()));
                        ++i_;
                        ++digits;
                        // Tested after every digit: v is at most 10FFFF hex before a step, so v *
                        // 16 + 15 still fits in 32 bits.
                        if (v > 0x10FFFF) return std::nullopt;
                    }
                    if (digits == 0 || !eat('}')) return std::nullopt;
                    return v;
                }
                if (isHex(peek()) && isHex(peek(1)) && isHex(peek(2)) && isHex(peek(3))) {
                    std::uint32_t v = 0;
                    for (int k = 0; k < 4; ++k) v = v * 16 + static_cast<std::uint32_t>(hexVal(peek(k)));
                    i_ += 4;
                    return v;
                }
                return std::nullopt;
            };
            auto v = unit();
            if (!v) return invalid("invalid unicode escape");
            // A surrogate pair written as two escapes is one code point.
            if (*v >= 0xD800 && *v <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
                size_t save = i_;
                i_ += 2;
                auto low = unit();
                if (low && *low >= 0xDC00 && *low <= 0xDFFF)
                    return 0x10000 + ((*v - 0xD800) << 10) + (*low - 0xDC00);
                i_ = save;
            }
            return *v;
        }
        default:
            break;
        }
        if (isSyntaxChar(c) || c == '/') return static_cast<std::uint32_t>(c);
        // In a class \b is the backspace; outside one, term() has already taken it as the word
        // boundary. Escapes of other letters fail rather than stand for the letter.
        if (inClass) {
            switch (c) {
            case 'b': return 0x08u;
            case '&': case '-': case '!': case '#': case '%': case ',': case ':': case ';':
            case '<': case '=': case '>': case '@': case '`': case '~':
                return static_cast<std::uint32_t>(c);
            default:
                break;
            }
        }
        return invalid("invalid escape");
    }

    // \d \D \s \S \w \W, or nothing.
    std::optional<ByteSet> classEscape(int c) {
        // Does not move the cursor; callers step over the letter when they get a set. The
        // complements contain every byte from 0x80 up.
        ByteSet s;
        switch (c) {
        case 'd': return digitSet();
        case 'D': s = digitSet(); return ~s;
        case 's': return spaceSet();
        case 'S': s = spaceSet(); return ~s;
        case 'w': return wordSet();
        case 'W': s = wordSet(); return ~s;
        default: return std::nullopt;
        }
    }

    // The order matters. Set escapes come first, then the forms refused as unsupported, and the
    // rest goes to characterEscape(), which would report \d or \1 as merely invalid. \0 passes
    // through, as it is no back-reference.
    Result<Node> atomEscape() {
        int c = peek();
        if (c == -1) return invalid("\\ at end of pattern");
        if (auto set = classEscape(c)) {
            ++i_;
            return Node::ofSet(*set);
        }
        if (c == 'p' || c == 'P') return unsupported("Unicode property escapes");
        if (c == 'k' || (c >= '1' && c <= '9')) return unsupported("back-references");
        auto cp = characterEscape(false);
        if (!cp) return std::unexpected(cp.error());
        return literal(*cp);
    }

    // Members of a class for the code point range [lo, hi]: the ASCII part,
    // and every non-ASCII byte when the range reaches past ASCII.
    static ByteSet rangeSet(std::uint32_t lo, std::uint32_t hi) {
        ByteSet s;
        // For [z-é], lo is 7A and hi is E9 hex: the loop sets 7A to 7F and stops at the end of
        // ASCII, and the next step adds 80 to FF.
        for (std::uint32_t c = lo; c <= hi && c < 0x80; ++c) s.set(c);
        if (hi >= 0x80)
            for (size_t b = 0x80; b < 0x100; ++b) s.set(b);
        return s;
    }

    // These characters are reserved when doubled inside a class, so [!!] is refused while [!a] is
    // accepted. At the end of the source both peeks give -1, and the default case answers false.
    bool atReservedDouble() const {
        int c = peek();
        if (c != peek(1)) return false;
        switch (c) {
        case '&': case '!': case '#': case '$': case '%': case '*': case '+': case ',': case '.':
        case ':': case ';': case '<': case '=': case '>': case '?': case '@': case '^': case '`':
        case '~':
            return true;
        default:
            return false;
        }
    }

    // One operand of a class: a nested class, a class escape, \q{...}, or
    // a single character.
    Result<ClassItem> classOperand(int depth) {
        int c = peek();
        if (c == -1) return invalid("unterminated character class");
        if (c == '[') {
            ++i_;
            auto nested = characterClass(depth + 1);
            if (!nested) return std::unexpected(nested.error());
            return ClassItem{false, 0, *nested};
        }
        if (c == '\\') {
            ++i_;
            int e = peek();
            if (auto set = classEscape(e)) {
                ++i_;
                return ClassItem{false, 0, *set};
            }
            if (e == 'p' || e == 'P') return unsupported("Unicode property escapes");
            // Each alternative must be exactly one character, because a class matches a single
            // byte: \q{a|b} gives the set {a, b}, while \q{ab} and \q{} are refused.
            if (e == 'q' && peek(1) == '{') {
                i_ += 2;
                ByteSet s;
                for (;;) {
                    size_t length = 0;
                    std::uint32_t cp = 0;
                    while (!eof() && peek() != '|' && peek() != '}') {
                        auto item = classCharacter();
                        if (!item) return std::unexpected(item.error());
                        cp = *item;
                        ++length;
                    }
                    if (length != 1) return unsupported("strings in \\q{...}");
                    s |= rangeSet(cp, cp);
                    if (eat('}')) break;
                    if (!eat('|')) return invalid("unterminated \\q{...}");
                }
                return ClassItem{false, 0, s};
            }
            // Puts the backslash back, so that classCharacter() sees the whole escape.
            --i_;
        }
        auto cp = classCharacter();
        if (!cp) return std::unexpected(cp.error());
        return ClassItem{true, *cp, {}};
    }

    // Also reads the upper end of a range, so a range cannot end in a set: [a-\d] fails because \d
    // is not a character escape.
    Result<std::uint32_t> classCharacter() {
        int c = peek();
        if (c == -1) return invalid("unterminated character class");
        if (c == '\\') {
            ++i_;
            return characterEscape(true);
        }
        switch (c) {
        case '(': case ')': case '[': case ']': case '{': case '}': case '/': case '-': case '|':
            return invalid("invalid set operation in character class");
        default:
            break;
        }
        if (atReservedDouble()) return invalid("invalid set operation in character class");
        return readSourceCodePoint();
    }

    ByteSet itemSet(const ClassItem& item) const {
        ByteSet s = item.isChar ? rangeSet(item.cp, item.cp) : item.set;
        if (item.isChar && item.cp >= 0x80) s.reset();  // one non-ASCII code point: no byte
        return s;
    }

    // After "[": the contents and the closing "]". Case folding comes before
    // the complement, as the "v" flag has it.
    Result<ByteSet> characterClass(int depth) {
        if (depth > kMaxDepth) return unsupported("nested too deeply");
        bool negate = eat('^');
        ByteSet result;
        // An empty class is allowed: [] contains no byte and never matches, and [^] is its
        // complement, all 256 bytes.
        if (!eat(']')) {
            // The first operand is read apart from the rest because what follows it decides the
            // form: "&&" or "--" starts a chain of set operations, anything else a union.
            auto first = classOperand(depth);
            if (!first) return std::unexpected(first.error());
            bool firstIsRange = false;
            ByteSet acc = itemSet(*first);
            // The second test leaves "a--b" to the subtraction below instead of reading "a-" as
            // the start of a range.
            if (first->isChar && peek() == '-' && peek(1) != '-') {
                ++i_;
                auto hi = classCharacter();
                if (!hi) return std::unexpected(hi.error());
                if (*hi < first->cp) return invalid("range out of order in character class");
                acc = rangeSet(first->cp, *hi);
                firstIsRange = true;
            }
            if ((peek() == '&' && peek(1) == '&') || (peek() == '-' && peek(1) == '-')) {
                // A range must be wrapped in a class of its own to be an operand: [a-z&&[x]] is
                // refused, [[a-z]&&[x]] is accepted.
                if (firstIsRange) return invalid("invalid set operation in character class");
                const bool intersect = peek() == '&';
                // A class keeps to the operator it began with; another one ends the loop and fails
                // at the missing "]". [[a-z]--[aeiou]--y] takes six letters away and leaves 20.
                while ((intersect && peek() == '&' && peek(1) == '&') ||
                       (!intersect && peek() == '-' && peek(1) == '-')) {
                    i_ += 2;
                    if (intersect && peek() == '&') return invalid("invalid character in character class");
                    auto operand = classOperand(depth);
                    if (!operand) return std::unexpected(operand.error());
                    if (intersect) acc &= itemSet(*operand);
                    else acc &= ~itemSet(*operand);
                }
                if (!eat(']')) return invalid("invalid set operation in character class");
            } else {
                while (!eat(']')) {
                    if (eof()) return invalid("unterminated character class");
                    // A set operator this late would mix with the union already begun, so [ab&&c]
                    // is refused.
                    if ((peek() == '&' && peek(1) == '&') || (peek() == '-' && peek(1) == '-'))
                        return invalid("invalid set operation in character class");
                    auto item = classOperand(depth);
                    if (!item) return std::unexpected(item.error());
                    if (item->isChar && peek() == '-' && peek(1) != '-') {
                        ++i_;
                        auto hi = classCharacter();
                        if (!hi) return std::unexpected(hi.error());
                        if (*hi < item->cp) return invalid("range out of order in character class");
                        acc |= rangeSet(item->cp, *hi);
                    } else {
                        acc |= itemSet(*item);
                    }
                }
            }
            result = acc;
        }
        // Nested classes were folded and complemented in their own calls. Under "i", [^k] first
        // becomes {K, k} and then excludes both; complementing first would leave K in, and folding
        // would bring k back.
        if (icase_) foldCase(result);
        if (negate) result = ~result;
        return result;
    }
};

// Whether `n` can match without consuming input.
bool nullable(const Node& n) {
    // emit() asks this to decide whether a repeat needs the empty check.
    switch (n.kind) {
    case Kind::Set:
        return false;
    case Kind::Seq:
        for (const Node& k : n.kids)
            if (!nullable(k)) return false;
        return true;
    case Kind::Alt:
        for (const Node& k : n.kids)
            if (nullable(k)) return true;
        return false;
    case Kind::Capture:
        return nullable(n.kids[0]);
    case Kind::Repeat:
        return n.min == 0 || nullable(n.kids[0]);
    default:
        return true;  // empty and zero-width assertions
    }
}

// The capture groups inside `n`, as [first, last]; first > last when none.
std::pair<int, int> captureRange(const Node& n) {
    // Starts as an empty range that the first group found replaces. One pair is enough, because
    // groups are numbered as they open and those inside a node are therefore consecutive.
    std::pair<int, int> range{1 << 30, 0};
    if (n.kind == Kind::Capture) range = {n.index, n.index};
    for (const Node& k : n.kids) {
        auto inner = captureRange(k);
        range.first = std::min(range.first, inner.first);
        range.second = std::max(range.second, inner.second);
    }
    return range;
}

// An upper bound on what emit() will write for the node, worked out on the tree so that compile()
// can refuse a pattern before any repeat is expanded.
std::uint64_t programSize(const Node& n) {
    switch (n.kind) {
    case Kind::Empty:
        return 0;
    case Kind::Set: case Kind::Begin: case Kind::End: case Kind::WordB: case Kind::NotWordB:
        return 1;
    case Kind::Seq: {
        std::uint64_t total = 0;
        for (const Node& k : n.kids) total = satAdd(total, programSize(k));
        return total;
    }
    case Kind::Alt: {
        std::uint64_t total = 0;
        // Two more for the Split and the Jmp of a branch; the last branch has neither, so the
        // count errs on the high side.
        for (const Node& k : n.kids) total = satAdd(total, satAdd(programSize(k), 2));
        return total;
    }
    case Kind::Capture:
        return satAdd(programSize(n.kids[0]), 2);
    case Kind::Look:
        // The Look itself, the Jmp around the body and the Match that ends it.
        return satAdd(programSize(n.kids[0]), 3);
    case Kind::Repeat: {
        // An unbounded repeat is written as min copies and one more inside the loop. The 5 covers
        // a Clear, Split, Mark, Progress and Jmp for each copy. It also gives an empty body a
        // cost, so (?:){1000000} is refused instead of keeping emit() busy.
        std::uint64_t copies = n.max == kBig ? n.min + 1 : n.max;
        return satAdd(satMul(satAdd(programSize(n.kids[0]), 5), copies), 2);
    }
    }
    return kBig;
}

}  // namespace pattern_regexp_internal

using namespace pattern_regexp_internal;

// Each thread carries one array of slots: a start and an end for every group number, then the
// marks. With 2 groups and 1 mark that is 2 * 3 + 1 = 7 slots, the mark being slot 6. No Save is
// written for pair 0, so it stays at -1.
struct PatternRegexp::Program {
    std::vector<Inst> code;
    std::vector<ByteSet> sets;
    int groups = 0;
    int marks = 0;  // progress registers, kept after the capture slots

    size_t slots() const { return static_cast<size_t>(2 * (groups + 1) + marks); }

    // Returns the index, which callers keep to fill in a target once it is known; a reference
    // would not survive the vector's growth.
    int push(Inst inst) {
        code.push_back(inst);
        return static_cast<int>(code.size()) - 1;
    }
    int here() const { return static_cast<int>(code.size()); }

    // Appends code that runs on into whatever is written next when it matches, so parts are joined
    // just by emitting them in turn. `groups` must be set beforehand, because mark slots are
    // numbered after the capture slots.
    void emit(const Node& n) {
        switch (n.kind) {
        case Kind::Empty:
            break;
        case Kind::Set:
            sets.push_back(n.set);
            push({Op::Set, static_cast<int>(sets.size()) - 1, 0});
            break;
        case Kind::Seq:
            for (const Node& k : n.kids) emit(k);
            break;
        // For a|b the code is 0 Split(1, 3), 1 Set a, 2 Jmp 4, 3 Set b. The first target is the
        // preferred one, so branches are tried from left to right.
        case Kind::Alt: {
            std::vector<int> jumps;
            for (size_t k = 0; k < n.kids.size(); ++k) {
                if (k + 1 < n.kids.size()) {
                    int split = push({Op::Split, 0, 0});
                    code[static_cast<size_t>(split)].x = split + 1;
                    emit(n.kids[k]);
                    jumps.push_back(push({Op::Jmp, 0, 0}));
                    code[static_cast<size_t>(split)].y = here();
                } else {
                    emit(n.kids[k]);
                }
            }
            for (int j : jumps) code[static_cast<size_t>(j)].x = here();
            break;
        }
        case Kind::Capture:
            // The even slot holds the start and the odd one the end: group 2 uses slots 4 and 5.
            push({Op::Save, 2 * n.index, 0});
            emit(n.kids[0]);
            push({Op::Save, 2 * n.index + 1, 0});
            break;
        case Kind::Repeat: {
            // Every pass starts with the groups inside it unset.
            const auto [firstGroup, lastGroup] = captureRange(n.kids[0]);
            // The upper end is exclusive, so groups 2 and 3 clear [4, 8). Without the Clear,
            // (?:(a)|b)* over "ab" would still report "a" after the pass that took the b.
            auto body = [&] {
                if (firstGroup <= lastGroup) push({Op::Clear, 2 * firstGroup, 2 * lastGroup + 2});
                emit(n.kids[0]);
            };
            // Counts become copies: a{2,4} is written as Set, Set, Split, Set, Split, Set, and
            // both Splits can leave for index 6.
            for (std::uint64_t k = 0; k < n.min; ++k) body();
            // An optional iteration that matches nothing does not count (the
            // ECMAScript empty check): remember where it started and let it
            // continue only if it moved.
            const bool check = nullable(n.kids[0]) && (n.max == kBig || n.max > n.min);
            // One slot serves all optional copies of this repeat, since each Mark overwrites it
            // before its own Progress reads it.
            const int mark = check ? 2 * (groups + 1) + marks++ : 0;
            auto optionalBody = [&] {
                if (check) push({Op::Mark, mark, 0});
                body();
                if (check) push({Op::Progress, mark, 0});
            };
            if (n.max == kBig) {
                // a* becomes 0 Split(1, 3), 1 Set a, 2 Jmp 0. The targets wait until the end is
                // known; the lazy form swaps them, so that leaving the loop is preferred.
                int loop = push({Op::Split, 0, 0});
                optionalBody();
                push({Op::Jmp, loop, 0});
                int end = here();
                code[static_cast<size_t>(loop)].x = n.greedy ? loop + 1 : end;
                code[static_cast<size_t>(loop)].y = n.greedy ? end : loop + 1;
            } else {
                std::vector<int> splits;
                for (std::uint64_t k = n.min; k < n.max; ++k) {
                    splits.push_back(push({Op::Split, 0, 0}));
                    optionalBody();
                }
                int end = here();
                for (int s : splits) {
                    code[static_cast<size_t>(s)].x = n.greedy ? s + 1 : end;
                    code[static_cast<size_t>(s)].y = n.greedy ? end : s + 1;
                }
            }
            break;
        }
        case Kind::Begin: push({Op::Begin, 0, 0}); break;
        case Kind::End: push({Op::End, 0, 0}); break;
        case Kind::WordB: push({Op::WordB, 0, 0}); break;
        case Kind::NotWordB: push({Op::NotWordB, 0, 0}); break;
        case Kind::Look: {
            // The body is a small program of its own, which look() starts at x and which ends at
            // its own Match. The Jmp right after the Look takes the main thread around it.
            int look = push({Op::Look, 0, n.negate ? 1 : 0});
            int skip = push({Op::Jmp, 0, 0});
            code[static_cast<size_t>(look)].x = here();
            emit(n.kids[0]);
            push({Op::Match, 0, 0});
            code[static_cast<size_t>(skip)].x = here();
            break;
        }
        }
    }
};

namespace {

using Caps = std::vector<std::ptrdiff_t>;
using Program = PatternRegexp::Program;

// One run of the Pike VM over `input`. Threads are kept in priority order,
// so the match found is the one a backtracking matcher would find.
class Vm {
public:
    // The memo is shared with the Vms that look() makes. Its keys hold a position but not the
    // text, so it is good for one input only, and exec() and test() start a new one for each call.
    Vm(const Program& program, std::string_view input, std::map<std::pair<int, size_t>, bool>& memo)
        : p_(program), in_(input), memo_(memo), slots_(program.slots()) {}

    // Runs from `start` at `from`. Anchored runs (lookaheads) only try `from`;
    // others also try every later position until something matches.
    bool run(int start, size_t from, bool anchored, bool firstMatchWins, Caps* out) {
        // A program that begins with "^" can only match at the start.
        if (p_.code[static_cast<size_t>(start)].op == Op::Begin) anchored = true;
        List current(p_.code.size());
        List next(p_.code.size());
        const Caps none(slots_, -1);
        add(current, start, from, none.data());
        bool matched = false;
        for (size_t pos = from;; ++pos) {
            // A new attempt joins behind the threads of earlier starts, so the leftmost start
            // keeps priority. After a match no later start is tried.
            if (pos > from && !matched && !anchored) add(current, start, pos, none.data());
            next.reset();
            for (size_t k = 0; k < current.pcs.size(); ++k) {
                const Inst& inst = p_.code[static_cast<size_t>(current.pcs[k])];
                // Stays valid during the step, because add() below writes to `next` and not to
                // `current`.
                const std::ptrdiff_t* caps = current.caps.data() + k * slots_;
                if (inst.op == Op::Match) {
                    matched = true;
                    // A later match may overwrite this one, since the threads still alive stood
                    // ahead of it and have priority. For a|ab on "ab", the first branch matches
                    // after one byte and the thread of the second is dropped, so the match is "a".
                    if (out) out->assign(caps, caps + slots_);
                    if (firstMatchWins) return true;
                    break;  // lower-priority threads lose
                }
                // Only a Set can get here, as add() queues nothing but Set and Match; so x is a
                // set index.
                if (pos < in_.size() &&
                    p_.sets[static_cast<size_t>(inst.x)][static_cast<unsigned char>(in_[pos])])
                    add(next, current.pcs[k] + 1, pos + 1, caps);
            }
            // Tested after the threads have been looked at, so that a Match reached by the last
            // byte is still seen.
            if (pos >= in_.size()) break;
            // An unanchored run without a match goes on even when no thread is left, because the
            // next position brings a fresh start.
            if (next.pcs.empty() && (matched || anchored)) break;
            std::swap(current, next);
        }
        return matched;
    }

private:
    // Threads waiting on a byte (or at Match), with their capture slots
    // stored one after the other.
    struct List {
        explicit List(size_t size) : mark(size, 0) {}
        std::vector<int> pcs;
        Caps caps;
        // An instruction is in the list when its mark equals `gen`, so raising `gen` clears all
        // marks at once. `gen` starts at 1 because the marks start at 0.
        std::vector<std::uint32_t> mark;
        std::uint32_t gen = 1;
        void reset() {
            pcs.clear();
            caps.clear();
            ++gen;
        }
    };

    struct Frame {
        int pc;
        int slot;  // >= 0: restore work_[slot] to value
        std::ptrdiff_t value;
    };

    // A position past the end counts as no word byte, so \b holds after a final letter.
    bool wordAt(size_t pos) const {
        return pos < in_.size() && isWordByte(static_cast<unsigned char>(in_[pos]));
    }

    // For one input the answer depends only on the body and the position, so it is remembered, and
    // a lookahead met again at the same place is not run again.
    bool look(int start, size_t pos) {
        auto key = std::make_pair(start, pos);
        if (auto it = memo_.find(key); it != memo_.end()) return it->second;
        Vm sub(p_, in_, memo_);
        bool result = sub.run(start, pos, true, true, nullptr);
        memo_[key] = result;
        return result;
    }

    void push(int pc) { stack_.push_back({pc, -1, 0}); }
    // Puts the old value on the stack before writing the new one. Callers push the next
    // instruction after this, so everything reachable from it is followed first and only then is
    // the old value restored.
    void set(int slot, std::ptrdiff_t value) {
        stack_.push_back({0, slot, work_[static_cast<size_t>(slot)]});
        work_[static_cast<size_t>(slot)] = value;
    }

    // Adds the thread at `pc0` and everything reachable from it without
    // consuming input, in priority order. Iterative, with explicit entries
    // that restore a slot once the branch that set it is done.
    void add(List& list, int pc0, size_t pos, const std::ptrdiff_t* caps) {
        work_.assign(caps, caps + slots_);
        stack_.clear();
        push(pc0);
        const auto here = static_cast<std::ptrdiff_t>(pos);
        while (!stack_.empty()) {
            Frame f = stack_.back();
            stack_.pop_back();
            if (f.slot >= 0) {
                work_[static_cast<size_t>(f.slot)] = f.value;
                continue;
            }
            auto upc = static_cast<size_t>(f.pc);
            // The first path to reach an instruction keeps it, and since paths are followed in
            // priority order, that is the preferred one. Dropping the others also ends loops that
            // consume nothing and limits a list to the size of the program.
            if (list.mark[upc] == list.gen) continue;
            list.mark[upc] = list.gen;
            const Inst& inst = p_.code[upc];
            switch (inst.op) {
            case Op::Jmp:
                push(inst.x);
                break;
            case Op::Split:
                // The stack gives back the last entry first, so the preferred target goes on last.
                push(inst.y);
                push(inst.x);
                break;
            case Op::Save:
            case Op::Mark:
                set(inst.x, here);
                push(f.pc + 1);
                break;
            case Op::Clear:
                for (int slot = inst.x; slot < inst.y; ++slot) set(slot, -1);
                push(f.pc + 1);
                break;
            case Op::Progress:
                // The slot holds the position where this pass began. If that is still the
                // position, the pass consumed nothing and the thread ends here; the Split before
                // it still offers the way out.
                if (work_[static_cast<size_t>(inst.x)] != here) push(f.pc + 1);
                break;
            // "^" and "$" hold only at the two ends of the whole input, not at line breaks.
            case Op::Begin:
                if (pos == 0) push(f.pc + 1);
                break;
            case Op::End:
                if (pos == in_.size()) push(f.pc + 1);
                break;
            case Op::WordB:
            case Op::NotWordB: {
                // Outside the input counts as no word. In "ab cd", position 2 lies between b and a
                // space and is a boundary; position 1 lies between two letters and is not.
                bool boundary = (pos > 0 && wordAt(pos - 1)) != wordAt(pos);
                if (boundary == (inst.op == Op::WordB)) push(f.pc + 1);
                break;
            }
            // y is 1 for a negative lookahead, so the thread goes on when the answer and the flag
            // differ: for (?!a) before a "b" the answer is false, the flag is true, and it
            // continues.
            case Op::Look: {
                // look() runs another Vm, which leaves this one's state alone.
                if (look(inst.x, pos) != (inst.y != 0)) push(f.pc + 1);
                break;
            }
            case Op::Set:
            case Op::Match:
                // Both vectors grow together, which is why thread k finds its slots at k * slots_.
                list.pcs.push_back(f.pc);
                list.caps.insert(list.caps.end(), work_.begin(), work_.end());
                break;
            }
        }
    }

    const Program& p_;
    std::string_view in_;
    std::map<std::pair<int, size_t>, bool>& memo_;
    size_t slots_;
    // Working space of add(), filled anew at the start of each call.
    std::vector<Frame> stack_;
    Caps work_;
};

}  // namespace

// Parses, checks the size, then emits, in that order, because emit() expands repeats without a
// limit of its own. The first failure is returned and no program is made.
Result<PatternRegexp> PatternRegexp::compile(std::string_view source, bool ignoreCase) {
    Parser parser(source, ignoreCase);
    auto tree = parser.parse();
    if (!tree) return std::unexpected(tree.error());
    // For a{3333} the estimate is (1 + 5) * 3333 + 2 = 20000, which just passes; a{3334} gives
    // 20006 and is refused.
    if (programSize(*tree) > kMaxProgram) return fail("unsupported regular expression: too large");
    auto program = std::make_shared<Program>();
    // Has to come before emit(), which places the mark slots by this number.
    program->groups = parser.groups();
    program->emit(*tree);
    program->push({Op::Match, 0, 0});
    PatternRegexp re;
    re.program_ = std::move(program);
    return re;
}

// Finds the leftmost match anywhere in the input; a pattern meant for the whole input needs its
// own "^" and "$". The result has one entry for each capture group, starting with group 1, and is
// empty but present when a pattern without groups matches. An object without a program matches
// nothing.
std::optional<std::vector<std::optional<std::string>>> PatternRegexp::exec(std::string_view input) const {
    if (!program_) return std::nullopt;
    std::map<std::pair<int, size_t>, bool> memo;
    Vm vm(*program_, input, memo);
    Caps caps;
    if (!vm.run(0, 0, false, false, &caps)) return std::nullopt;
    std::vector<std::optional<std::string>> groups;
    for (int g = 1; g <= program_->groups; ++g) {
        auto start = caps[static_cast<size_t>(2 * g)];
        auto end = caps[static_cast<size_t>(2 * g + 1)];
        // A group that took no part in the match still has -1 in its slots and is reported as
        // nullopt, which differs from a group that matched the empty string.
        if (start < 0 || end < start) groups.emplace_back(std::nullopt);
        else groups.emplace_back(std::string(input.substr(static_cast<size_t>(start),
                                                          static_cast<size_t>(end - start))));
    }
    return groups;
}

// Needs neither the groups nor the preferred match, so the run stops at the first Match it meets.
bool PatternRegexp::test(std::string_view input) const {
    if (!program_) return false;
    std::map<std::pair<int, size_t>, bool> memo;
    Vm vm(*program_, input, memo);
    return vm.run(0, 0, false, true, nullptr);
}

std::size_t PatternRegexp::groupCount() const {
    return program_ ? static_cast<std::size_t>(program_->groups) : 0;
}

}  // namespace pelo
