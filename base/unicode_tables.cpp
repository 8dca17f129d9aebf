// UTS #46 processing and character properties over the generated tables.
// The processing follows what ICU's UTS #46 implementation does with the
// options the URL parser uses, so that builds with and without ICU agree.
#include "base/unicode_tables.hpp"

#include <algorithm>
#include <cstdint>

#include "base/percent.hpp"
#include "base/unicode.hpp"
#include "base/unicode_data.hpp"

namespace pelo::unicode::tables {

namespace {

using data::Range;
using data::ValueRange;

// Finds the run that holds c, or returns null. upper_bound gives the first run that starts after
// c, so the one before it is the sole candidate; this needs a sorted table without overlaps. With
// runs 41..5A and 61..7A, c = 5F steps back to 41..5A and fails the test against last.
template <class T>
const T* findRun(const T* table, std::size_t count, char32_t c) {
    const T* end = table + count;
    const T* it = std::upper_bound(table, end, c, [](char32_t v, const T& r) { return v < r.first; });
    if (it == table) return nullptr;
    --it;
    return c <= it->last ? it : nullptr;
}

bool inRanges(const Range* table, std::size_t count, char32_t c) { return findRun(table, count, c) != nullptr; }

// The last argument stands for the code points the table leaves out, such as class 0 for
// combiningClass and L for bidiClass.
int valueOf(const ValueRange* table, std::size_t count, char32_t c, int otherwise) {
    const ValueRange* run = findRun(table, count, c);
    return run ? run->value : otherwise;
}

// ---- normalisation ------------------------------------------------------------

constexpr char32_t kHangulBase = 0xAC00, kLeadBase = 0x1100, kVowelBase = 0x1161, kTrailBase = 0x11A7;
// 11172 is 19 leading consonants * 21 vowels * 28 trailing choices, where choice 0 is no trailing
// consonant; that is why kTrailBase sits one below the first of them.
constexpr char32_t kVowelCount = 21, kTrailCount = 28, kSyllableCount = 11172;

int combiningClass(char32_t c) { return valueOf(data::kCombiningClasses, data::kCombiningClassesCount, c, 0); }

// Appends what UTS #46 maps `c` to, fully decomposed.
void appendMapped(std::u32string& out, char32_t c) {
    // Hangul syllables are split by arithmetic, not by table. U+D55C has index 10588: 10588 / 588
    // = 18 gives U+1112, the remainder 4 gives vowel 0, U+1161, and 10588 % 28 = 4 gives U+11AB.
    if (c >= kHangulBase && c < kHangulBase + kSyllableCount) {
        const char32_t index = c - kHangulBase;
        out += kLeadBase + index / (kVowelCount * kTrailCount);
        out += kVowelBase + (index % (kVowelCount * kTrailCount)) / kTrailCount;
        if (index % kTrailCount != 0) out += kTrailBase + index % kTrailCount;
        return;
    }
    const data::Mapping* run = findRun(data::kMappings, data::kMappingsCount, c);
    if (run == nullptr) {
        out += c;
        return;
    }
    switch (static_cast<data::MappingKind>(run->kind)) {
    // The error is carried in the text itself: domainToAscii refuses a label that holds U+FFFD.
    case data::MappingKind::Disallowed: out += U'\uFFFD'; break;
    case data::MappingKind::Ignored: break;
    case data::MappingKind::Sequence: out.append(data::kMappingPool + run->offset, run->length); break;
    }
}

char32_t compose(char32_t first, char32_t second) {
    // Hangul: leading consonant + vowel, then LV syllable + trailing consonant.
    if (first >= kLeadBase && first < kLeadBase + 19 && second >= kVowelBase && second < kVowelBase + kVowelCount)
        return kHangulBase + ((first - kLeadBase) * kVowelCount + (second - kVowelBase)) * kTrailCount;
    // A remainder of 0 means the syllable has no trailing consonant yet, so U+AC00 + U+11A8 gives
    // U+AC01, while U+AC01 takes no further one.
    if (first >= kHangulBase && first < kHangulBase + kSyllableCount && (first - kHangulBase) % kTrailCount == 0 &&
        second > kTrailBase && second < kTrailBase + kTrailCount)
        return first + (second - kTrailBase);
    const data::Composition* end = data::kCompositions + data::kCompositionsCount;
    const data::Composition* it = std::lower_bound(
        data::kCompositions, end, std::pair{first, second}, [](const data::Composition& c, const auto& key) {
            return c.first < key.first || (c.first == key.first && c.second < key.second);
        });
    if (it != end && it->first == first && it->second == second) return it->composite;
    return 0;
}

// Canonical ordering and composition of a fully decomposed string.
void composeInPlace(std::u32string& s) {
    // Canonical ordering: a stable sort of every run of non-starters.
    for (size_t i = 0; i < s.size();) {
        if (combiningClass(s[i]) == 0) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < s.size() && combiningClass(s[j]) != 0) ++j;
        // Stability keeps marks of equal class in their written order, which carries meaning.
        // U+0301 (class 230) before U+0323 (class 220) is swapped.
        std::stable_sort(s.begin() + static_cast<std::ptrdiff_t>(i), s.begin() + static_cast<std::ptrdiff_t>(j),
                         [](char32_t a, char32_t b) { return combiningClass(a) < combiningClass(b); });
        i = j;
    }
    if (s.empty()) return;
    // Canonical composition.
    size_t starter = 0;
    bool haveStarter = combiningClass(s[0]) == 0;
    int lastClass = haveStarter ? 0 : 256;
    size_t write = 1;
    for (size_t read = 1; read < s.size(); ++read) {
        const char32_t c = s[read];
        const int cc = combiningClass(c);
        // A character kept with class 0 becomes the starter, so lastClass 0
        // means c follows the starter directly; otherwise a kept character
        // of the same or a higher class blocks c from it.
        if (haveStarter && (lastClass < cc || lastClass == 0)) {
            // A composed c is dropped and lastClass stays as it was, so the next mark can join the
            // new composite: a, U+0323, U+0302 becomes U+1EA1 and then U+1EAD.
            if (char32_t composite = compose(s[starter], c)) {
                s[starter] = composite;
                continue;
            }
        }
        if (cc == 0) {
            starter = write;
            haveStarter = true;
        }
        lastClass = cc;
        s[write++] = c;
    }
    s.resize(write);
}

// ---- punycode (RFC 3492) ----------------------------------------------------------

constexpr std::int32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700, kInitialBias = 72,
                       kInitialN = 0x80;
constexpr std::int32_t kMax = 0x7FFFFFFF;

// Sets the bias for the next number from the size of the last one, with heavier damping on the
// first. The loop divides by 35 while delta exceeds 455. length counts the character just handled,
// so it is at least 1. A first delta of 745 with length 6 gives 745 / 700 = 1 and a bias of 36 /
// 39 = 0.
std::int32_t adaptBias(std::int32_t delta, std::int32_t length, bool firstTime) {
    delta = firstTime ? delta / kDamp : delta / 2;
    delta += delta / length;
    std::int32_t k = 0;
    for (; delta > ((kBase - kTMin) * kTMax) / 2; k += kBase) delta /= kBase - kTMin;
    return k + ((kBase - kTMin + 1) * delta) / (delta + kSkew);
}

// The digit of a code unit. As in ICU, only the unit's low byte is looked at.
std::int32_t digitOf(char16_t unit) {
    const auto b = static_cast<std::uint8_t>(unit);
    if (b >= '0' && b <= '9') return b - '0' + 26;
    if (b >= 'a' && b <= 'z') return b - 'a';
    if (b >= 'A' && b <= 'Z') return b - 'A';
    return -1;
}

char digitChar(std::int32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// Clamps k - bias to 1..26, so kBase - t is at least 10 and can be divided by. With bias 72, k =
// 36 and k = 72 give 1 and k = 108 gives 26.
std::int32_t threshold(std::int32_t k, std::int32_t bias) {
    const std::int32_t t = k - bias;
    if (t < kTMin) return kTMin;
    if (k >= bias + kTMax) return kTMax;
    return t;
}

std::u16string toUtf16(std::u32string_view s) {
    std::u16string out;
    for (char32_t c : s) {
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// ---- validity -------------------------------------------------------------------------

// ICU's UCharDirection numbers.
enum Bidi { L = 0, R = 1, EN = 2, ES = 3, ET = 4, AN = 5, CS = 6, B = 7, S = 8, WS = 9, ON = 10, AL = 13, NSM = 17, BN = 18 };
constexpr std::uint32_t bit(int b) { return 1u << b; }

int bidiClass(char32_t c) { return valueOf(data::kBidiClasses, data::kBidiClassesCount, c, L); }

// ok and rtl are kept apart because a broken rule counts against the domain only when some label
// in it is rtl.
struct BidiVerdict {
    bool ok = true;
    bool rtl = false;  // the label has R, AL or AN
};

// The bidi rule of RFC 5893 for one non-empty label.
BidiVerdict checkBidi(std::u32string_view label) {
    BidiVerdict v;
    const std::uint32_t first = bit(bidiClass(label.front()));
    if ((first & ~(bit(L) | bit(R) | bit(AL))) != 0) v.ok = false;
    std::uint32_t last = first;
    size_t end = label.size();
    // Finds the last character that is not a nonspacing mark, as trailing marks do not count as
    // the label's end. If nothing but marks follow the first character, that first one is the end.
    while (end > 1) {
        last = bit(bidiClass(label[end - 1]));
        --end;
        if (last != bit(NSM)) break;
        if (end == 1) last = first;
    }
    if ((first & bit(L)) ? (last & ~(bit(L) | bit(EN))) != 0
                         : (last & ~(bit(R) | bit(AL) | bit(EN) | bit(AN))) != 0)
        v.ok = false;
    std::uint32_t mask = first | last;
    for (char32_t c : label) mask |= bit(bidiClass(c));
    const std::uint32_t common = bit(EN) | bit(ES) | bit(CS) | bit(ET) | bit(ON) | bit(BN) | bit(NSM);
    if (first & bit(L)) {
        if ((mask & ~(bit(L) | common)) != 0) v.ok = false;
    } else {
        if ((mask & ~(bit(R) | bit(AL) | bit(AN) | common)) != 0) v.ok = false;
        // A right-to-left label may hold European or Arabic numbers but not both.
        if ((mask & (bit(EN) | bit(AN))) == (bit(EN) | bit(AN))) v.ok = false;
    }
    v.rtl = (mask & (bit(R) | bit(AL) | bit(AN))) != 0;
    return v;
}

// ICU's UJoiningType numbers.
enum Joining { NonJoining = 0, JoinCausing = 1, Dual = 2, LeftJoining = 3, RightJoining = 4, Transparent = 5 };
int joiningType(char32_t c) { return valueOf(data::kJoiningTypes, data::kJoiningTypesCount, c, NonJoining); }
constexpr int kVirama = 9;

// The CONTEXTJ rules of RFC 5892 for ZERO WIDTH NON-JOINER and JOINER.
bool contextJOk(std::u32string_view label) {
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] != 0x200C && label[i] != 0x200D) continue;
        if (i == 0) return false;
        // After a virama either joiner is allowed; a ZERO WIDTH JOINER has no other permitted
        // place.
        if (combiningClass(label[i - 1]) == kVirama) continue;
        if (label[i] == 0x200D) return false;
        // (Joining_Type:{L,D})(Joining_Type:T)* ZWNJ (Joining_Type:T)*(Joining_Type:{R,D})
        size_t j = i;
        // Walks back over transparent characters to one that joins towards the ZWNJ; the start of
        // the label or any other type ends the search in failure. The next loop does the same
        // forwards.
        for (;;) {
            if (j == 0) return false;
            const int type = joiningType(label[--j]);
            if (type == Transparent) continue;
            if (type == LeftJoining || type == Dual) break;
            return false;
        }
        for (j = i + 1;; ++j) {
            if (j == label.size()) return false;
            const int type = joiningType(label[j]);
            if (type == Transparent) continue;
            if (type == RightJoining || type == Dual) break;
            return false;
        }
    }
    return true;
}

Error invalidDomain() { return Error("invalid international domain name"); }

}  // namespace

bool isIdStart(char32_t c) { return inRanges(data::kIdStart, data::kIdStartCount, c); }
bool isIdContinue(char32_t c) { return inRanges(data::kIdContinue, data::kIdContinueCount, c); }
bool isAlphabetic(char32_t c) { return inRanges(data::kAlphabetic, data::kAlphabeticCount, c); }
bool isNumeric(char32_t c) { return inRanges(data::kNumeric, data::kNumericCount, c); }

std::string_view icuVersion() { return data::kIcuVersion; }

// Mapping emits decomposed text, which is what composeInPlace needs, so the result is in composed
// form (NFC). It can be shorter or longer than the input.
std::u32string mapAndNormalize(std::u32string_view input) {
    std::u32string out;
    out.reserve(input.size());
    for (char32_t c : input) appendMapped(out, c);
    composeInPlace(out);
    return out;
}

// Each pass reads one variable-length number, adds it to i and splits the sum into a step for n
// and a place in out. Malformed input gives nullopt. For "bcher-kva", k, v and a are 10, 21 and 0
// with weights 1, 35 and 1225, so i = 745; with count 6, n = 128 + 124 = U+00FC and i = 1, giving
// "bücher".
std::optional<std::u32string> punycodeDecode(std::u32string_view encoded) {
    // ICU works on UTF-16 code units; so does this, to fail where it fails.
    const std::u16string src = toUtf16(encoded);
    const auto length = static_cast<std::int32_t>(src.size());
    std::int32_t basic = length;
    while (basic > 0 && src[static_cast<size_t>(basic - 1)] != u'-') --basic;
    // Everything before the last hyphen is literal, so "bcher-kva" has basic 5. If the sole hyphen
    // comes first, basic is 0 and the loop below fails on '-' as a digit.
    basic = basic > 0 ? basic - 1 : 0;
    std::u32string out;
    for (std::int32_t j = 0; j < basic; ++j) {
        if (src[static_cast<size_t>(j)] >= 0x80) return std::nullopt;
        out += src[static_cast<size_t>(j)];
    }
    std::int32_t n = kInitialN, i = 0, bias = kInitialBias;
    for (std::int32_t in = basic > 0 ? basic + 1 : 0; in < length;) {
        const std::int32_t oldi = i;
        std::int32_t w = 1;
        for (std::int32_t k = kBase;; k += kBase) {
            if (in >= length) return std::nullopt;
            const std::int32_t digit = digitOf(src[static_cast<size_t>(in++)]);
            if (digit < 0) return std::nullopt;
            // The limits are tested before the arithmetic, since signed overflow is undefined.
            if (digit > (kMax - i) / w) return std::nullopt;
            i += digit * w;
            const std::int32_t t = threshold(k, bias);
            if (digit < t) break;
            if (w > kMax / (kBase - t)) return std::nullopt;
            w *= kBase - t;
        }
        const auto count = static_cast<std::int32_t>(out.size()) + 1;
        // oldi is 0 in the first round alone, as i is at least 1 after every insertion.
        bias = adaptBias(i - oldi, count, oldi == 0);
        if (i / count > kMax - n) return std::nullopt;
        n += i / count;
        i %= count;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
        out.insert(out.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    return out;
}

// Writes the ASCII characters, then a number for each other one, in rising order of code point.
// The number counts the steps the decoder takes to reach it: for "bücher", (252 - 128) * 6 = 744,
// and the 'b' before the ü adds 1, so 745 becomes "kva". The caller adds the prefix.
std::optional<std::string> punycodeEncode(std::u32string_view label) {
    std::string out;
    for (char32_t c : label)
        if (c < 0x80) out += static_cast<char>(c);
    const auto basic = static_cast<std::int32_t>(out.size());
    std::int32_t handled = basic;
    if (basic > 0) out += '-';
    std::int32_t n = kInitialN, delta = 0, bias = kInitialBias;
    const auto total = static_cast<std::int32_t>(label.size());
    while (handled < total) {
        std::int32_t m = kMax;
        for (char32_t c : label)
            if (static_cast<std::int32_t>(c) >= n && static_cast<std::int32_t>(c) < m) m = static_cast<std::int32_t>(c);
        if (m - n > (kMax - delta) / (handled + 1)) return std::nullopt;
        delta += (m - n) * (handled + 1);
        n = m;
        for (char32_t c : label) {
            const auto cp = static_cast<std::int32_t>(c);
            // Each smaller character is already in the decoder's text and so is one more position
            // to pass.
            if (cp < n) ++delta;
            if (cp != n) continue;
            std::int32_t q = delta;
            for (std::int32_t k = kBase;; k += kBase) {
                const std::int32_t t = threshold(k, bias);
                if (q < t) break;
                out += digitChar(t + (q - t) % (kBase - t));
                q = (q - t) / (kBase - t);
            }
            out += digitChar(q);
            bias = adaptBias(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        // Steps past the end of the text to the next code point, as the decoder's position wraps
        // there.
        ++delta;
        ++n;
    }
    return out;
}

// The whole domain is mapped before it is split, so characters that map to a dot, such as U+3002,
// separate labels too, and "XN--" is already lower-case when the prefix is tested.
Result<std::string> domainToAscii(std::string_view domain) {
    const std::u32string mapped = mapAndNormalize(decodeUtf8(domain));
    std::string out;
    // Gathered over the labels and judged after the loop, because one right-to-left label puts the
    // whole domain under the bidi rule.
    bool anyRtl = false, bidiOk = true;
    size_t start = 0;
    for (;;) {
        size_t end = mapped.find(U'.', start);
        const bool lastLabel = end == std::u32string::npos;
        if (lastLabel) end = mapped.size();
        const std::u32string_view original(mapped.data() + start, end - start);
        std::u32string_view label = original;
        std::u32string decoded;
        const bool wasPunycode = label.size() >= 4 && label.substr(0, 4) == U"xn--";
        if (wasPunycode) {
            // "xn--" alone and "xn--ASCII-" only spell ASCII labels another
            // way; an A-label is ASCII throughout.
            if (label.size() == 4 || (label.size() > 5 && label.back() == U'-'))
                return std::unexpected(invalidDomain());
            if (std::ranges::any_of(label, [](char32_t c) { return c >= 0x80; }))
                return std::unexpected(invalidDomain());
            auto text = punycodeDecode(label.substr(4));
            if (!text) return std::unexpected(invalidDomain());
            // The decoded label must be what mapping and normalising keep.
            if (mapAndNormalize(*text) != *text) return std::unexpected(invalidDomain());
            // label is a view, so the text has to live in decoded, which outlasts this block.
            decoded = std::move(*text);
            label = decoded;
        }
        // Empty labels pass without checks: "a..b" keeps both dots, and a final dot is kept too.
        if (!label.empty()) {
            for (char32_t c : label)
                if (c == U'.' || c == 0xFFFD) return std::unexpected(invalidDomain());
            if (inRanges(data::kMarks, data::kMarksCount, label.front())) return std::unexpected(invalidDomain());
            const BidiVerdict bidi = checkBidi(label);
            anyRtl = anyRtl || bidi.rtl;
            bidiOk = bidiOk && bidi.ok;
            if (!contextJOk(label)) return std::unexpected(invalidDomain());
            // A checked A-label keeps its mapped spelling and is not encoded again.
            if (wasPunycode) {
                for (char32_t c : original) out += static_cast<char>(c);
            } else if (std::ranges::any_of(label, [](char32_t c) { return c >= 0x80; })) {
                auto encoded = punycodeEncode(label);
                if (!encoded) return std::unexpected(invalidDomain());
                out += "xn--" + *encoded;
            } else {
                for (char32_t c : label) out += static_cast<char>(c);
            }
        }
        if (lastLabel) break;
        out += '.';
        start = end + 1;
    }
    if (anyRtl && !bidiOk) return std::unexpected(invalidDomain());
    return out;
}

}  // namespace pelo::unicode::tables
