#pragma once
#include <cstdint>
#include <vector>

namespace pelo::context {

// An RGBA image: 8 bits per channel, rows top to bottom, straight alpha.
struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace pelo::context
