/*
 * Reads a colour from JSON by picking a reader from the value's type: string, array or object. The
 * readers share one scheme: they start from opaque black, overwrite the channels that the input
 * gives and build the colour at the end, so a failure yields an error and no half-read colour.
 * Array and object members pass through readComponent, which holds the range check; hex digits
 * need none, as two of them cannot exceed 255.
 */
#include "context/color.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pelo::context {

namespace {

constexpr std::array<std::string_view, 4> kComponentNames{"red", "green", "blue", "alpha"};

std::optional<std::uint8_t> hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

Result<Color> readHexColor(std::string_view text) {
    std::string_view digits = text;
    if (digits.starts_with('#')) digits.remove_prefix(1);
    if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8)
        return fail("Invalid hex color length, must be either 3, 6 or 8, for example: #fff, #ffffff, or #ffffffff");

    // Eight places are enough because the length was checked above.
    std::array<std::uint8_t, 8> nibbles{};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        auto d = hexDigit(digits[i]);
        if (!d)
            return fail("invalid hex color `" + std::string(text) +
                        "`: expected only the hexadecimal digits 0-9, a-f and A-F after an optional \"#\"");
        nibbles[i] = *d;
    }

    std::array<std::uint8_t, 4> channels{0, 0, 0, 255};
    // Multiplying by 17 repeats a digit: 0xa is 10, and 10 * 17 = 170 = 0xaa.
    if (digits.size() == 3) {
        // "#abc" stands for "#aabbcc".
        for (std::size_t i = 0; i < 3; ++i) channels[i] = static_cast<std::uint8_t>(nibbles[i] * 17);
    } else {
        // Two digits make one channel, so "#ff000080" fills all four, the last with 8 * 16 + 0 =
        // 128; six digits leave alpha at 255.
        for (std::size_t i = 0; i < digits.size() / 2; ++i)
            channels[i] = static_cast<std::uint8_t>(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

// One channel: a JSON integer from 0 to 255.
Result<std::uint8_t> readComponent(const Json& value, std::string_view name) {
    std::optional<std::int64_t> number;
    // The unsigned test comes first because is_number_integer is also true for unsigned values.
    // One above 255 leaves `number` empty, which avoids a cast to signed that could turn a huge
    // value negative.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= 255) number = static_cast<std::int64_t>(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
    }
    // A float such as 128.0 has set no number either and is refused here.
    if (!number || *number < 0 || *number > 255)
        return fail("invalid color component `" + std::string(name) + "`: expected an integer from 0 to 255" +
                    (value.is_number() ? ", got " + value.dump() : std::string()));
    return static_cast<std::uint8_t>(*number);
}

Result<Color> readComponents(const Json& array) {
    if (array.size() != 3 && array.size() != 4)
        return fail("invalid length " + std::to_string(array.size()) +
                    ", expected an array of 3 or 4 color components");
    std::array<std::uint8_t, 4> channels{0, 0, 0, 255};
    for (std::size_t i = 0; i < array.size(); ++i) {
        auto c = readComponent(array[i], kComponentNames[i]);
        if (!c) return std::unexpected(c.error());
        channels[i] = *c;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

Result<Color> readColorObject(const Json& object) {
    std::array<std::uint8_t, 4> channels{0, 0, 0, 255};
    for (std::size_t i = 0; i < kComponentNames.size(); ++i) {
        const std::string key(kComponentNames[i]);
        auto it = object.find(key);
        if (it == object.end()) {
            // Leaving alpha out is allowed, but a null alpha is present and fails in
            // readComponent.
            if (key == "alpha") continue;
            return fail("missing color component `" + key + "`");
        }
        auto c = readComponent(*it, key);
        if (!c) return std::unexpected(c.error());
        channels[i] = *c;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

}  // namespace

Result<Color> readColor(const Json& value) {
    if (value.is_string()) return readHexColor(value.get_ref<const std::string&>());
    if (value.is_array()) return readComponents(value);
    if (value.is_object()) return readColorObject(value);
    return fail(
        "invalid type: expected a color as a hex string, an array of 3 or 4 integers, or an object with `red`, "
        "`green`, `blue` and `alpha`");
}

}  // namespace pelo::context
