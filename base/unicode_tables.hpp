#pragma once
// The answers of base/unicode.hpp from the generated tables of
// base/unicode_data.hpp: no ICU needed at run time. Every build compiles
// them, so that Linux tests can hold them against ICU itself.
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace pelo::unicode::tables {

bool isIdStart(char32_t c);
bool isIdContinue(char32_t c);
bool isAlphabetic(char32_t c);
bool isNumeric(char32_t c);

Result<std::string> domainToAscii(std::string_view domain);

// Pieces of UTS #46 processing, for tests.
std::u32string mapAndNormalize(std::u32string_view input);  // mapping, then NFC
std::optional<std::u32string> punycodeDecode(std::u32string_view encoded);
std::optional<std::string> punycodeEncode(std::u32string_view label);

// The ICU version the tables were generated from.
std::string_view icuVersion();

}  // namespace pelo::unicode::tables
