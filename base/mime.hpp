#pragma once
// The WHATWG MIME type parser and serialiser (MIME Sniffing standard).
//
// Input is a byte string as it arrives in a header value: bytes 0x80-0xFF
// stand for U+0080-U+00FF, so they may appear in parameter values (as the
// standard allows) but never in type, subtype or parameter names.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelo {

struct MimeType {
    std::string type;     // lower case
    std::string subtype;  // lower case
    // Parameters in the order first seen; names lower case, values as
    // given (quoted strings unquoted). A repeated name keeps its first value.
    std::vector<std::pair<std::string, std::string>> parameters;

    // "type/subtype".
    std::string essence() const;
    // The standard serialisation: "type/subtype;name=value", with values
    // that are empty or not made of token characters written as quoted
    // strings. Note it has no space after ";": "application/json; charset=utf-8"
    // serialises as "application/json;charset=utf-8".
    std::string serialize() const;
    // The value of the named parameter (name compared in lower case).
    std::optional<std::string> parameter(std::string_view name) const;
};

// Parses a MIME type; nullopt when the input is not one.
std::optional<MimeType> parseMimeType(std::string_view input);

// The value as it was given, with leading and trailing HTTP whitespace (tab,
// line feed, carriage return, space) removed: what a message naming "the
// content type" shows when it must echo the header rather than the
// serialisation ("application/json; charset=utf-8" stays as it is).
std::string_view trimHttpWhitespace(std::string_view value);

}  // namespace pelo
