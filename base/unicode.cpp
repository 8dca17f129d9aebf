// Where the Unicode answers come from: the system's ICU when the build has it
// (PELO_UNICODE_ICU, Linux), else the generated tables.
#include "base/unicode.hpp"

#include <cstdint>

#include "base/percent.hpp"
#include "base/unicode_tables.hpp"

#if PELO_UNICODE_ICU
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/uversion.h>
#endif

namespace pelo::unicode {

// Runs the input through utf8Lossy first, so the loop can trust each lead byte and read its
// continuation bytes without bounds checks.
std::u32string decodeUtf8(std::string_view utf8) {
    const std::string valid = utf8Lossy(utf8);
    std::u32string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size();) {
        const auto b = static_cast<unsigned char>(valid[i]);
        // The lead byte alone fixes the length. E2 82 AC has extra 2 and starts with cp 2, which
        // becomes 0x82 and then 0x20AC.
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        ++i;
        for (int k = 0; k < extra; ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(valid[i]) & 0x3F);
        out += cp;
    }
    return out;
}

#if PELO_UNICODE_ICU

bool isIdStart(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START); }
bool isIdContinue(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE); }
bool isAlphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }
bool isNumeric(char32_t c) {
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER: return true;
    default: return false;
    }
}

namespace {

// Opens the processor on the first call and keeps it for the life of the process, so callers must
// not close it. A failed open is remembered too: later calls return null without trying again.
const UIDNA* uts46() {
    static const UIDNA* idna = [] {
        UErrorCode err = U_ZERO_ERROR;
        UIDNA* p = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &err);
        return U_SUCCESS(err) ? p : nullptr;
    }();
    return idna;
}

}  // namespace

Result<std::string> domainToAscii(std::string_view domain) {
    const UIDNA* idna = uts46();
    if (idna == nullptr) return fail("international domain names are not available");
    // Keeps the buffer size below within int32_t: the largest length allowed gives 134217727 * 4 +
    // 64 = 536870972.
    if (domain.size() > 0x7FFFFFF) return fail("domain name too long");
    // Hyphen placement and DNS lengths are not checked (CheckHyphens and
    // VerifyDnsLength are off); everything else UTS #46 reports is an error.
    constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                       UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                       UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    std::string out(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode err = U_ZERO_ERROR;
        int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                                static_cast<int32_t>(out.size()), &info, &err);
        // On overflow ICU still reports the length it needs, so the second attempt has a buffer of
        // the right size. A second overflow falls through to the failure test.
        if (err == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.assign(static_cast<size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(err)) return fail("invalid international domain name");
        // Faults in the name itself come back in info.errors while err still reports success, so
        // both have to be checked.
        if ((info.errors & ~kIgnored) != 0) return fail("invalid international domain name");
        // Cuts off the zero padding left from the larger buffer.
        out.resize(static_cast<size_t>(length));
        return out;
    }
    return fail("invalid international domain name");
}

std::string source() { return std::string("ICU ") + U_ICU_VERSION; }

#else

bool isIdStart(char32_t c) { return tables::isIdStart(c); }
bool isIdContinue(char32_t c) { return tables::isIdContinue(c); }
bool isAlphabetic(char32_t c) { return tables::isAlphabetic(c); }
bool isNumeric(char32_t c) { return tables::isNumeric(c); }
Result<std::string> domainToAscii(std::string_view domain) { return tables::domainToAscii(domain); }
std::string source() { return "tables from ICU " + std::string(tables::icuVersion()); }

#endif

}  // namespace pelo::unicode
