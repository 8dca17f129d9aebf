#pragma once
// Percent-encoding and -decoding, and lossy UTF-8 decoding, over byte strings.
#include <cstdint>
#include <string>
#include <string_view>

namespace pelo {

// The WHATWG percent-encode sets, each a superset of the one before it
// (except that SpecialQuery extends Query and Fragment stands apart).
enum class PercentEncodeSet {
    C0Control,     // C0 controls and every byte above 0x7E
    Fragment,      // C0Control + space " < > `
    Query,         // C0Control + space " # < >
    SpecialQuery,  // Query + '
    Path,          // Query + ? ^ ` { }
    Userinfo,      // Path + / : ; = @ [ \ ] |
    Component,     // Userinfo + $ % & + ,
};

// Whether `byte` is in `set`.
bool inPercentEncodeSet(unsigned char byte, PercentEncodeSet set);

// Appends `input` to `out`, writing every byte of `set` as "%XX" (upper-case
// hex). Bytes of multi-byte UTF-8 sequences are above 0x7E and so are always
// encoded, which is what encoding each code point as UTF-8 gives.
void percentEncodeAppend(std::string& out, std::string_view input, PercentEncodeSet set);
std::string percentEncode(std::string_view input, PercentEncodeSet set);

// Replaces every "%" followed by two hex digits with the byte they name; any
// other "%" stays as written. The result may be any bytes.
std::string percentDecode(std::string_view input);

// Decodes UTF-8, replacing every maximal ill-formed subpart with U+FFFD (the
// WHATWG / Unicode replacement rule), and returns valid UTF-8.
std::string utf8Lossy(std::string_view input);

// Appends one code point to `out` as UTF-8.
void appendUtf8(std::string& out, std::uint32_t codePoint);

// Whether `input` is well-formed UTF-8.
bool isValidUtf8(std::string_view input);

// The page's encodeURIComponent over bytes: every byte outside
// A-Z a-z 0-9 - _ . ! ~ * ' ( ) becomes "%XX" with upper-case hex.
std::string encodeUriComponent(std::string_view input);

}  // namespace pelo
