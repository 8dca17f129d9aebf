#pragma once
// Z85 (ZeroMQ RFC 32) encoding.
#include <cstdint>
#include <span>
#include <string>

#include "base/error.hpp"

namespace pelo {

// Encodes bytes whose count is a multiple of 4: each group of four bytes,
// read as a big-endian number, becomes five characters.
Result<std::string> z85Encode(std::span<const std::uint8_t> bytes);


}  // namespace pelo
