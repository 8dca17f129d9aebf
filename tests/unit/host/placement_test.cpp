#include <gtest/gtest.h>

#include "context/window_settings.hpp"
#include "host/common/placement.hpp"

namespace pelo::host {
namespace {

// Where a new window goes: the requested inner size scaled to the monitor,
// kept inside the work area on request, and centred with the frame counted
// (its side borders and its top part; the bottom border is not counted).
TEST(UnitPlacement, CentresTheScaledInnerSizeWithTheFrameInTheWorkArea) {
    struct Case {
        const char* what;
        PixelRect work;
        double scale;
        double width, height;
        bool decorations;
        std::int32_t frameWidth, frameTop;
        PhysicalSize inner;
        PhysicalPosition outer;
    };
    const Case cases[] = {
        {"main window at 96 dpi, frame 8 wide and 23 high", {0, 0, 1920, 1080}, 1.0, 1280, 800, true, 8, 23,
         {1280, 800}, {316, 128}},
        {"main window at 144 dpi", {0, 0, 2880, 1800}, 1.5, 1280, 800, true, 12, 35, {1920, 1200}, {474, 282}},
        {"125 % rounds the scaled size", {0, 0, 2560, 1400}, 1.25, 1280, 801, true, 10, 31, {1600, 1001}, {475, 184}},
        {"work area beside a taskbar on the left", {48, 0, 1872, 1040}, 1.0, 800, 600, true, 16, 39, {800, 600},
         {576, 200}},
        {"second monitor left of the primary one", {-1920, 0, 1920, 1040}, 1.0, 800, 600, true, 16, 39, {800, 600},
         {-1368, 200}},
        {"no decorations: the frame does not count", {0, 0, 1920, 1080}, 1.0, 1280, 800, false, 8, 23, {1280, 800},
         {320, 140}},
        {"larger than the work area stays larger", {0, 0, 1024, 768}, 1.0, 1280, 800, true, 8, 23, {1280, 800},
         {-132, -27}},
    };
    for (const auto& c : cases) {
        PlacementInput in;
        in.workArea = c.work;
        in.scale = c.scale;
        in.width = c.width;
        in.height = c.height;
        in.decorations = c.decorations;
        in.frameWidth = c.frameWidth;
        in.frameTop = c.frameTop;
        in.center = true;
        const Placement out = placeWindow(in);
        EXPECT_EQ(out.inner, c.inner) << c.what;
        ASSERT_TRUE(out.outer) << c.what;
        EXPECT_EQ(*out.outer, c.outer) << c.what;
    }
}

TEST(UnitPlacement, PreventOverflowShrinksTheWindowIntoTheWorkArea) {
    struct Case {
        const char* what;
        std::optional<std::variant<bool, OverflowMargin>> prevent;
        double scale;
        PhysicalSize inner;
    };
    // Work area 1366 x 728; frame 16 wide, 39 high; asked for 1600 x 900.
    const Case cases[] = {
        {"on: width to the work area, height less the frame's top part", true, 1.0, {1366, 689}},
        {"off: unchanged", false, 1.0, {1600, 900}},
        {"absent: unchanged", std::nullopt, 1.0, {1600, 900}},
        {"margin in logical pixels", OverflowMargin{10, 20}, 1.0, {1356, 669}},
        {"margin scaled with the monitor", OverflowMargin{10, 20}, 1.5, {1351, 659}},
    };
    for (const auto& c : cases) {
        PlacementInput in;
        in.workArea = {0, 0, 1366, 728};
        in.scale = c.scale;
        in.width = 1600 / c.scale;
        in.height = 900 / c.scale;
        in.frameWidth = 16;
        in.frameTop = 39;
        in.preventOverflow = c.prevent;
        const Placement out = placeWindow(in);
        EXPECT_EQ(out.inner, c.inner) << c.what;
        EXPECT_FALSE(out.outer) << c.what << ": no centring asked";
    }
}

TEST(UnitPlacement, ShrinkingAndCentringTogetherFitTheFramedWindowExactly) {
    PlacementInput in;
    in.workArea = {0, 40, 1280, 680};
    in.width = 1280;
    in.height = 800;
    in.frameWidth = 16;
    in.frameTop = 39;
    in.center = true;
    in.preventOverflow = true;
    const Placement out = placeWindow(in);
    EXPECT_EQ(out.inner, (PhysicalSize{1280, 641}));
    // The inner width fills the work area, so the side borders stick out by
    // half their width on each side; the top part lands on the work area's top.
    ASSERT_TRUE(out.outer);
    EXPECT_EQ(*out.outer, (PhysicalPosition{-8, 40}));
}

// Centring a window that exists counts what creation counts: the frame's
// sides and top part, never the bottom border, so it lands where creation
// put it whatever that border is.
TEST(UnitPlacement, AnExistingWindowIsCentredWhereCreationCentresIt) {
    struct Case {
        const char* what;
        PixelRect work;
        std::int32_t frameWidth, frameTop, bottomBorder;
        bool decorations;
    };
    const Case cases[] = {
        {"borders drawn, 4 pixels", {0, 0, 1920, 1080}, 8, 23, 4, true},
        {"invisible borders of 7 pixels", {0, 0, 1920, 1040}, 16, 31, 8, true},
        {"second monitor, odd free space", {-1920, 17, 1919, 1041}, 16, 39, 8, true},
        {"no frame", {0, 0, 1366, 728}, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        PlacementInput in;
        in.workArea = c.work;
        in.width = 1001;
        in.height = 601;
        in.decorations = c.decorations;
        in.frameWidth = c.frameWidth;
        in.frameTop = c.frameTop;
        in.center = true;
        const Placement created = placeWindow(in);
        ASSERT_TRUE(created.outer) << c.what;
        const std::int32_t width = static_cast<std::int32_t>(created.inner.width);
        const std::int32_t height = static_cast<std::int32_t>(created.inner.height);
        const PixelRect outer{created.outer->x, created.outer->y, width + c.frameWidth,
                              c.frameTop + height + c.bottomBorder};
        const PixelRect client{created.outer->x + c.frameWidth / 2, created.outer->y + c.frameTop, width, height};
        const CountedSize counted = countedSize(outer, client);
        EXPECT_EQ(counted.width, width + c.frameWidth) << c.what;
        EXPECT_EQ(counted.height, height + c.frameTop) << c.what;
        EXPECT_EQ(centeredIn(c.work, counted), *created.outer) << c.what;
    }
}

// What a settings record asks of the placement, the overflow rule in its
// three forms.
TEST(UnitPlacement, ASettingsRecordsRequestCarriesItsSizeCentringAndOverflowRule) {
    context::WindowSettings s;
    s.width = 640;
    s.height = 480;
    s.decorations = false;
    s.center = true;
    PlacementInput in = placementRequest(s);
    EXPECT_EQ(in.width, 640);
    EXPECT_EQ(in.height, 480);
    EXPECT_FALSE(in.decorations);
    EXPECT_TRUE(in.center);
    EXPECT_FALSE(in.preventOverflow);

    s.preventOverflow = true;
    in = placementRequest(s);
    ASSERT_TRUE(in.preventOverflow && std::holds_alternative<bool>(*in.preventOverflow));
    EXPECT_TRUE(std::get<bool>(*in.preventOverflow));

    s.preventOverflow = context::PreventOverflowMargin{20, 30};
    in = placementRequest(s);
    ASSERT_TRUE(in.preventOverflow && std::holds_alternative<OverflowMargin>(*in.preventOverflow));
    EXPECT_EQ(std::get<OverflowMargin>(*in.preventOverflow).width, 20u);
    EXPECT_EQ(std::get<OverflowMargin>(*in.preventOverflow).height, 30u);
}

}  // namespace
}  // namespace pelo::host
