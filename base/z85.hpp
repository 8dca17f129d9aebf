#pragma once
// Z85 (ZeroMQ RFC 32) encoding and the per-process invoke key.
#include <cstdint>
#include <span>
#include <string>

#include "base/error.hpp"

namespace pelo {

// Encodes bytes whose count is a multiple of 4: each group of four bytes,
// read as a big-endian number, becomes five characters.
Result<std::string> z85Encode(std::span<const std::uint8_t> bytes);

// Fills `out` from the operating system's cryptographic random source.
Result<void> secureRandom(std::span<std::uint8_t> out);

// 16 random bytes, Z85-encoded: 20 characters.
Result<std::string> makeInvokeKey();

}  // namespace pelo
