/*
 * Feeds JSON values to `readColor` and compares either the resulting `Color` or the complete error
 * text. Two tables drive the tests, one of accepted forms and one of refusals, so a new form or
 * error usually needs only a new row. Each row's text goes through `Json::parse` before the reader
 * sees it, so it has to be well-formed JSON even where the color inside is bad. One further test
 * builds its value in code, to reach a number representation that the parsed rows don't cover.
 */
#include "context/color.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace pelo::context {

// Readable failure output.
void PrintTo(const Color& c, std::ostream* os) {
    *os << "rgba(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha) << ")";
}

namespace {

// `json` is a whole JSON document, so a hex color keeps its own quotes inside the raw string.
// `expected` carries alpha 255 in the rows whose input gives no alpha.
struct ColorCase {
    std::string json;
    Color expected;
};

class ColorForms : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorForms, ReadsTheColor) {
    auto color = readColor(Json::parse(GetParam().json));
    // Must be an ASSERT: the next line dereferences `color`, which holds no value when the reader
    // refused the input.
    ASSERT_TRUE(color.has_value()) << GetParam().json << ": " << color.error().message;
    EXPECT_EQ(*color, GetParam().expected) << GetParam().json;
}

// Doubling a digit turns `#1a9` into 11, aa, 99, so red is 0x11 (17) and not 0x01 or 0x10.
// `#00000000` shows that an explicit zero alpha is kept and not taken for a missing one.
INSTANTIATE_TEST_SUITE_P(
    AllForms, ColorForms,
    ::testing::Values(
        // hex text: 3 digits doubled, 6 digits, 8 digits with alpha; "#" optional; any letter case
        ColorCase{R"("#fff")", {255, 255, 255, 255}},
        ColorCase{R"("#1a9")", {0x11, 0xaa, 0x99, 255}},
        ColorCase{R"("abc")", {0xaa, 0xbb, 0xcc, 255}},
        ColorCase{R"("#123456")", {0x12, 0x34, 0x56, 255}},
        ColorCase{R"("0aFf7E")", {0x0a, 0xff, 0x7e, 255}},
        ColorCase{R"("#12345678")", {0x12, 0x34, 0x56, 0x78}},
        ColorCase{R"("#00000000")", {0, 0, 0, 0}},
        // arrays of 3 or 4 components
        ColorCase{R"([1, 2, 3])", {1, 2, 3, 255}},
        ColorCase{R"([0, 128, 255, 7])", {0, 128, 255, 7}},
        ColorCase{R"([255, 255, 255, 0])", {255, 255, 255, 0}},
        // objects; alpha may be left out, other members are ignored
        ColorCase{R"({"red": 1, "green": 2, "blue": 3, "alpha": 4})", {1, 2, 3, 4}},
        ColorCase{R"({"alpha": 0, "blue": 3, "green": 2, "red": 1})", {1, 2, 3, 0}},
        ColorCase{R"({"red": 10, "green": 20, "blue": 30})", {10, 20, 30, 255}},
        ColorCase{R"({"red": 10, "green": 20, "blue": 30, "name": "teal"})", {10, 20, 30, 255}}));

// A plain TEST can share the name with the fixture because GoogleTest registers the parameterized
// cases under the prefixed suite name `AllForms/ColorForms`.
TEST(ColorForms, ReadsComponentsGivenAsSignedIntegers) {
    // Values built in code (not parsed) hold small numbers as signed integers.
    Json value = Json::array({std::int64_t{1}, std::int64_t{2}, std::int64_t{3}});
    EXPECT_EQ(readColor(value), (Color{1, 2, 3, 255}));
}

struct ColorErrorCase {
    std::string json;
    std::string message;  // the whole error text
};

class ColorErrors : public ::testing::TestWithParam<ColorErrorCase> {};

TEST_P(ColorErrors, RefusesWithAClearMessage) {
    auto color = readColor(Json::parse(GetParam().json));
    ASSERT_FALSE(color.has_value()) << GetParam().json;
    // Compares for equality, not by prefix, so any change of wording in the reader has to be
    // repeated in the table below.
    EXPECT_EQ(color.error().message, GetParam().message) << GetParam().json;
}

const std::string kLength =
    "Invalid hex color length, must be either 3, 6 or 8, for example: #fff, #ffffff, or #ffffffff";
// Starts with the colon because rows append it to the quoted component name. Rows with a numeric
// value then add `, got 256` or the like; for the string "ff" and for null the message ends here.
const std::string kComponent = ": expected an integer from 0 to 255";
const std::string kType =
    "invalid type: expected a color as a hex string, an array of 3 or 4 integers, or an object with `red`, "
    "`green`, `blue` and `alpha`";

// `##fff` loses one `#` and keeps four characters, so it fails on length. `#+1+2+3` has the right
// length of six, so the digit check must refuse the plus signs, which a lenient number parser
// would accept. 18446744073709551615 is the largest unsigned 64-bit value; read as signed it would
// turn into -1 and the message would show the wrong number. An empty object reports `red`, the
// first component looked for.
INSTANTIATE_TEST_SUITE_P(
    EveryError, ColorErrors,
    ::testing::Values(
        // hex text of another length (counted without the "#")
        ColorErrorCase{R"("")", kLength}, ColorErrorCase{R"("#")", kLength},
        ColorErrorCase{R"("#ff")", kLength}, ColorErrorCase{R"("#ffff")", kLength},
        ColorErrorCase{R"("fffff")", kLength}, ColorErrorCase{R"("#fffffff")", kLength},
        ColorErrorCase{R"("#fffffffff")", kLength}, ColorErrorCase{R"("##fff")", kLength},
        // right length, not hexadecimal
        ColorErrorCase{R"("#ggg")",
                       "invalid hex color `#ggg`: expected only the hexadecimal digits 0-9, a-f and A-F after an "
                       "optional \"#\""},
        ColorErrorCase{R"("12345z")",
                       "invalid hex color `12345z`: expected only the hexadecimal digits 0-9, a-f and A-F after an "
                       "optional \"#\""},
        ColorErrorCase{R"("#+1+2+3")",
                       "invalid hex color `#+1+2+3`: expected only the hexadecimal digits 0-9, a-f and A-F after "
                       "an optional \"#\""},
        // arrays
        ColorErrorCase{R"([1, 2])", "invalid length 2, expected an array of 3 or 4 color components"},
        ColorErrorCase{R"([1, 2, 3, 4, 5])", "invalid length 5, expected an array of 3 or 4 color components"},
        ColorErrorCase{R"([])", "invalid length 0, expected an array of 3 or 4 color components"},
        ColorErrorCase{R"([256, 0, 0])", "invalid color component `red`" + kComponent + ", got 256"},
        ColorErrorCase{R"([0, -1, 0])", "invalid color component `green`" + kComponent + ", got -1"},
        ColorErrorCase{R"([0, 0, 1.5])", "invalid color component `blue`" + kComponent + ", got 1.5"},
        ColorErrorCase{R"([0, 0, 0, "ff"])", "invalid color component `alpha`" + kComponent},
        ColorErrorCase{R"([0, 0, 0, 18446744073709551615])",
                       "invalid color component `alpha`" + kComponent + ", got 18446744073709551615"},
        // objects
        ColorErrorCase{R"({"red": 1, "green": 2})", "missing color component `blue`"},
        ColorErrorCase{R"({})", "missing color component `red`"},
        ColorErrorCase{R"({"red": 1, "green": 300, "blue": 3})",
                       "invalid color component `green`" + kComponent + ", got 300"},
        ColorErrorCase{R"({"red": 1, "green": 2, "blue": 3, "alpha": null})",
                       "invalid color component `alpha`" + kComponent},
        // other JSON types
        ColorErrorCase{"42", kType}, ColorErrorCase{"null", kType}, ColorErrorCase{"true", kType}));

}  // namespace
}  // namespace pelo::context
