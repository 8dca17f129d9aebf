#include <gtest/gtest.h>

#include "base/mime.hpp"

namespace pelo {
namespace {

// Input and its serialisation; "" where the input is not a MIME type.
struct MimeCase {
    std::string_view input;
    std::string_view serialized;
};

TEST(MimeType, ParsesAndSerializes) {
    const MimeCase cases[] = {
        // valid types, case and surrounding whitespace
        {"text/html", "text/html"},
        {"TEXT/HTML", "text/html"},
        {" \t\r\napplication/json \t", "application/json"},
        {"application/vnd.api+json", "application/vnd.api+json"},
        {"a/b;", "a/b"},
        // parameters: order kept, names lower-cased, values as given
        {"application/json; charset=utf-8", "application/json;charset=utf-8"},
        {"text/plain;CHARSET=UTF-8;format=Flowed", "text/plain;charset=UTF-8;format=Flowed"},
        {"text/plain;a=1;A=2;b=3", "text/plain;a=1;b=3"},        // first of a repeated name wins
        {"text/plain;  a=1 ;b", "text/plain;a=1"},              // name without "=" is dropped
        {"text/plain;a=;b=2", "text/plain;b=2"},                // empty unquoted value is dropped
        {"text/plain;a b=1;c=2", "text/plain;c=2"},             // name with a space is dropped
        {"text/plain;=x;c=2", "text/plain;c=2"},                // empty name is dropped
        {"text/plain;a=x y", "text/plain;a=\"x y\""},           // non-token value is quoted back
        // quoted strings
        {"text/plain;a=\"hello\"", "text/plain;a=hello"},
        {"text/plain;a=\"\"", "text/plain;a=\"\""},
        {"text/plain;a=\"x;y\";b=1", "text/plain;a=\"x;y\";b=1"},
        {"text/plain;a=\"q\\\"uote\\\\d\"", "text/plain;a=\"q\\\"uote\\\\d\""},
        {"text/plain;a=\"unterminated", "text/plain;a=unterminated"},
        {"text/plain;a=\"ends in\\", "text/plain;a=\"ends in\\\\\""},
        {"text/plain;a=\"x\"junk;b=2", "text/plain;a=x;b=2"},   // text after the quote is skipped
        {"text/plain;a=\"\xE9\"", "text/plain;a=\"\xE9\""},     // bytes 0x80-0xFF allowed in values
        {"text/plain;a=\x01", "text/plain"},                    // control character: dropped
        // not MIME types
        {"", ""},
        {"   ", ""},
        {"text", ""},
        {"text/", ""},
        {"/html", ""},
        {"text/ ;a=b", ""},
        {"te xt/html", ""},
        {"text/ht\"ml", ""},
        {"text/html(", ""},
        {"t\xE9xt/html", ""},
        {"text/html/x", ""},
    };
    for (const auto& c : cases) {
        auto parsed = parseMimeType(c.input);
        if (c.serialized.empty()) {
            EXPECT_FALSE(parsed) << testing::PrintToString(std::string(c.input));
            continue;
        }
        ASSERT_TRUE(parsed) << testing::PrintToString(std::string(c.input));
        EXPECT_EQ(parsed->serialize(), c.serialized) << testing::PrintToString(std::string(c.input));
        // The serialisation parses back to itself.
        auto again = parseMimeType(parsed->serialize());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->serialize(), c.serialized);
    }
}

TEST(MimeType, ExposesEssenceAndParameters) {
    auto m = parseMimeType("Application/JSON; Charset=\"utf-8\"; q=1");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, "application");
    EXPECT_EQ(m->subtype, "json");
    EXPECT_EQ(m->essence(), "application/json");
    EXPECT_EQ(m->parameter("CHARSET"), "utf-8");
    EXPECT_EQ(m->parameter("q"), "1");
    EXPECT_FALSE(m->parameter("missing"));
}

// A content-type header echoed in a message keeps the caller's spelling;
// the serialisation drops the space after ";".
TEST(MimeType, AsGivenDiffersFromSerialization) {
    const std::string_view header = "  application/json; charset=utf-8 \t";
    EXPECT_EQ(trimHttpWhitespace(header), "application/json; charset=utf-8");
    EXPECT_EQ(parseMimeType(header)->serialize(), "application/json;charset=utf-8");
    EXPECT_EQ(trimHttpWhitespace(" \r\n\t "), "");
}

}  // namespace
}  // namespace pelo
