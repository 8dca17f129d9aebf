/*
 * Converts byte strings to and from percent-encoded form, and repairs or checks UTF-8. Encoding
 * passes over the input once and asks one membership test, byte by byte, whether to copy or
 * escape. Decoding may yield bytes that are not UTF-8, so text taken from it needs the lossy
 * decoder next. That decoder is a small state machine which rebuilds its output through
 * appendUtf8, and the validity check rests on it.
 */
#include "base/percent.hpp"

#include <cstdint>

namespace pelo {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

// Gives -1 for a non-digit, so percentDecode can test both digits before it consumes them.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}


constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// The caller must pass a scalar value, as surrogates and values above U+10FFFF are not filtered
// here. U+20AC takes the third branch and becomes E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool inPercentEncodeSet(unsigned char b, PercentEncodeSet set) {
    if (b < 0x20 || b > 0x7E) return true;
    // The order of the cases matters: a set tests its own additions, then falls through to the set
    // it extends. Under Component, ';' misses the first list and is found under Userinfo.
    switch (set) {
    case PercentEncodeSet::C0Control:
        return false;
    case PercentEncodeSet::Fragment:
        return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case PercentEncodeSet::SpecialQuery:
        if (b == '\'') return true;
        [[fallthrough]];
    case PercentEncodeSet::Query:
        return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
    case PercentEncodeSet::Component:
        if (b == '$' || b == '%' || b == '&' || b == '+' || b == ',') return true;
        [[fallthrough]];
    case PercentEncodeSet::Userinfo:
        if (b == '/' || b == ':' || b == ';' || b == '=' || b == '@' || b == '[' || b == '\\' ||
            b == ']' || b == '|')
            return true;
        [[fallthrough]];
    case PercentEncodeSet::Path:
        return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>' || b == '?' || b == '^' ||
               b == '`' || b == '{' || b == '}';
    }
    return true;
}

void percentEncodeAppend(std::string& out, std::string_view input, PercentEncodeSet set) {
    for (char ch : input) {
        // Where char is signed, a byte such as 0xC3 would otherwise turn negative and index
        // kHexUpper out of range.
        auto b = static_cast<unsigned char>(ch);
        if (inPercentEncodeSet(b, set)) {
            out += '%';
            out += kHexUpper[b >> 4];
            out += kHexUpper[b & 0xF];
        } else {
            out += ch;
        }
    }
}

std::string percentEncode(std::string_view input, PercentEncodeSet set) {
    std::string out;
    out.reserve(input.size());
    percentEncodeAppend(out, input, set);
    return out;
}

std::string percentDecode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        // The size test keeps a cut-off "%4" as written. "%41" gives 4 * 16 + 1 = 65, 'A'; the
        // output is not scanned again, so "%2541" gives "%41".
        if (input[i] == '%' && i + 2 < input.size() && hexValue(input[i + 1]) >= 0 &&
            hexValue(input[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(input[i + 1]) * 16 + hexValue(input[i + 2]));
            i += 2;
        } else {
            out += input[i];
        }
    }
    return out;
}

std::string utf8Lossy(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    std::uint32_t cp = 0;
    int needed = 0;
    int seen = 0;
    // Bounds for the next continuation byte; some lead bytes narrow them for the byte that
    // follows.
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    for (size_t i = 0; i < input.size();) {
        auto b = static_cast<unsigned char>(input[i]);
        if (needed == 0) {
            ++i;
            if (b < 0x80) {
                out += static_cast<char>(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
                cp = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                // After E0 a byte below A0 would be an overlong form, and after ED one above 9F
                // would be a surrogate.
                if (b == 0xE0) lower = 0xA0;
                if (b == 0xED) upper = 0x9F;
                needed = 2;
                cp = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                // F0 needs at least 90 to avoid an overlong form; F4 stops at 8F because Unicode
                // ends at U+10FFFF.
                if (b == 0xF0) lower = 0x90;
                if (b == 0xF4) upper = 0x8F;
                needed = 3;
                cp = b & 0x07;
            } else {
                out += kReplacement;
            }
            continue;
        }
        if (b < lower || b > upper) {
            // The sequence so far is a maximal ill-formed subpart: replace it
            // and look at this byte again as the start of something new.
            cp = 0;
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            out += kReplacement;
            continue;
        }
        ++i;
        lower = 0x80;
        upper = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        if (++seen == needed) {
            appendUtf8(out, cp);
            cp = 0;
            needed = seen = 0;
        }
    }
    // Input that ends inside a sequence gets one replacement for the whole tail.
    if (needed != 0) out += kReplacement;
    return out;
}

bool isValidUtf8(std::string_view input) {
    // Cheap path for ASCII, then a full decode.
    bool ascii = true;
    for (char c : input)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    // Decoding returns well-formed input byte for byte, a real U+FFFD included, and alters
    // anything else.
    return ascii || utf8Lossy(input) == input;
}

std::string encodeUriComponent(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (char ch : input) {
        auto b = static_cast<unsigned char>(ch);
        // These are the bytes that PercentEncodeSet::Component also leaves alone, written as an
        // allow-list.
        bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                    b == '-' || b == '_' || b == '.' || b == '!' || b == '~' || b == '*' ||
                    b == '\'' || b == '(' || b == ')';
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += kHexUpper[b >> 4];
            out += kHexUpper[b & 0xF];
        }
    }
    return out;
}

}  // namespace pelo
