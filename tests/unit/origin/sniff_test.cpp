// The content sniffer against a table of signatures, the HTML rules of the
// MIME Sniffing standard, and texts it must not mistake for anything.
#include "bridge/sniff.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelo::bridge {
namespace {

using namespace std::string_literals;

// Holds std::string and not a character pointer, because many signatures contain zero bytes.
struct Case {
    std::string bytes;
    std::optional<std::string> type;  // nullopt: nothing recognised
};

// Compares each result as an optional string, so that a wrong type and a missing one are both
// reported with the value. The input is printed through PrintToString, which escapes the
// unprintable bytes.
void expectAll(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const auto got = sniffMimeType(c.bytes);
        const std::optional<std::string> gotText = got ? std::optional<std::string>(std::string(*got)) : std::nullopt;
        EXPECT_EQ(gotText, c.type) << "bytes: " << testing::PrintToString(c.bytes);
    }
}

// Adds 40 filler bytes, so a signature has to be found as a prefix of longer data and not as the
// whole input. The filler is neither text, whitespace nor zero.
std::string withTail(std::string head) { return head + std::string(40, '\x01'); }

TEST(Sniff, BinarySignatures) {
    std::string tar(300, '\0');
    // The tar mark stands at offset 257, so the 300 bytes leave room behind it, and the zeros in
    // front match no signature at the start.
    tar.replace(257, 5, "ustar");
    // Carries a fuller header because the letters BM are not enough: a text starting with BMW has
    // to stay unrecognised.
    std::string bmp = "BM"s + "\x36\x00\x0C\x00"s + "\x00\x00\x00\x00"s + "\x36\x00\x00\x00"s + std::string(20, '\x02');
    // Some literals are split, as in "\x00" "asm", because a hex escape takes in every hex digit
    // that follows and would swallow the a. The s suffix applies to the joined literal and keeps
    // its zero bytes.
    expectAll({
        {withTail("\x89PNG\r\n\x1A\n"s), "image/png"},
        {withTail("\xFF\xD8\xFF\xE0"s), "image/jpeg"},
        {withTail("GIF87a"), "image/gif"},
        {withTail("GIF89a"), "image/gif"},
        {withTail("RIFF\x10\x00\x00\x00WEBPVP8 "s), "image/webp"},
        {withTail("RIFF\x10\x00\x00\x00WAVEfmt "s), "audio/wav"},
        {withTail("RIFF\x10\x00\x00\x00" "AVI LIST"s), "video/x-msvideo"},
        {withTail("\x00\x00\x01\x00\x01\x00"s), "image/vnd.microsoft.icon"},
        {bmp, "image/bmp"},
        {withTail("II*\x00"s), "image/tiff"},
        {withTail("MM\x00*"s), "image/tiff"},
        {withTail("%PDF-1.7"), "application/pdf"},
        {withTail("PK\x03\x04"s), "application/zip"},
        {withTail("PK\x05\x06"s), "application/zip"},
        {withTail("\x1F\x8B\x08\x00"s), "application/gzip"},
        {withTail("7z\xBC\xAF\x27\x1C"s), "application/x-7z-compressed"},
        {withTail("\xFD" "7zXZ\x00"s), "application/x-xz"},
        {withTail("BZh91AY&SY"s), "application/x-bzip2"},
        {withTail("\x28\xB5\x2F\xFD"s), "application/zstd"},
        {tar, "application/x-tar"},
        {withTail("wOFF\x00\x01\x00\x00"s), "font/woff"},
        {withTail("wOF2\x00\x01\x00\x00"s), "font/woff2"},
        {withTail("\x00\x01\x00\x00\x00\x10"s), "font/ttf"},
        {withTail("OTTO\x00\x0A"s), "font/otf"},
        {withTail("\x00\x00\x00\x20" "ftypisom"s), "video/mp4"},
        {withTail("\x00\x00\x00\x1C" "ftypavif"s), "image/avif"},
        {withTail("\x00\x00\x00\x20" "ftypM4A "s), "audio/mp4"},
        // An ISO media box whose size bytes look like the icon signature.
        {withTail("\x00\x00\x01\x00" "ftypmp42"s), "video/mp4"},
        {withTail("\x1A\x45\xDF\xA3\x9F\x42\x82\x84webm"s), "video/webm"},
        {withTail("\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska"s), "video/x-matroska"},
        {withTail("ID3\x04\x00"s), "audio/mpeg"},
        {withTail("\xFF\xFB\x90\x64"s), "audio/mpeg"},
        {withTail("\xFF\xF1\x50\x80"s), "audio/aac"},
        {withTail("OggS\x00\x02"s), "audio/ogg"},
        {withTail("fLaC\x00\x00"s), "audio/flac"},
        {withTail("MThd\x00\x00\x00\x06\x00\x01"s), "audio/midi"},
        {withTail("\x00" "asm\x01\x00\x00\x00"s), "application/wasm"},
        {withTail("\x7F" "ELF\x02\x01"s), "application/x-executable"},
        {withTail("SQLite format 3\x00"s), "application/vnd.sqlite3"},
        {withTail("{\\rtf1\\ansi"), "application/rtf"},
    });
}

TEST(Sniff, HtmlSignatures) {
    // Tag names match in either case, but only as whole tags from a fixed set: <b>bold is
    // recognised while <bold> is not, and h1 counts where h2 and span do not. A tag cut off at the
    // end of the input, as in <html, fails because its closing character is missing, and a line
    // feed does not serve as one.
    expectAll({
        {"<!DOCTYPE html>\r\n<html>", "text/html"},
        {"<!doctype HTML>", "text/html"},
        {"<!DOCTYPE HTML PUBLIC", "text/html"},
        {"<html>", "text/html"},
        {"<HTML lang=en>", "text/html"},
        {"<head>", "text/html"},
        {"<script>x()</script>", "text/html"},
        {"<iframe src=x>", "text/html"},
        {"<h1>Title</h1>", "text/html"},
        {"<div class=a>", "text/html"},
        {"<font>", "text/html"},
        {"<table>", "text/html"},
        {"<a href=x>", "text/html"},
        {"<style>", "text/html"},
        {"<title>", "text/html"},
        {"<b>bold", "text/html"},
        {"<body>", "text/html"},
        {"<br>", "text/html"},
        {"<p>para", "text/html"},
        {"<P>", "text/html"},
        // Leading whitespace is skipped: tab, LF, FF, CR and space.
        {" \t\n\f\r<html>", "text/html"},
        // The comment signature needs no terminator.
        {"<!--note-->", "text/html"},
        {"  <!-- x -->", "text/html"},
        // Every tag signature needs a space or ">" after it.
        {"<html", std::nullopt},
        {"<htmlx>", std::nullopt},
        {"<abbr>", std::nullopt},
        {"<bold>", std::nullopt},
        {"<h2>", std::nullopt},
        {"<p\n>", std::nullopt},
        {"<span>", std::nullopt},
        // A vertical tab is not whitespace here.
        {"\v<html>", std::nullopt},
    });
}

TEST(Sniff, XmlScriptsAndPlainTexts) {
    // XML may follow whitespace, whereas the shebang may not. An svg element without an XML
    // declaration gives no type, nor do JSON, CSS or script texts, so their type has to come from
    // somewhere other than the content. The last rows start like known formats but lack the rest:
    // BZh needs more than its three letters, and RIFF needs the form name that tells WebP, WAV and
    // AVI apart.
    expectAll({
        {"<?xml version=\"1.0\"?>", "text/xml"},
        {"\n <?xml version=\"1.0\"?>", "text/xml"},
        {"#!/bin/sh\necho hi\n", "text/x-shellscript"},
        {" #!/bin/sh", std::nullopt},  // a shebang must be the first bytes
        {"", std::nullopt},
        {"hello world", std::nullopt},
        {"{\"a\": 1}", std::nullopt},
        {"body { margin: 0 }", std::nullopt},
        {"window.location.href = \"x\";", std::nullopt},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", std::nullopt},
        // Short prefixes of binary signatures alone are not enough.
        {"BMW and Audi are cars, listed here in a plain file", std::nullopt},
        {"BZh is how this text starts", std::nullopt},
        {"\x89PN"s, std::nullopt},
        {"RIFF", std::nullopt},
    });
}

}  // namespace
}  // namespace pelo::bridge
