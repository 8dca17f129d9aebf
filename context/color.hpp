#pragma once
// Colour values as pages and settings records write them, and their reader.
#include <cstdint>

#include "base/error.hpp"
#include "base/json.hpp"

namespace pelo::context {

// Four 8-bit channels, alpha not premultiplied.
struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    bool operator==(const Color&) const = default;
};

// Reads a colour in any of its JSON forms:
// - a string of 3, 6 or 8 hexadecimal digits after an optional "#"
//   ("#rgb" with each digit doubled, "#rrggbb", "#rrggbbaa");
// - an array of 3 or 4 integers from 0 to 255 (red, green, blue, alpha);
// - an object with the members "red", "green", "blue" and "alpha", each an
//   integer from 0 to 255; "alpha" may be left out, other members are ignored.
// Alpha is 255 wherever it is not given.
Result<Color> readColor(const Json& value);

}  // namespace pelo::context
