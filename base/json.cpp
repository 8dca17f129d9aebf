/*
 * Reads and writes JSON through two hand-written fast paths and leaves what they give up on to the
 * JSON library. FastReader and FastWriter answer yes or no; on a no, parseJson and writeJson drop
 * the partial result and run the library over the whole input, which supplies the value or the
 * error text. A fast path may thus refuse valid input at the cost of time, but must not accept
 * what the library would reject or read differently. The byte tests at the top serve both
 * directions, while writeByteArray works alone from a table.
 */
#include "base/json.hpp"

#include "base/percent.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace pelo {

namespace {

// Where nesting first goes past the limit, as line and column; nullopt when
// it never does. Brackets inside strings do not count, nor anything after a
// NUL byte: the library's reader ends the text there.
std::optional<std::pair<size_t, size_t>> tooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false, escaped = false;
    size_t line = 1, column = 0;
    for (char c : text) {
        if (c == '\0') break;
        // Counted before the newline test, so the first byte of a line is column 1. Bytes are
        // counted, not characters.
        ++column;
        if (c == '\n') {
            ++line;
            column = 0;
        }
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Exactly kMaxJsonDepth open levels pass; the bracket that opens one more is the one
            // reported.
            if (++depth > kMaxJsonDepth) return std::pair{line, column};
        } else if (c == ']' || c == '}') {
            // Brackets are not paired by kind: "[}" counts as back to zero, and the mismatch is
            // left for the parser to report.
            --depth;
        }
    }
    return std::nullopt;
}

// ---- bytes eight at a time -------------------------------------------------------

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
// Multiplying kOnes by a byte value repeats it in all eight bytes; kHighs picks the top bit of
// each, where the tests below leave their answer.
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether any of eight bytes is a control character, a quote, a backslash
// or not ASCII: the bytes a string's text cannot be copied over blindly.
// (The tests may report a byte next to a real one too; the caller then
// looks at the bytes one by one.)
inline bool needsAttention(const char* p) {
    std::uint64_t v;
    // memcpy because p may have any alignment. Eight bytes must be readable, which the callers
    // check against their end pointer.
    std::memcpy(&v, p, 8);
    // XOR turns a matching byte into 0, and (x - 1) & ~x then sets the top bit for a 0. A quote
    // gives 0x00 - 1 = 0xFF, top bit set; an "a" gives 0x61 ^ 0x22 = 0x43, and 0x42 & 0xBC is 0. A
    // borrow out of a matching byte can spill into its neighbour, which is where the extra reports
    // come from.
    const std::uint64_t quote = v ^ (kOnes * '"');
    const std::uint64_t backslash = v ^ (kOnes * '\\');
    const std::uint64_t control = (v - kOnes * 0x20) & ~v;
    // v itself is part of the union because a byte that is not ASCII has its own top bit set.
    return ((control | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | v) & kHighs) != 0;
}

// The exact form of the same test for one byte. It has to agree with needsAttention, or the word
// loop would skip bytes that need handling. 0x7F is plain: JSON allows it unescaped.
inline bool plainByte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// The length of the well-formed UTF-8 sequence at p (its first byte not
// ASCII), or 0 when it is not one: no overlong forms, no surrogates, nothing
// past U+10FFFF.
inline std::size_t utf8Sequence(const unsigned char* p, const unsigned char* end) {
    const std::size_t left = static_cast<std::size_t>(end - p);
    const unsigned char c = p[0];
    // Checks the bounds too, so a sequence cut off by the end gives 0 without a read past it. The
    // narrowed second-byte ranges below carry the rules: after 0xE0 or 0xF0 a lower byte would be
    // overlong, after 0xED a higher one would be a surrogate, after 0xF4 a higher one would pass
    // U+10FFFF.
    auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < left && p[i] >= lo && p[i] <= hi;
    };
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// ---- the reader ---------------------------------------------------------------------

// Reads RFC 8259 JSON as the library reads it: the same grammar, numbers
// typed the same way (unsigned, signed, then floating point), the last of
// repeated members kept in the place of the first. It gives up (false) on
// anything else, the library's quirks included, and leaves the error text
// to the library.
class FastReader {
public:
    // Holds two pointers into the text and no copy, so the text must outlive the reader. Position
    // and depth are not reset, so one reader is good for one document.
    explicit FastReader(std::string_view text)
        : p_(text.data()), end_(text.data() + text.size()) {}

    bool document(Json& out) {
        // The library skips such a mark by itself, so the text is handed over to it; no JSON value
        // starts with this byte.
        if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) return false;  // a byte-order mark
        skipSpace();
        if (!value(out)) return false;
        skipSpace();
        // Anything but white space after the value is refused: "1 2" stops at the 2.
        return p_ == end_;
    }

private:
    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        return true;
    }

    // On true, p_ is just past the value. On false, p_ and out may be left in any half-done
    // condition (out is set to true before "trux" is found to be wrong), because the failure goes
    // all the way up and the value is dropped.
    bool value(Json& out) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{': return object(out);
            case '[': return array(out);
            case '"': {
                std::string s;
                if (!string(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't': out = true; return literal("true");
            case 'f': out = false; return literal("false");
            case 'n': out = nullptr; return literal("null");
            default: return number(out);
        }
    }

    // Bounds the recursion of value, array and object, and so the stack they use. It admits as
    // many levels as tooDeep does. Failing paths leave the count raised, since the reader is not
    // used again.
    bool enter() { return ++depth_ <= kMaxJsonDepth; }

    bool array(Json& out) {
        ++p_;
        if (!enter()) return false;
        out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            --depth_;
            return true;
        }
        for (;;) {
            skipSpace();
            // The element is made first and filled in place. The reference stays valid during the
            // call, because nested values grow their own containers and not this one.
            items.emplace_back();
            if (!value(items.back())) return false;
            skipSpace();
            if (p_ == end_) return false;
            // A trailing comma needs no test of its own: in "[1,]" the next round calls value on
            // "]", which ends in number and is refused there.
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ != ']') return false;
            ++p_;
            --depth_;
            return true;
        }
    }

    bool object(Json& out) {
        ++p_;
        if (!enter()) return false;
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        // Past a few members, repeated names are found through an index
        // rather than by walking the members.
        std::unordered_map<std::string, std::size_t> index;
        skipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            --depth_;
            return true;
        }
        for (;;) {
            skipSpace();
            // Also refuses a trailing comma: after {"a":1, the loop comes back here and finds "}"
            // where a name must start.
            if (p_ == end_ || *p_ != '"') return false;
            std::string name;
            if (!string(name)) return false;
            skipSpace();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            skipSpace();
            // Read into a local because place decides afterwards whether it becomes a new member
            // or replaces an earlier one.
            Json item;
            if (!value(item)) return false;
            place(members, index, std::move(name), std::move(item));
            skipSpace();
            if (p_ == end_) return false;
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ != '}') return false;
            ++p_;
            --depth_;
            return true;
        }
    }

    static void place(Json::object_t& members, std::unordered_map<std::string, std::size_t>& index, std::string name,
                      Json item) {
        // Up to this many members a walk finds a repeated name; larger objects go through the
        // index, so that an object with very many members does not take quadratic time.
        constexpr std::size_t kWalk = 16;
        if (members.size() < kWalk) {
            for (auto& [key, existing] : members)
                if (key == name) {
                    // {"a":1,"b":2,"a":3} ends as a = 3, b = 2: the value is the later one, the
                    // position the earlier one.
                    existing = std::move(item);
                    return;
                }
            // emplace_back does not look for the name, so the search before it is what keeps names
            // unique.
            members.emplace_back(std::move(name), std::move(item));
            return;
        }
        // Filled on the first call that finds 16 members present, with positions 0 to 15. From
        // then on the emplace below keeps it in step, and the positions stay right because members
        // are never removed or moved to another place.
        if (index.empty())
            for (std::size_t i = 0; i < members.size(); ++i) index.emplace((members.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
        // The index takes a copy of the name, which is still needed for the member itself. The
        // stored position is the one the new member is about to get; when the name is known, at
        // points to its existing position instead.
        auto [at, added] = index.emplace(name, members.size());
        if (!added) {
            (members.begin() + static_cast<std::ptrdiff_t>(at->second))->second = std::move(item);
            return;
        }
        members.emplace_back(std::move(name), std::move(item));
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Four hex digits after "\u".
    bool hex4(std::uint32_t& out) {
        // Checked before any digit is read, so a text that ends inside the escape is refused
        // without reading past it. p_ moves only once all four digits are good.
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(p_[i]);
            if (d < 0) return false;
            out = out << 4 | static_cast<std::uint32_t>(d);
        }
        p_ += 4;
        return true;
    }

    bool string(std::string& out) {
        ++p_;  // the opening quote
        for (;;) {
            // Each round copies one run of plain bytes in a single append and then deals with the
            // byte that ended it. The word loop stops early on a false report or with fewer than
            // eight bytes left; the byte loop then finds the true end of the run.
            const char* run = p_;
            while (end_ - p_ >= 8 && !needsAttention(p_)) p_ += 8;
            while (p_ != end_ && plainByte(static_cast<unsigned char>(*p_))) ++p_;
            out.append(run, p_);
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            // JSON does not allow a raw control character inside a string; it has to be escaped.
            if (c < 0x20) return false;
            if (c == '\\') {
                if (!escape(out)) return false;
                continue;
            }
            // Quote, backslash, control and plain bytes have been dealt with, so the byte here is
            // 0x80 or above, as utf8Sequence expects.
            const std::size_t n = utf8Sequence(reinterpret_cast<const unsigned char*>(p_),
                                               reinterpret_cast<const unsigned char*>(end_));
            if (n == 0) return false;
            out.append(p_, n);
            p_ += n;
        }
    }

    bool escape(std::string& out) {
        ++p_;
        if (p_ == end_) return false;
        const char c = *p_++;
        switch (c) {
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case '/': out += '/'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            default: return false;
        }
        std::uint32_t unit;
        if (!hex4(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate first
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, unit);
        return true;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool number(Json& out) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_) return false;
        // Nothing may follow a leading zero but a fraction or an exponent. In "01" the number ends
        // after the 0, and the caller then refuses the 1.
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ != end_ && digit(*p_)) ++p_;
        } else {
            return false;
        }
        // The spelling decides the type, not the value: 1.0 and 1e2 are floating point although
        // they are whole numbers.
        bool integer = true;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !digit(*p_)) return false;
            while (p_ != end_ && digit(*p_)) ++p_;
            integer = false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !digit(*p_)) return false;
            while (p_ != end_ && digit(*p_)) ++p_;
            integer = false;
        }
        if (integer) {
            // Only a minus sign leads to the signed type: 5 is stored unsigned, -5 signed.
            // 18446744073709551615 still fits the unsigned type; one more makes from_chars report
            // a range error and the number goes on to the floating-point reading.
            if (negative) {
                std::int64_t v = 0;
                auto [at, ec] = std::from_chars(start, p_, v);
                if (ec == std::errc() && at == p_) {
                    out = v;
                    return true;
                }
            } else {
                std::uint64_t v = 0;
                auto [at, ec] = std::from_chars(start, p_, v);
                if (ec == std::errc() && at == p_) {
                    out = v;
                    return true;
                }
            }
            // Too large for either: read as floating point, as the library does.
        }
        double v = 0;
        auto [at, ec] = std::from_chars(start, p_, v);
        if (ec != std::errc() || at != p_) {
            // Out of range: the C library's reading decides (0 for an
            // underflow, infinity for an overflow).
            const std::string token(start, p_);
            // strtod needs a terminating NUL, which a slice of the input does not have, hence the
            // copied token.
            v = std::strtod(token.c_str(), nullptr);
        }
        // JSON has no infinity. 1e999 is refused here, so the library words the error, while
        // 1e-999 has become 0 and is accepted.
        if (!std::isfinite(v)) return false;
        out = v;
        return true;
    }

    const char* p_;
    const char* end_;
    int depth_ = 0;
};

// ---- the writer ---------------------------------------------------------------------

// Writes as `dump()` does (compact, no ASCII escaping); false on a string
// that is not valid UTF-8, which the library's writer then reports.
class FastWriter {
public:
    explicit FastWriter(std::string& out) : out_(out) {}

    // Appends as it goes, so after a false the text holds an unfinished part that the caller must
    // not use.
    bool value(const Json& v) {
        switch (v.type()) {
            case Json::value_t::object: {
                out_ += '{';
                bool first = true;
                for (const auto& [name, item] : v.get_ref<const Json::object_t&>()) {
                    if (!first) out_ += ',';
                    first = false;
                    // Names get the same UTF-8 check and escaping as string values, and a bad name
                    // fails the whole write.
                    if (!string(name)) return false;
                    out_ += ':';
                    if (!value(item)) return false;
                }
                out_ += '}';
                return true;
            }
            case Json::value_t::array: {
                out_ += '[';
                bool first = true;
                for (const auto& item : v.get_ref<const Json::array_t&>()) {
                    if (!first) out_ += ',';
                    first = false;
                    if (!value(item)) return false;
                }
                out_ += ']';
                return true;
            }
            case Json::value_t::string: return string(v.get_ref<const std::string&>());
            case Json::value_t::boolean: out_ += v.get<bool>() ? "true" : "false"; return true;
            case Json::value_t::null: out_ += "null"; return true;
            // Kept apart from the signed case: a value above the signed maximum would come out
            // negative if it were read as int64_t.
            case Json::value_t::number_unsigned: return integer(v.get<std::uint64_t>());
            case Json::value_t::number_integer: return integer(v.get<std::int64_t>());
            default: out_ += v.dump(); return true;  // floating point and the rest: the library's form
        }
    }

private:
    template <typename Int>
    bool integer(Int n) {
        // The longest 64-bit values, 18446744073709551615 and -9223372036854775808, take 20
        // characters, so to_chars cannot run out of room and its error code needs no test.
        char buffer[24];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
        out_.append(buffer, end);
        return true;
    }

    bool string(const std::string& s) {
        out_ += '"';
        const char* p = s.data();
        const char* end = p + s.size();
        for (;;) {
            // The same scan as in FastReader's string: whole runs are copied at once, and only the
            // byte that ends a run is looked at.
            const char* run = p;
            while (end - p >= 8 && !needsAttention(p)) p += 8;
            while (p != end && plainByte(static_cast<unsigned char>(*p))) ++p;
            out_.append(run, p);
            if (p == end) break;
            const auto c = static_cast<unsigned char>(*p);
            if (c >= 0x80) {
                const std::size_t n = utf8Sequence(reinterpret_cast<const unsigned char*>(p),
                                                   reinterpret_cast<const unsigned char*>(end));
                if (n == 0) return false;
                out_.append(p, n);
                p += n;
                continue;
            }
            // Steps past the byte before its escape is written, so the next run starts behind it
            // and the raw byte is not copied as well.
            ++p;
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default: {
                    static constexpr char kHex[] = "0123456789abcdef";
                    const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                    out_.append(escaped, sizeof escaped);
                }
            }
        }
        out_ += '"';
        return true;
    }

    std::string& out_;
};

}  // namespace

Result<Json> parseJsonWithLibrary(std::string_view text) {
    // Checked before parsing, so a text nested too deeply gets this message even if it is also
    // malformed somewhere earlier.
    if (auto at = tooDeep(text))
        return fail("recursion limit exceeded at line " + std::to_string(at->first) + " column " +
                    std::to_string(at->second));
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        return fail(e.what());
    }
}

Result<Json> parseJson(std::string_view text) {
    Json value;
    if (FastReader(text).document(value)) return value;
    return parseJsonWithLibrary(text);
}

Result<std::string> writeJsonWithLibrary(const Json& value) {
    try {
        // dump throws on a string that is not valid UTF-8; the exception is turned into an Error
        // here and does not reach the caller.
        return value.dump();
    } catch (const Json::exception& e) {
        return fail(e.what());
    }
}

Result<std::string> writeJson(const Json& value) {
    std::string text;
    // Two more for the quotes. This is enough for a string without escapes; with escapes the text
    // still grows as needed.
    if (value.is_string()) text.reserve(value.get_ref<const std::string&>().size() + 2);
    if (FastWriter(text).value(value)) return text;
    return writeJsonWithLibrary(value);
}

std::string writeByteArray(std::span<const std::uint8_t> bytes) {
    // Each byte's decimal digits and a comma after them, read four at a time.
    struct Table {
        // Four characters hold the longest entry, such as "255,". Entries carry no terminating
        // NUL, so their length has to come from the other array.
        char text[256][4];
        std::uint8_t length[256];
    };
    static constexpr Table kTable = [] {
        Table t{};
        for (int b = 0; b < 256; ++b) {
            int n = 0;
            if (b >= 100) t.text[b][n++] = static_cast<char>('0' + b / 100);
            if (b >= 10) t.text[b][n++] = static_cast<char>('0' + b / 10 % 10);
            t.text[b][n++] = static_cast<char>('0' + b % 10);
            t.text[b][n++] = ',';
            t.length[b] = static_cast<std::uint8_t>(n);
        }
        return t;
    }();
    // Needs its own answer: with no byte written, the last step would overwrite the opening
    // bracket.
    if (bytes.empty()) return "[]";
    // Every byte takes at most four characters; the last comma becomes "]".
    std::string out(1 + bytes.size() * 4, '\0');
    char* at = out.data();
    *at++ = '[';
    for (const std::uint8_t b : bytes) {
        // Copies four characters whatever the entry's length, as a fixed size is cheap; the next
        // entry overwrites the surplus. It stays inside the buffer, because the bytes before have
        // used at most four characters each.
        std::memcpy(at, kTable.text[b], 4);
        at += kTable.length[b];
    }
    // For 7, 42, 255 the buffer has 13 characters and "[7,42,255," fills 10 of them; the last
    // comma becomes "]" and the resize cuts off the other 3.
    at[-1] = ']';
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

}  // namespace pelo
