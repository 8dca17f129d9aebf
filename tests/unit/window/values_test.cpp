/*
 * Exercises the readers that turn JSON arguments into typed window values, and the monitor record
 * that goes the other way. A reader returns a result holding either the value or an error, whose
 * exact text is compared here, so rewording a message breaks these tests. Sizes, positions and
 * pixel units pass through two steps: reading keeps the logical or physical unit, and toPhysical
 * then applies a scale factor and can fail on its own.
 */
#include <gtest/gtest.h>

#include "commands/values.hpp"

namespace pelo::commands {
namespace {

std::string errorOf(const Error& e) { return e.message; }

TEST(UnitValues, SizesAndPositionsBecomePhysicalAtTheScaleFactor) {
    struct Case {
        const char* json;
        double scale;
        host::PhysicalSize expected;
    };
    // A logical value is multiplied by the scale and rounded: 800 at 1.5 gives 1200, while 100.4
    // and 100.5 at scale 1 give 100 and 101. A physical value ignores the scale, which is why the
    // largest 32-bit number survives a scale of 2.
    const Case sizes[] = {
        {R"({"Logical": {"width": 800, "height": 600}})", 1.5, {1200, 900}},
        {R"({"Logical": {"width": 100.4, "height": 100.5}})", 1.0, {100, 101}},
        {R"({"Physical": {"width": 800, "height": 600}})", 1.5, {800, 600}},
        {R"({"Physical": {"width": 4294967295, "height": 0}})", 2.0, {4294967295u, 0}},
    };
    for (const auto& c : sizes) {
        auto size = readSize(Json::parse(c.json));
        ASSERT_TRUE(size) << c.json << ": " << size.error().message;
        EXPECT_EQ(size->toPhysical(c.scale).value(), c.expected) << c.json;
    }

    auto position = readPosition(Json::parse(R"({"Logical": {"x": -10, "y": 20.2}})"));
    ASSERT_TRUE(position);
    // Halves round away from zero: -10 times 1.25 is -12.5 and becomes -13, while 20.2 times 1.25
    // is 25.25 and becomes 25.
    EXPECT_EQ(position->toPhysical(1.25).value(), (host::PhysicalPosition{-13, 25}));
    position = readPosition(Json::parse(R"({"Physical": {"x": -10, "y": 20}})"));
    ASSERT_TRUE(position);
    EXPECT_EQ(position->toPhysical(3).value(), (host::PhysicalPosition{-10, 20}));

    auto unit = readPixelUnit(Json::parse(R"({"Logical": 100})"));
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->toPhysical(1.5).value(), 150u);
    unit = readPixelUnit(Json::parse(R"({"Physical": 100})"));
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->toPhysical(1.5).value(), 100u);
}

TEST(UnitValues, MalformedSizesAndPositionsAreRefusedWithTheReason) {
    struct Case {
        const char* json;
        const char* error;
    };
    // The outer object must have exactly one member, spelled exactly Physical or Logical. The
    // rules then differ by unit: physical sides must be whole numbers that fit u32, so 1.5 is
    // refused, while logical sides may be fractions but not negative. Numbers in strings and
    // arrays in place of the object aren't converted.
    const Case cases[] = {
        {R"("Logical")",
         "invalid type: string \"Logical\", expected a Size: an object with the single member `Physical` or "
         "`Logical`"},
        {R"({})", "invalid length 0, expected a Size: an object with the single member `Physical` or `Logical`"},
        {R"({"Physical": {"width": 1, "height": 1}, "Logical": {"width": 1, "height": 1}})",
         "invalid length 2, expected a Size: an object with the single member `Physical` or `Logical`"},
        {R"({"logical": {"width": 1, "height": 1}})", "unknown variant `logical`, expected `Physical` or `Logical`"},
        {R"({"Physical": {"width": 1}})", "missing field `height`"},
        {R"({"Physical": {"width": -1, "height": 1}})", "invalid value: integer `-1`, expected u32"},
        {R"({"Physical": {"width": 1.5, "height": 1}})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"Logical": {"width": -1, "height": 1}})",
         "invalid value: floating point `-1.0`, expected a number not below 0"},
        {R"({"Logical": {"width": "1", "height": 1}})", "invalid type: string \"1\", expected f64"},
        {R"({"Logical": [1, 2]})", "invalid type: sequence, expected a logical size object with `width` and `height`"},
    };
    for (const auto& c : cases) {
        auto size = readSize(Json::parse(c.json));
        // Stops before error() is called on a result that holds a value.
        ASSERT_FALSE(size) << c.json;
        EXPECT_EQ(errorOf(size.error()), c.error) << c.json;
    }
    // 2147483648 is one above the i32 maximum. Positions are signed, so their upper limit is half
    // that of sizes.
    EXPECT_EQ(readPosition(Json::parse(R"({"Physical": {"x": 2147483648, "y": 0}})")).error().message,
              "invalid value: integer `2147483648`, expected i32");

    // A logical value that leaves the physical range after scaling.
    auto huge = readSize(Json::parse(R"({"Logical": {"width": 4000000000, "height": 1}})"));
    // Reading succeeds because the unscaled number is a valid logical size. Only scaling by 2
    // gives 8000000000, beyond the u32 maximum of 4294967295, so a caller has to check the result
    // of toPhysical too.
    ASSERT_TRUE(huge);
    EXPECT_FALSE(huge->toPhysical(2.0));
}

TEST(UnitValues, SizeConstraintsTakeEachSideOnItsOwn) {
    // The two limits use different units on purpose, since each side is converted by itself. A
    // null side means no limit, the same as a side that is left out.
    auto limits = readWindowSizeConstraints(
        Json::parse(R"({"minWidth": {"Logical": 400}, "maxHeight": {"Physical": 900}, "maxWidth": null})"));
    ASSERT_TRUE(limits) << limits.error().message;
    auto physical = limits->toPhysical(2.0).value();
    // The order is minimum width, minimum height, maximum width, maximum height: 400 logical
    // doubles to 800, 900 physical stays, and the two sides between them are unset.
    EXPECT_EQ(physical, (host::SizeConstraints{800, std::nullopt, std::nullopt, 900}));

    // Errors inside a side are prefixed with its field name, so the caller can tell which of the
    // four was wrong.
    EXPECT_EQ(readWindowSizeConstraints(Json::parse(R"({"minHeight": 5})")).error().message,
              "field `minHeight`: invalid type: integer `5`, expected a PixelUnit: an object with the single member "
              "`Physical` or `Logical`");
    EXPECT_FALSE(readWindowSizeConstraints(Json::parse("[]")));
}

TEST(UnitValues, CursorIconsIgnoreCaseAndFallBackToDefault) {
    struct Case {
        Json value;
        host::CursorIcon expected;
    };
    // An unknown name such as "pointer", or an empty one, isn't an error but gives the default
    // cursor. Only a value that isn't a string is refused, as the number 3 shows below.
    const Case cases[] = {
        {"Grabbing", host::CursorIcon::Grabbing},   {"grabbing", host::CursorIcon::Grabbing},
        {"NWSERESIZE", host::CursorIcon::NwseResize}, {"rowResize", host::CursorIcon::RowResize},
        {"default", host::CursorIcon::Default},     {"pointer", host::CursorIcon::Default},
        {"", host::CursorIcon::Default},            {"notAllowed", host::CursorIcon::NotAllowed},
    };
    for (const auto& c : cases) EXPECT_EQ(readCursorIcon(c.value).value(), c.expected) << c.value.dump();
    EXPECT_EQ(readCursorIcon(Json(3)).error().message, "invalid type: integer `3`, expected a string");
}

TEST(UnitValues, NamedValuesMatchExactly) {
    EXPECT_EQ(readResizeDirection(Json("NorthEast")).value(), host::ResizeDirection::NorthEast);
    // Unlike cursor names, these are case-sensitive: "west" is refused although `West` exists.
    EXPECT_EQ(readResizeDirection(Json("west")).error().message,
              "unknown variant `west`, expected `East`, `North`, `NorthEast`, `NorthWest`, `South`, `SouthEast`, "
              "`SouthWest` or `West`");
    EXPECT_EQ(readTheme(Json("dark")).value(), host::Theme::Dark);
    EXPECT_EQ(readTheme(Json("Dark")).error().message, "unknown variant `Dark`, expected `light` or `dark`");
    // The attention type comes wrapped in an object with the member `type`; the bare string is
    // refused even when it names a valid type.
    EXPECT_EQ(readUserAttentionType(Json::parse(R"({"type": "Critical"})")).value(),
              host::UserAttentionType::Critical);
    EXPECT_EQ(readUserAttentionType(Json::parse(R"({"type": "Informational"})")).value(),
              host::UserAttentionType::Informational);
    EXPECT_EQ(readUserAttentionType(Json::parse(R"({})")).error().message, "missing field `type`");
    EXPECT_EQ(readUserAttentionType(Json("Critical")).error().message,
              "invalid type: string \"Critical\", expected an object with the member `type`");
    // The title-bar style follows the settings record: any case, unknown is visible.
    EXPECT_EQ(readTitleBarStyle(Json("Overlay")).value(), host::TitleBarStyle::Overlay);
    EXPECT_EQ(readTitleBarStyle(Json("TRANSPARENT")).value(), host::TitleBarStyle::Transparent);
    EXPECT_EQ(readTitleBarStyle(Json("glass")).value(), host::TitleBarStyle::Visible);
}

TEST(UnitValues, ProgressBarStateMembersAreOptional) {
    // Status and progress are independent: either may be left out and then stays unset, which
    // differs from a progress of 0.
    EXPECT_EQ(readProgressBarState(Json::parse(R"({"status": "paused", "progress": 40})")).value(),
              (host::ProgressBarState{host::ProgressBarStatus::Paused, 40}));
    EXPECT_EQ(readProgressBarState(Json::parse(R"({"progress": 5})")).value(),
              (host::ProgressBarState{std::nullopt, 5}));
    // A null status counts as absent, so the result equals a default-constructed state.
    EXPECT_EQ(readProgressBarState(Json::parse(R"({"status": null})")).value(), host::ProgressBarState{});
    // Status names are lowercase and matched exactly, and the error names the field it came from.
    EXPECT_EQ(readProgressBarState(Json::parse(R"({"status": "Paused"})")).error().message,
              "field `status`: unknown variant `Paused`, expected `none`, `normal`, `indeterminate`, `paused` or "
              "`error`");
    EXPECT_EQ(readProgressBarState(Json::parse(R"({"progress": -1})")).error().message,
              "field `progress`: invalid value: integer `-1`, expected u64");
}

TEST(UnitValues, IconsNeedPixelsThatFitTheirSize) {
    // Four bytes are needed for each pixel: a 1x2 image takes 8, and a 2x2 image takes 16, so 15
    // is refused.
    EXPECT_TRUE(checkIcon(context::Icon{1, 2, std::vector<std::uint8_t>(8)}));
    EXPECT_EQ(checkIcon(context::Icon{2, 2, std::vector<std::uint8_t>(15)}).error().message,
              "invalid icon: the rgba data holds 15 bytes, but a 2x2 image needs 16");
    // Zero pixels need zero bytes, so an empty image would satisfy the length rule; it takes a
    // check of its own to refuse it.
    EXPECT_EQ(checkIcon(context::Icon{0, 0, {}}).error().message, "invalid icon: the image has no pixels");
}

TEST(UnitValues, MonitorRecordsArePhysical) {
    // The monitor sits to the left of the origin, so its x is negative, and its work area starts
    // 40 pixels lower and is 40 pixels shorter than the full 1440.
    host::Monitor m;
    m.name = "DP-1";
    m.size = {2560, 1440};
    m.position = {-2560, 0};
    m.workAreaSize = {2560, 1400};
    m.workAreaPosition = {-2560, 40};
    m.scaleFactor = 1.25;
    // The scale factor is reported but not applied: 2560 stays 2560 at 1.25. Json values are
    // compared by content, so member order and whitespace don't matter.
    EXPECT_EQ(monitorJson(m), Json::parse(R"({"name": "DP-1", "size": {"width": 2560, "height": 1440},
        "position": {"x": -2560, "y": 0},
        "workArea": {"position": {"x": -2560, "y": 40}, "size": {"width": 2560, "height": 1400}},
        "scaleFactor": 1.25})"));
    m.name.reset();
    EXPECT_TRUE(monitorJson(m)["name"].is_null());
    // Having no monitor at all gives a null record, whereas a monitor without a name above still
    // gives an object.
    EXPECT_TRUE(monitorJson(std::optional<host::Monitor>{}).is_null());
}

}  // namespace
}  // namespace pelo::commands
