// Event names and the JSON form of event targets.
#include <gtest/gtest.h>

#include <string>

#include "bridge/event_name.hpp"

namespace pelo::bridge {
namespace {

// Checks which event names are accepted, how a refused name is reported, and how event targets are
// turned into JSON and back. Each test runs on plain values, with no bus or window, and none
// depends on another. readEventTarget() gives either a target or an error whose message says what
// was wrong, and writeEventTarget() must produce JSON that reads back as an equal target.
TEST(EventName, AcceptsUnicodeLettersDigitsAndFourMarks) {
    struct Case {
        std::string name;
        bool valid;
    };
    // Three rows need care. The name with a NUL is built with its length, because a plain literal
    // would end at the NUL and leave the valid name "a". The bytes C0 AF would decode to 2F, the
    // allowed "/", if overlong forms were accepted. ED A0 80 would decode to the surrogate U+D800,
    // which UTF-8 does not permit.
    const Case cases[] = {
        {"mirel://resize", true},
        {"a-b/c:d_e", true},
        {"", true},
        {"Caf\xC3\xA9", true},              // e with acute accent
        {"\xD0\x9F\xD1\x80\xD0\xB8", true},  // Cyrillic letters
        {"\xE4\xB8\xAD\xE6\x96\x87", true},  // Han ideographs
        {"\xD9\xA3", true},                  // Arabic-Indic digit three (Nd)
        {"\xE0\xA5\xAA", true},              // Devanagari digit four (Nd)
        {"\xE2\x85\xAB", true},              // Roman numeral twelve (Nl)
        {"x\xC2\xB2", true},                 // superscript two (No)
        {"a b", false},
        {"a.b", false},
        {"a\tb", false},
        {"a'b", false},
        {"a\\b", false},
        {"a\"b", false},
        {std::string("a\0b", 3), false},
        {"\xF0\x9F\x98\x80", false},          // emoji
        {"\xE2\x80\xA8", false},              // line separator
        {"\xFF", false},                      // not UTF-8
        {"a\xC3", false},                     // truncated sequence
        {"\xC0\xAF", false},                  // overlong "/"
        {"\xED\xA0\x80", false},              // encoded surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(isValidEventName(c.name), c.valid) << ::testing::PrintToString(c.name);
}

TEST(EventName, ShellMessageQuotesAndEscapesTheName) {
    EXPECT_EQ(invalidEventNameMessage("a b"), "only alphanumeric, '-', '/', ':', '_' permitted for event names: \"a b\"");
    // The quote, the backslash and the newline each become two characters. In the case after it,
    // the byte FF becomes U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(invalidEventNameMessage("a\"\\\n"),
              "only alphanumeric, '-', '/', ':', '_' permitted for event names: \"a\\\"\\\\\\n\"");
    // Bytes that are not UTF-8 do not break the message.
    EXPECT_EQ(invalidEventNameMessage("\xFF"),
              "only alphanumeric, '-', '/', ':', '_' permitted for event names: \"\xEF\xBF\xBD\"");
}

TEST(EventTargetJson, ReadsTheSixKinds) {
    struct Case {
        const char* json;
        EventTarget expected;
    };
    // A label may be empty, as the WebviewWindow row shows; only a missing one is refused. The
    // order of the members does not matter.
    const Case cases[] = {
        {R"({"kind":"Any"})", EventTarget::any()},
        {R"({"kind":"AnyLabel","label":"main"})", EventTarget::anyLabel("main")},
        {R"({"kind":"App"})", EventTarget::app()},
        {R"({"kind":"Window","label":"main"})", EventTarget::window("main")},
        {R"({"kind":"Webview","label":"w"})", EventTarget::webview("w")},
        {R"({"kind":"WebviewWindow","label":""})", EventTarget::webviewWindow("")},
        // A label where the kind has none, and unknown members, are ignored.
        {R"({"kind":"Any","label":"main","extra":1})", EventTarget::any()},
        {R"({"label":"main","kind":"Window"})", EventTarget::window("main")},
    };
    for (const auto& c : cases) {
        auto target = readEventTarget(Json::parse(c.json));
        ASSERT_TRUE(target.has_value()) << c.json << ": " << target.error().message;
        EXPECT_EQ(*target, c.expected) << c.json;
    }
}

TEST(EventTargetJson, RefusalsCarryTheReadersMessage) {
    struct Case {
        const char* json;
        const char* message;
    };
    // The kind is looked at before the label: `{}` lacks both and is reported for `kind`. Kinds
    // are matched with their case, so "window" is unknown. A null label counts as a wrong type and
    // not as missing.
    const Case cases[] = {
        {R"("Window")", R"(invalid type: string "Window", expected an event target object)"},
        {R"(null)", "invalid type: null, expected an event target object"},
        {R"({})", "missing field `kind`"},
        {R"({"kind":3,"label":"main"})", "invalid type: integer `3`, expected an event target kind"},
        {R"({"kind":"window","label":"main"})",
         "unknown variant `window`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"},
        {R"({"kind":"Window"})", "missing field `label`"},
        {R"({"kind":"AnyLabel","label":null})", "invalid type: null, expected a string"},
        {R"({"kind":"Webview","label":5})", "invalid type: integer `5`, expected a string"},
    };
    for (const auto& c : cases) {
        auto target = readEventTarget(Json::parse(c.json));
        ASSERT_FALSE(target.has_value()) << c.json;
        EXPECT_EQ(target.error().message, c.message) << c.json;
    }
}

TEST(EventTargetJson, WritesWhatThePageExpectsAndReadsItBack) {
    // The dumped text is compared, so the order of members counts too. Kinds without a label leave
    // the member out and do not write it as null.
    EXPECT_EQ(writeEventTarget(EventTarget::window("main")).dump(), R"({"kind":"Window","label":"main"})");
    EXPECT_EQ(writeEventTarget(EventTarget::any()).dump(), R"({"kind":"Any"})");
    EXPECT_EQ(writeEventTarget(EventTarget::app()).dump(), R"({"kind":"App"})");
    for (auto target : {EventTarget::any(), EventTarget::anyLabel("a"), EventTarget::app(), EventTarget::window("b"),
                        EventTarget::webview("c"), EventTarget::webviewWindow("d")})
        EXPECT_EQ(readEventTarget(writeEventTarget(target)).value(), target);
}

}  // namespace
}  // namespace pelo::bridge
