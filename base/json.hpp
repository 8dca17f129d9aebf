#pragma once
// The project's JSON type: members keep the order in which they were written,
// so answers read {"width":1280,"height":800} just as they were built.
#include <nlohmann/json.hpp>

#include <optional>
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
Result<Json> parseJson(std::string_view text);

}  // namespace pelo
