#pragma once
// The project's JSON type: members keep the order in which they were written,
// so answers read {"width":1280,"height":800} just as they were built.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"

namespace pelo {

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects that outside input may have; deeper
// documents are refused before they are parsed, so that nothing later walks
// them recursively off the end of a thread's stack.
inline constexpr int kMaxJsonDepth = 128;

// Parses JSON text from outside; the error text is the reader's message,
// naming the problem with its line and column.
//
// Well-formed text goes through a reader of our own that copies each string
// once, straight into its value; anything it does not accept is read again
// by the library's reader, so that what is accepted, the values read and
// every error text are the library's.
Result<Json> parseJson(std::string_view text);

// Writes a value as compact JSON text (what `dump()` writes). A string that
// is not valid UTF-8 makes it fail with the library's message.
Result<std::string> writeJson(const Json& value);

// The text writeJson writes for an array of the bytes' values ("[0,255]"),
// written straight from the bytes: an answer of image data is one such
// array, and building it as a value first costs a value per byte.
std::string writeByteArray(std::span<const std::uint8_t> bytes);

// The library's own reader and writer, which the two above answer exactly
// like; kept for their error texts and for comparing against.
Result<Json> parseJsonWithLibrary(std::string_view text);
Result<std::string> writeJsonWithLibrary(const Json& value);

}  // namespace pelo
