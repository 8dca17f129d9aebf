#pragma once
// The Unicode knowledge the parsers need: a few character properties and
// UTS #46 processing of domain names. Linux builds ask the system's ICU;
// builds without ICU (Windows) use tables generated from ICU at build time
// (base/unicode_tables.hpp), which give the same answers.
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace pelo::unicode {

bool isIdStart(char32_t c);     // ID_Start
bool isIdContinue(char32_t c);  // ID_Continue
bool isAlphabetic(char32_t c);  // Alphabetic
bool isNumeric(char32_t c);     // general category Nd, Nl or No

// UTS #46 ToASCII of a UTF-8 domain with the URL standard's options:
// non-transitional, CheckBidi and CheckJoiners on; CheckHyphens,
// UseSTD3ASCIIRules and VerifyDnsLength off. Fails with "invalid
// international domain name" on any other error.
Result<std::string> domainToAscii(std::string_view domain);

// Which source answers: "ICU <version>" or "tables from ICU <version>".
std::string source();

// The code points of well-formed UTF-8 (ill-formed sequences become U+FFFD).
std::u32string decodeUtf8(std::string_view utf8);

}  // namespace pelo::unicode
