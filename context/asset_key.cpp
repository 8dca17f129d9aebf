/*
 * Turns a file path into an asset key and judges whether a file can be stored under that key.
 * normalizeAssetKey accepts any text, while assetKeyProblem checks the encoding, then normalizes
 * the path and tests the result. Because separators and dots are resolved first, the tests for an
 * empty key and for ".." see the form that lookups use.
 */
#include "context/asset_key.hpp"

#include <cstdint>

namespace pelo::context {

namespace {

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // The smallest code point that needs this many bytes. The bytes C0 80 decode to 0, which
        // is below 0x80, so this overlong form is refused.
        std::uint32_t min = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        // Checked before the loop reads ahead; i is below the size here, so the subtraction cannot
        // wrap.
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace

std::string normalizeAssetKey(std::string_view path) {
    std::string out = "/";
    out.reserve(path.size() + 1);
    std::size_t start = 0;
    // After the last segment, start becomes size + 1, which ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") out.append(segment).push_back('/');
        start = end + 1;
    }
    if (out.size() > 1) out.pop_back();
    return out;
}

std::optional<std::string> assetKeyProblem(std::string_view relativePath) {
    if (!isUtf8(relativePath)) return "its name is not UTF-8, and the app origin reads every request path as UTF-8";
    const std::string key = normalizeAssetKey(relativePath);
    if (key == "/") return "its name leaves nothing to look up once \"\\\" and \".\" are taken as separators";
    const std::string_view k = key;
    if (k == "/.." || k.starts_with("/../") || k.ends_with("/..") || k.find("/../") != std::string_view::npos)
        return "its key " + key + " holds a \"..\" segment, which would climb out of the front-end folder";
    return std::nullopt;
}

}  // namespace pelo::context
