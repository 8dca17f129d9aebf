#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace pelo {
namespace {

// Same types all the way down, the same members in the same order, and
// floating-point values equal to the bit.
::testing::AssertionResult sameTree(const Json& a, const Json& b) {
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << a.type_name() << " vs " << b.type_name() << " at " << a.dump();
    if (a.is_object()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ at " << a.dump();
        auto i = a.begin();
        auto j = b.begin();
        for (; i != a.end(); ++i, ++j) {
            if (i.key() != j.key()) return ::testing::AssertionFailure() << i.key() << " vs " << j.key();
            if (auto r = sameTree(*i, *j); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ at " << a.dump();
        for (std::size_t k = 0; k < a.size(); ++k)
            if (auto r = sameTree(a[k], b[k]); !r) return r;
        return ::testing::AssertionSuccess();
    }
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        if (std::memcmp(&x, &y, sizeof x) != 0) return ::testing::AssertionFailure() << x << " vs " << y;
        return ::testing::AssertionSuccess();
    }
    if (a != b) return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
    return ::testing::AssertionSuccess();
}

// Our reader answers every text exactly as the library's does: the same
// acceptance, the same values and number types, the same error texts.
TEST(JsonReader, AnswersLikeTheLibrary) {
    using namespace std::string_literals;
    const std::string cases[] = {
        // grammar
        "{}", "[]", " \t\r\n[ ] \n", "{\"a\":1,\"b\":[true,false,null]}", "[1,]", "[,1]", "{,}", "{\"a\"}",
        "{\"a\":}", "{\"a\" 1}", "{1:2}", "{\"a\":1,}", "[1 2]", "[", "{", "]", "", "   ", "tru", "true",
        "truex", "nul", "null", "falsey", "[1]]", "{\"a\":{\"b\":{\"c\":[[]]}}}", "'a'", "[1]x", "[1] [2]",
        // numbers and their types
        "0", "-0", "01", "-01", "1.", ".5", "+1", "1e", "1e+", "1E5", "1e-5", "-1.5e+3", "0.1", "1.7976931348623157e308",
        "1e309", "-1e309", "1e-400", "4.9e-324", "18446744073709551615", "18446744073709551616",
        "-9223372036854775808", "-9223372036854775809", "9223372036854775808", "123456789012345678901234567890",
        "0.30000000000000004", "-", "--1", "1.5.5", "2e3.5",
        // strings
        "\"\"", "\"plain\"", "\"tab\there\"", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\u0041\\u00e9\\u20AC\"",
        "\"\\u0000\"", "\"\\ud83d\\ude00\"", "\"\\ud83d\"", "\"\\ud83dx\"", "\"\\ud83d\\u0041\"", "\"\\ude00\"",
        "\"\\u12\"", "\"\\uZZZZ\"", "\"\\x\"", "\"unterminated", "\"\x01\"", "\"\x7f\"", "\"caf\xC3\xA9\"",
        "\"\xC3\"", "\"\xC0\xAF\"", "\"\xE0\x80\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xF0\x9F\x98\x80\"",
        "\"\xFF\"", "\"\x80\"", "\"\xEF\xBF\xBF\"", "\"0123456789abcdef\\n0123456789abcdef\xC3\xA9xyz\"",
        // the library's own quirks: a byte-order mark, text after a NUL
        "\xEF\xBB\xBF[1]", "\xEF\xBB[1]", "[1]\0garbage"s, "\0"s, "[\0]"s,
        // repeated members: the last value, in the first one's place
        "{\"a\":1,\"b\":2,\"a\":3}",
        "{\"k0\":0,\"k1\":1,\"k2\":2,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8,\"k9\":9,\"k10\":10,"
        "\"k11\":11,\"k12\":12,\"k13\":13,\"k14\":14,\"k15\":15,\"k16\":16,\"k3\":\"again\",\"k17\":17,\"k16\":[]}",
    };
    for (const std::string& text : cases) {
        auto ours = parseJson(text);
        auto theirs = parseJsonWithLibrary(text);
        ASSERT_EQ(ours.has_value(), theirs.has_value()) << text;
        if (ours)
            EXPECT_TRUE(sameTree(*ours, *theirs)) << text;
        else
            EXPECT_EQ(ours.error().message, theirs.error().message) << text;
    }
}

TEST(JsonReader, RepeatedMembersKeepTheFirstPlace) {
    auto many = parseJson(
        "{\"k0\":0,\"k1\":1,\"k2\":2,\"k3\":3,\"k4\":4,\"k5\":5,\"k6\":6,\"k7\":7,\"k8\":8,\"k9\":9,\"k10\":10,"
        "\"k11\":11,\"k12\":12,\"k13\":13,\"k14\":14,\"k15\":15,\"k16\":16,\"k3\":\"again\",\"k17\":17,\"k16\":[]}");
    ASSERT_TRUE(many);
    EXPECT_EQ(many->size(), 18u);
    EXPECT_EQ((*many)["k3"], "again");
    std::vector<std::string> names;
    for (const auto& [name, value] : many->items()) names.push_back(name);
    EXPECT_EQ(names.front(), "k0");
    EXPECT_EQ(names[3], "k3");
    EXPECT_EQ(names[16], "k16");
    EXPECT_EQ(names.back(), "k17");
    EXPECT_TRUE((*many)["k16"].is_array());
}

TEST(JsonReader, NestingLimit) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parseJson(nested(kMaxJsonDepth)));
    auto deep = parseJson(nested(kMaxJsonDepth + 1));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "recursion limit exceeded at line 1 column 129");
    // The library's reader ends the text at a NUL byte, so brackets after it
    // never count (the settings reader, which goes to the library directly,
    // agrees).
    using namespace std::string_literals;
    auto afterNul = parseJson("{}\0"s + nested(kMaxJsonDepth + 1));
    ASSERT_TRUE(afterNul) << afterNul.error().message;
    EXPECT_TRUE(afterNul->is_object());
}

TEST(JsonReader, LargeStringsComeThroughWhole) {
    std::string big(3 * 1024 * 1024 + 5, 'a');
    for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = 'Z';
    auto value = parseJson("{\"path\":\"" + big + "\\n\xC3\xA9\"}");
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["path"].get_ref<const std::string&>(), big + "\n\xC3\xA9");
}

// Our writer writes what the library's `dump()` writes, and fails where it
// fails, with its message.
TEST(JsonWriter, WritesLikeTheLibrary) {
    using namespace std::string_literals;
    const Json cases[] = {
        Json::object(), Json::array(), nullptr, true, false, 0, -1, std::uint64_t{18446744073709551615ULL},
        std::int64_t{-9223372036854775807LL - 1}, 0.1, -0.0, 1e300, 1.5, std::nan(""), 1.0 / 0.0,
        "", "plain", "\"\\/\b\f\n\r\t", "\x01\x1f\x7f"s, "\0 inside"s, "caf\xC3\xA9 \xF0\x9F\x98\x80",
        "0123456789abcdef\"0123456789abcdef\\0123456789abcdef", Json::parse(R"({"a":[1,{"b":"c"},[]],"d":{}})"),
        Json::binary({1, 2, 3}),
        // not UTF-8: both fail
        "\xC3", "ok \xFF", "\xED\xA0\x80", Json{{"key \xC0", 1}}, Json::array({"fine", "\x80"}),
    };
    for (const Json& value : cases) {
        auto ours = writeJson(value);
        auto theirs = writeJsonWithLibrary(value);
        ASSERT_EQ(ours.has_value(), theirs.has_value()) << theirs.value_or("(fails)");
        if (ours)
            EXPECT_EQ(*ours, *theirs);
        else
            EXPECT_EQ(ours.error().message, theirs.error().message);
    }
}

// Byte arrays written straight from the bytes read as the library writes
// the same values: every byte value, and the sizes around the edges.
TEST(JsonWriter, ByteArraysWriteLikeTheLibrary) {
    std::vector<std::uint8_t> every(256);
    for (int b = 0; b < 256; ++b) every[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(255 - b);
    const std::vector<std::vector<std::uint8_t>> cases = {{}, {0}, {9}, {10}, {99}, {100}, {255}, {7, 0, 200}, every};
    for (const auto& bytes : cases) EXPECT_EQ(writeByteArray(bytes), Json(bytes).dump()) << bytes.size() << " bytes";
}

}  // namespace
}  // namespace pelo
