#pragma once
// UTF-8 <-> UTF-16 conversion for platform interfaces that speak UTF-16.
// Invalid input is never an error: an ill-formed UTF-8 sequence or a lone
// surrogate becomes U+FFFD. Embedded NULs are kept.
#include <string>
#include <string_view>

namespace pelo {

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace pelo
