/*
 * Tells a MIME type from the leading bytes of a body. Binary formats are tried first: containers,
 * then the table of fixed prefixes, then formats that need a closer look. Only when none of them
 * matches are the bytes read as text and compared with HTML, XML and "#!" openings. Each check
 * returns nullopt to pass the bytes on, and the first type found wins, so the order of the checks
 * is part of the result.
 */
#include "bridge/sniff.hpp"

#include <array>
#include <cstddef>

namespace pelo::bridge {

namespace {

using namespace std::string_view_literals;

bool hasAt(std::string_view bytes, std::size_t offset, std::string_view pattern) {
    // The size test must stay in front: substr throws when the offset lies past the end. With it,
    // a body too short for a pattern simply does not match.
    return bytes.size() >= offset + pattern.size() && bytes.substr(offset, pattern.size()) == pattern;
}

// Where char is signed, a byte such as 0xFF would read as -1 and never equal 0xFF, hence the cast.
unsigned char byteAt(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// Signatures that stand at offset 0 and need no look at later bytes.
struct Signature {
    std::string_view magic;
    std::string_view type;
};

// The sv suffix keeps NUL bytes in the length. Without it "II*\x00" would shrink to three bytes,
// and a pattern that begins with NUL would become empty and match every body. Some literals are
// split after a hex escape because the next letter or digit, as in "\x7F" "ELF", would otherwise
// be read as part of the escape.
constexpr std::array kPrefixSignatures = {
    Signature{"\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{"\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{"GIF87a"sv, "image/gif"},
    Signature{"GIF89a"sv, "image/gif"},
    Signature{"II*\x00"sv, "image/tiff"},
    Signature{"MM\x00*"sv, "image/tiff"},
    Signature{"8BPS"sv, "image/vnd.adobe.photoshop"},
    Signature{"%PDF-"sv, "application/pdf"},
    Signature{"%!PS-Adobe-"sv, "application/postscript"},
    Signature{"{\\rtf"sv, "application/rtf"},
    Signature{"PK\x03\x04"sv, "application/zip"},
    Signature{"PK\x05\x06"sv, "application/zip"},
    Signature{"PK\x07\x08"sv, "application/zip"},
    Signature{"\x1F\x8B\x08"sv, "application/gzip"},
    Signature{"7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Signature{"\xFD" "7zXZ\x00"sv, "application/x-xz"},
    Signature{"\x28\xB5\x2F\xFD"sv, "application/zstd"},
    Signature{"Rar!\x1A\x07"sv, "application/vnd.rar"},
    Signature{"\x00" "asm"sv, "application/wasm"},
    Signature{"\x7F" "ELF"sv, "application/x-executable"},
    Signature{"SQLite format 3\x00"sv, "application/vnd.sqlite3"},
    Signature{"wOFF"sv, "font/woff"},
    Signature{"wOF2"sv, "font/woff2"},
    Signature{"\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{"true\x00"sv, "font/ttf"},
    Signature{"OTTO"sv, "font/otf"},
    Signature{"ttcf"sv, "font/collection"},
    Signature{"OggS\x00"sv, "audio/ogg"},
    Signature{"fLaC"sv, "audio/flac"},
    Signature{"ID3"sv, "audio/mpeg"},
    Signature{"MThd\x00\x00\x00\x06"sv, "audio/midi"},
    Signature{"\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
};

std::optional<std::string_view> sniffRiff(std::string_view bytes) {
    if (!hasAt(bytes, 0, "RIFF")) return std::nullopt;
    // Bytes 4 to 7 hold the chunk size, which differs from file to file, so they are skipped. A
    // RIFF file of another form goes on to the later checks.
    if (hasAt(bytes, 8, "WEBP")) return "image/webp";
    if (hasAt(bytes, 8, "WAVE")) return "audio/wav";
    if (hasAt(bytes, 8, "AVI ")) return "video/x-msvideo";
    return std::nullopt;
}

// ISO base media files: a box of type "ftyp" first, whose major brand tells
// the kind.
std::optional<std::string_view> sniffIsoMedia(std::string_view bytes) {
    // Twelve bytes are needed for the whole brand: four of box size, four of "ftyp", four of
    // brand.
    if (bytes.size() < 12 || !hasAt(bytes, 4, "ftyp")) return std::nullopt;
    const std::string_view brand = bytes.substr(8, 4);
    if (brand == "avif" || brand == "avis") return "image/avif";
    if (brand == "heic" || brand == "heix") return "image/heic";
    if (brand == "M4A " || brand == "M4B ") return "audio/mp4";
    if (brand == "qt  ") return "video/quicktime";
    if (brand.starts_with("3gp")) return "video/3gpp";
    // Any brand not named above, such as "isom", counts as plain MP4.
    return "video/mp4";
}

// EBML header: WebM when its doc type says so, otherwise Matroska.
std::optional<std::string_view> sniffEbml(std::string_view bytes) {
    if (!hasAt(bytes, 0, "\x1A\x45\xDF\xA3"sv)) return std::nullopt;
    // The header is searched, not parsed. The limit of 64 bytes keeps a "webm" further into the
    // file from deciding the type, and substr shortens itself for smaller bodies.
    if (bytes.substr(0, 64).find("webm") != std::string_view::npos) return "video/webm";
    return "video/x-matroska";
}

// MPEG audio frame headers without an ID3 tag: MP3 (layer III) and AAC (ADTS).
std::optional<std::string_view> sniffMpegAudio(std::string_view bytes) {
    if (bytes.size() < 2 || byteAt(bytes, 0) != 0xFF) return std::nullopt;
    // Whole byte values are compared, not just the sync bits, so FF FE, the UTF-16 byte order
    // mark, is not taken for audio.
    switch (byteAt(bytes, 1)) {
    case 0xFB: case 0xFA: case 0xF3: case 0xF2: case 0xE3: case 0xE2:
        return "audio/mpeg";
    case 0xF1: case 0xF9:
        return "audio/aac";
    default:
        return std::nullopt;
    }
}

// "BM" alone starts too many texts; a real bitmap file header also has four
// reserved zero bytes at offset 6.
std::optional<std::string_view> sniffBmp(std::string_view bytes) {
    if (bytes.size() >= 26 && hasAt(bytes, 0, "BM") && hasAt(bytes, 6, "\x00\x00\x00\x00"sv)) return "image/bmp";
    return std::nullopt;
}

std::optional<std::string_view> sniffBzip2(std::string_view bytes) {
    // The length covers "BZh", the digit and a six-byte mark, and is tested before byteAt reads
    // offset 3. Text such as "BZh9 and more" fails because neither mark follows the digit.
    if (bytes.size() >= 10 && hasAt(bytes, 0, "BZh") && byteAt(bytes, 3) >= '1' && byteAt(bytes, 3) <= '9' &&
        (hasAt(bytes, 4, "\x31\x41\x59\x26\x53\x59"sv) || hasAt(bytes, 4, "\x17\x72\x45\x38\x50\x90"sv)))
        return "application/x-bzip2";
    return std::nullopt;
}

std::optional<std::string_view> sniffTar(std::string_view bytes) {
    // The tar mark stands deep in the first header block, so the caller must pass at least 262
    // bytes for it to be found.
    if (hasAt(bytes, 257, "ustar")) return "application/x-tar";
    return std::nullopt;
}

std::optional<std::string_view> sniffBinary(std::string_view bytes) {
    // The box and container checks come before the short prefixes: an ISO
    // media file may begin with the bytes of the icon signature.
    for (auto check : {sniffIsoMedia, sniffRiff, sniffEbml}) {
        if (auto type = check(bytes)) return type;
    }
    for (const auto& signature : kPrefixSignatures) {
        if (hasAt(bytes, 0, signature.magic)) return signature.type;
    }
    for (auto check : {sniffMpegAudio, sniffBmp, sniffBzip2, sniffTar}) {
        if (auto type = check(bytes)) return type;
    }
    return std::nullopt;
}

// The HTML signatures of the MIME Sniffing standard, upper case; each but the
// comment must be followed by a tag-terminating byte.
constexpr std::array<std::string_view, 16> kHtmlTags = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT",
    "<TABLE",         "<A",    "<STYLE", "<TITLE", "<B",      "<BODY", "<BR", "<P",
};

bool isWhitespace(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20; }

bool isTagTerminator(unsigned char c) { return c == 0x20 || c == 0x3E; }

bool startsWithNoCase(std::string_view text, std::string_view upperPattern) {
    if (text.size() < upperPattern.size()) return false;
    for (std::size_t i = 0; i < upperPattern.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Only the text is folded, and only ASCII letters, so the result does not depend on the
        // locale. A pattern with a lower-case letter would never match.
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c != static_cast<unsigned char>(upperPattern[i])) return false;
    }
    return true;
}

std::optional<std::string_view> sniffText(std::string_view bytes) {
    // Tested before white space is skipped: "#!" counts only at the very start, while markup may
    // follow blanks.
    if (bytes.starts_with("#!")) return "text/x-shellscript";
    std::size_t start = 0;
    while (start < bytes.size() && isWhitespace(byteAt(bytes, start))) ++start;
    const std::string_view text = bytes.substr(start);
    for (std::string_view tag : kHtmlTags) {
        // The size test ensures that there is a byte after the tag to look at. For "<br>" the
        // entry "<B" fails, since "r" ends no tag, and the later "<BR" matches; "<article>" fails
        // at "<A" and stays unknown.
        if (startsWithNoCase(text, tag) && text.size() > tag.size() && isTagTerminator(byteAt(text, tag.size())))
            return "text/html";
    }
    if (text.starts_with("<!--")) return "text/html";
    if (text.starts_with("<?xml")) return "text/xml";
    return std::nullopt;
}

}  // namespace

// The returned view points to a string literal, not into `bytes`, so it stays valid after the body
// is gone.
std::optional<std::string_view> sniffMimeType(std::string_view bytes) {
    if (auto type = sniffBinary(bytes)) return type;
    return sniffText(bytes);
}

}  // namespace pelo::bridge
