#pragma once
// The script that hands a call's answer to a page callback on the message
// transport: window.__MIREL_INTERNALS__.runCallback(N, A).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelo::bridge {

// JSON objects and arrays longer than this many bytes are wrapped in
// JSON.parse('...'), which engines read faster than a large literal.
inline constexpr std::size_t kLiteralJsonLimit = 10240;
// A JSON.parse('...') form this long or longer is not used: the engine could
// not hold the string. The answer is then written as it is.
inline constexpr std::size_t kMaxJsonParseFormLength = (std::size_t{1} << 30) - 2;

// The argument A for the JSON text `json`: `json` itself, or its
// JSON.parse('...') form when `json` is longer than kLiteralJsonLimit, starts
// with "{" or "[", and the form is shorter than `maxFormLength`.
std::string callbackArgument(std::string_view json, std::size_t maxFormLength = kMaxJsonParseFormLength);

// "window.__MIREL_INTERNALS__.runCallback(" + id + ", " + A + ")".
std::string resultScript(std::uint32_t callbackId, std::string_view json);

}  // namespace pelo::bridge
