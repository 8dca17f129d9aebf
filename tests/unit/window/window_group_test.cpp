/*
 * Drives the window command group over the fake host: queries, setters, actions, argument errors
 * and window creation. Each command test builds a fresh WindowFixture, sends commands by name with
 * JSON arguments, and compares the answer or the exact error text. Effects that no query reports
 * are read from the fake window's state through onUi, on the UI thread. Tables of cases share one
 * window within a test, so the order of their rows can matter. The last test leaves the fixture
 * out and calls a minimal host::Window directly.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "window_fixture.hpp"

namespace pelo::testing {
namespace {

// Runs `f` on the UI thread (test set-up and inspection while the loop runs).
template <class F>
auto onUi(WindowFixture& f, F work) {
    // The work may also return nothing, as the setScale calls do. What it returns is a copy, so
    // the test can look at it after the UI thread has moved on.
    return f.runtime.call(std::move(work)).value();
}

// Covers the queries that need no arguments on an untouched window at scale 1, where logical and
// physical sizes are the same numbers.
TEST(WindowQueries, AnswerTheTargetWindowsStateInPhysicalUnits) {
    WindowFixture f;
    // The work area is 40 pixels shorter than the monitor (1040 of 1080). Centring a window
    // depends on that difference.
    const Json monitor = Json::parse(R"({"name": "FAKE-1", "size": {"width": 1920, "height": 1080},
        "position": {"x": 0, "y": 0},
        "workArea": {"position": {"x": 0, "y": 0}, "size": {"width": 1920, "height": 1040}}, "scaleFactor": 1.0})");
    struct Case {
        const char* command;
        Json expected;
    };
    // The frame adds 30 pixels above the client area and nothing at the sides: the outer height is
    // 600 + 30 = 630, and the inner position is 100 + 30 = 130 down from the top while x stays
    // 100.
    const Case cases[] = {
        {"scale_factor", 1.0},
        {"inner_size", Json::parse(R"({"width": 800, "height": 600})")},
        {"outer_size", Json::parse(R"({"width": 800, "height": 630})")},
        {"outer_position", Json::parse(R"({"x": 100, "y": 100})")},
        {"inner_position", Json::parse(R"({"x": 100, "y": 130})")},
        {"is_fullscreen", false},
        {"is_minimized", false},
        {"is_maximized", false},
        {"is_focused", true},
        {"is_decorated", true},
        {"is_resizable", true},
        {"is_maximizable", true},
        {"is_minimizable", true},
        {"is_closable", true},
        {"is_visible", true},
        {"is_enabled", true},
        {"is_always_on_top", false},
        {"title", "Mirel App"},
        {"theme", "light"},
        {"current_monitor", monitor},
        {"primary_monitor", monitor},
        {"available_monitors", Json::array({monitor})},
        {"cursor_position", Json::parse(R"({"x": 0.0, "y": 0.0})")},
        {"get_all_windows", Json::array({"main"})},
    };
    for (const auto& c : cases) {
        auto out = f.callWindow(c.command);
        ASSERT_TRUE(out.ok) << c.command << ": " << out;
        // Equal values are not enough here: JSON comparison lets 1 pass for 1.0, so the dumped
        // text is compared as well.
        EXPECT_EQ(out.value, c.expected) << c.command;
        EXPECT_EQ(out.value.dump(), c.expected.dump()) << c.command;  // numbers keep their kind
    }

    // Answers follow the window: a scale change is visible at once.
    onUi(f, [&] { f.runtime.fakeWindow("main")->setScale(1.5); });
    EXPECT_EQ(f.callWindow("scale_factor").value, 1.5);
}

// The title serves as the probe for which window a call reached, so the two windows need different
// ones.
TEST(WindowQueries, TheLabelNamesTheTargetAndDefaultsToTheCaller) {
    WindowFixture f;
    f.addWindow("second");
    onUi(f, [&] { (void)f.runtime.fakeWindow("second")->setTitle("Second"); });
    // One field holds either outcome, as a title and an error text cannot be mistaken for each
    // other in these rows.
    struct Case {
        Json args;
        const char* caller;
        const char* expected;  // title, or the error text
    };
    // An absent or null label falls back to the calling window, and a given one wins over the
    // caller. Labels are matched with their case, so "Main" finds nothing, and a number is refused
    // as an argument before any window is looked for.
    const Case cases[] = {
        {Json::object(), "main", "Mirel App"},
        {Json::object(), "second", "Second"},
        {Json{{"label", nullptr}}, "second", "Second"},
        {Json{{"label", ""}}, "second", "Second"},
        {Json{{"label", "second"}}, "main", "Second"},
        {Json{{"label", "main"}}, "second", "Mirel App"},
        {Json{{"label", "nobody"}}, "main", "window not found"},
        {Json{{"label", "Main"}}, "main", "window not found"},
        {Json{{"label", 5}}, "main", "invalid args `label` for command `title`: invalid type: integer `5`, expected a string"},
    };
    for (const auto& c : cases) {
        auto out = f.callWindow("title", c.args, c.caller);
        EXPECT_EQ(out.ok ? out.value.get<std::string>() : out.error, c.expected) << c.args.dump() << " " << c.caller;
    }
    // A caller whose window went away has no target either.
    EXPECT_EQ(f.callWindow("inner_size", Json::object(), "gone").error, "window not found");
    // The list does not depend on the caller's target, and it comes in the order the windows were
    // added.
    EXPECT_EQ(f.callWindow("get_all_windows").value, Json::array({"main", "second"}));
}

// Puts a second monitor directly to the right of the first, so that the shared edge at x = 1920
// can be tested.
TEST(WindowQueries, MonitorsAreFoundByPoint) {
    // This runs before the UI loop starts, which is why it may change the runtime's monitors
    // directly instead of going through onUi.
    WindowFixture f([](FakeRuntime& r) {
        host::Monitor right = FakeRuntime::defaultMonitor();
        right.name = "FAKE-2";
        right.position = {1920, 0};
        right.size = {2560, 1440};
        right.workAreaPosition = {1920, 0};
        right.workAreaSize = {2560, 1400};
        right.scaleFactor = 1.5;
        r.monitors.push_back(right);
    });
    struct Case {
        double x, y;
        Json name;  // of the monitor found, null for none
    };
    // A monitor holds its left and top edges but not its right and bottom ones. So 1919.5 is still
    // on the first and 1920 on the second; 4479 is the last whole column of the second (1920 +
    // 2560 - 1), and y = 1440 is already below it. A point outside both answers null, not an
    // error.
    const Case cases[] = {
        {0, 0, "FAKE-1"},      {1919.5, 1079, "FAKE-1"}, {1920, 0, "FAKE-2"},
        {4479, 1439, "FAKE-2"}, {-1, 0, nullptr},         {2000, 1440, nullptr},
    };
    for (const auto& c : cases) {
        auto out = f.callWindow("monitor_from_point", Json{{"x", c.x}, {"y", c.y}});
        ASSERT_TRUE(out.ok) << out;
        EXPECT_EQ(out.value.is_null() ? Json(nullptr) : out.value["name"], c.name) << c.x << "," << c.y;
    }
    EXPECT_EQ(f.callWindow("available_monitors").value.size(), 2u);
    EXPECT_EQ(f.callWindow("primary_monitor").value["name"], "FAKE-1");
    // The key that is present is accepted, and the error names only the missing one.
    EXPECT_EQ(f.callWindow("monitor_from_point", Json{{"x", 1}}).error, "command monitor_from_point missing required key y");
    EXPECT_EQ(f.callWindow("monitor_from_point", Json{{"x", "1"}, {"y", 1}}).error,
              "invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", expected f64");

    // The current monitor follows the window.
    EXPECT_EQ(f.callWindow("set_position", Json::parse(R"({"value": {"Physical": {"x": 2500, "y": 100}}})")).ok, true);
    // The window now spans x 2500 to 3300, which lies wholly within the second monitor's 1920 to
    // 4480.
    EXPECT_EQ(f.callWindow("current_monitor").value["name"], "FAKE-2");
}

// Sends each setter and checks the field it should have changed, then pairs the title and theme
// setters with their queries.
TEST(WindowSetters, ChangeTheWindowThroughTheHost) {
    WindowFixture f;
    using S = FakeWindowState;
    // The value is sent as the `value` argument; the check is given main's state once the answer
    // has arrived.
    struct Case {
        const char* command;
        Json value;
        std::function<bool(const S&)> check;
    };
    // Rows lean on the ones before them. set_always_on_bottom must clear the on-top flag set just
    // above it, set_simple_fullscreen must end the fullscreen state, and the null rows must remove
    // a value that was really there. The cursor name "pointer" is accepted and gives the default
    // cursor, which shows because the row before left Grabbing. The colour #ff000080 ends in its
    // alpha, hex 80 = 128. A number for an icon is the id of an image kept for the web view
    // "main".
    const Case cases[] = {
        {"set_resizable", false, [](const S& s) { return !s.resizable; }},
        {"set_maximizable", false, [](const S& s) { return !s.maximizable; }},
        {"set_minimizable", false, [](const S& s) { return !s.minimizable; }},
        {"set_closable", false, [](const S& s) { return !s.closable; }},
        {"set_enabled", false, [](const S& s) { return !s.enabled; }},
        {"set_decorations", false, [](const S& s) { return !s.decorated; }},
        {"set_shadow", false, [](const S& s) { return !s.shadow; }},
        {"set_always_on_top", true, [](const S& s) { return s.alwaysOnTop; }},
        {"set_always_on_bottom", true, [](const S& s) { return s.alwaysOnBottom && !s.alwaysOnTop; }},
        {"set_content_protected", true, [](const S& s) { return s.contentProtected; }},
        {"set_fullscreen", true, [](const S& s) { return s.fullscreen; }},
        {"set_simple_fullscreen", false, [](const S& s) { return !s.fullscreen; }},
        {"set_focusable", false, [](const S& s) { return !s.focusable; }},
        {"set_skip_taskbar", true, [](const S& s) { return s.skipTaskbar; }},
        {"set_visible_on_all_workspaces", true, [](const S& s) { return s.visibleOnAllWorkspaces; }},
        {"set_cursor_grab", true, [](const S& s) { return s.cursorGrab; }},
        {"set_cursor_visible", false, [](const S& s) { return !s.cursorVisible; }},
        {"set_ignore_cursor_events", true, [](const S& s) { return s.ignoreCursorEvents; }},
        {"set_cursor_icon", "Grabbing", [](const S& s) { return s.cursorIcon == host::CursorIcon::Grabbing; }},
        {"set_cursor_icon", "pointer", [](const S& s) { return s.cursorIcon == host::CursorIcon::Default; }},
        {"start_resize_dragging", "SouthEast",
         [](const S& s) { return s.resizeDrag == host::ResizeDirection::SouthEast; }},
        {"set_background_color", "#ff000080",
         [](const S& s) { return s.background == context::Color{255, 0, 0, 128}; }},
        {"set_background_color", nullptr, [](const S& s) { return !s.background; }},
        {"set_title_bar_style", "Overlay", [](const S& s) { return s.titleBarStyle == host::TitleBarStyle::Overlay; }},
        {"set_effects", Json::parse(R"({"effects": ["mica"], "radius": 4})"),
         [](const S& s) { return s.effects && s.effects->effects.size() == 1 && s.effects->radius == 4.0; }},
        {"set_effects", nullptr, [](const S& s) { return !s.effects; }},
        {"request_user_attention", Json{{"type", "Critical"}},
         [](const S& s) { return s.attention == host::UserAttentionType::Critical; }},
        {"request_user_attention", nullptr, [](const S& s) { return !s.attention; }},
        {"set_progress_bar", Json{{"status", "normal"}, {"progress", 50}},
         [](const S& s) { return s.progress == host::ProgressBarState{host::ProgressBarStatus::Normal, 50}; }},
        {"set_badge_count", 3, [](const S& s) { return s.badgeCount == 3; }},
        {"set_badge_count", nullptr, [](const S& s) { return !s.badgeCount; }},
        {"set_icon", Json::parse(R"({"rgba": [1, 2, 3, 4], "width": 1, "height": 1})"),
         [](const S& s) { return s.icon && s.icon->rgba == std::vector<std::uint8_t>{1, 2, 3, 4}; }},
        {"set_overlay_icon", f.keptImageId,
         [](const S& s) { return s.overlayIcon && s.overlayIcon->rgba == std::vector<std::uint8_t>{1, 2, 3, 4}; }},
        {"set_overlay_icon", nullptr, [](const S& s) { return !s.overlayIcon; }},
    };
    for (const auto& c : cases) {
        // A null case is sent as a present key with the value null, not as a missing key.
        Json args = {{"value", c.value}};
        auto out = f.callWindow(c.command, args);
        // A refusal ends the test, because the following rows would start from the wrong state.
        ASSERT_TRUE(out.ok) << c.command << " " << c.value.dump() << ": " << out;
        EXPECT_TRUE(out.value.is_null()) << c.command;
        // The check runs on the UI thread against the live state rather than a copy.
        EXPECT_TRUE(onUi(f, [&] { return c.check(f.runtime.fakeWindow("main")->state); }))
            << c.command << " " << c.value.dump();
    }

    // Setters and queries meet: what was set is what is answered.
    EXPECT_EQ(f.callWindow("set_title", Json{{"value", "Neu"}}).ok, true);
    EXPECT_EQ(f.callWindow("title").value, "Neu");
    EXPECT_EQ(f.callWindow("set_theme", Json{{"value", "dark"}}).ok, true);
    EXPECT_EQ(f.callWindow("theme").value, "dark");
    EXPECT_EQ(f.callWindow("set_theme", Json{{"value", nullptr}}).ok, true);
    // A null theme gives up the choice of "dark", and the answer is again the one the window had
    // at the start.
    EXPECT_EQ(f.callWindow("theme").value, "light");
}

// The factor is that of the window the command targets, not the caller's. It applies to sizes,
// positions, cursor points and limits alike. The range check at the end is on the scaled result:
// 4000000000 * 1.5 = 6000000000 is refused.
TEST(WindowSetters, LogicalValuesAreScaledByTheTargetWindow) {
    WindowFixture f;
    f.addWindow("second");
    // Only main is scaled; second stays at 1 and serves as the comparison.
    onUi(f, [&] { f.runtime.fakeWindow("main")->setScale(1.5); });

    ASSERT_TRUE(f.callWindow("set_size", Json::parse(R"({"value": {"Logical": {"width": 800, "height": 600}}})")).ok);
    // 800 * 1.5 = 1200 and 600 * 1.5 = 900.
    EXPECT_EQ(f.callWindow("inner_size").value, Json::parse(R"({"width": 1200, "height": 900})"));
    // The web view follows the client area.
    EXPECT_EQ(f.callWebview("webview_size").value, Json::parse(R"({"width": 1200, "height": 900})"));

    // The same logical size on the window at scale 1 is not scaled.
    ASSERT_TRUE(f.callWindow("set_size", Json::parse(R"({"label": "second",
        "value": {"Logical": {"width": 800, "height": 600}}})")).ok);
    // The call came from main, so scaling by the caller's factor would have given 1200x900 here.
    EXPECT_EQ(f.callWindow("inner_size", Json{{"label", "second"}}).value, Json::parse(R"({"width": 800, "height": 600})"));

    // Physical values are taken as they are. 601 is no whole number of logical units at 1.5, so a
    // detour through logical units could change it.
    ASSERT_TRUE(f.callWindow("set_size", Json::parse(R"({"value": {"Physical": {"width": 801, "height": 601}}})")).ok);
    EXPECT_EQ(f.callWindow("inner_size").value, Json::parse(R"({"width": 801, "height": 601})"));

    // Positions may be negative: -10 * 1.5 = -15, and 20 * 1.5 = 30.
    ASSERT_TRUE(f.callWindow("set_position", Json::parse(R"({"value": {"Logical": {"x": -10, "y": 20}}})")).ok);
    EXPECT_EQ(f.callWindow("outer_position").value, Json::parse(R"({"x": -15, "y": 30})"));

    // The point is relative to the client area: 10 * 1.5 = 15 both ways. In the desktop position
    // below, 60 is the outer y of 30 plus the 30 pixel frame, which does not grow with the scale.
    ASSERT_TRUE(f.callWindow("set_cursor_position", Json::parse(R"({"value": {"Logical": {"x": 10, "y": 10}}})")).ok);
    EXPECT_EQ(onUi(f, [&] { return f.runtime.fakeWindow("main")->state.cursorPosition; }),
              (host::PhysicalPosition{15, 15}));
    // The desktop cursor: the client area's corner (-15, 60) plus the point.
    EXPECT_EQ(f.callWindow("cursor_position").value, Json::parse(R"({"x": 0.0, "y": 75.0})"));

    // Takes a fresh copy of the limits at each call. The expected values below list minimum width,
    // minimum height, maximum width and maximum height, where nullopt means no limit.
    auto limits = [&] { return onUi(f, [&] { return f.runtime.fakeWindow("main")->state.constraints; }); };
    ASSERT_TRUE(f.callWindow("set_size_constraints", Json::parse(R"({"value": {"minWidth": {"Logical": 100},
        "maxWidth": {"Physical": 2000}, "maxHeight": {"Logical": 1000}}})")).ok);
    // Each member carries its own unit: the logical 100 becomes 150 and the logical 1000 becomes
    // 1500, while the physical 2000 stays. The minimum height was not given and stays unset.
    EXPECT_EQ(limits(), (host::SizeConstraints{150, std::nullopt, 2000, 1500}));
    // The minimum and maximum pairs are set on their own...
    ASSERT_TRUE(f.callWindow("set_min_size", Json::parse(R"({"value": {"Logical": {"width": 400, "height": 300}}})")).ok);
    // 400x300 becomes 600x450. The old minimum width of 150 is replaced, and both maximums stay.
    EXPECT_EQ(limits(), (host::SizeConstraints{600, 450, 2000, 1500}));
    // ...and null removes one pair only.
    ASSERT_TRUE(f.callWindow("set_max_size", Json{{"value", nullptr}}).ok);
    EXPECT_EQ(limits(), (host::SizeConstraints{600, 450, std::nullopt, std::nullopt}));
    // Leaving `value` out works like null here, whereas set_title and set_size_constraints refuse
    // a missing key.
    ASSERT_TRUE(f.callWindow("set_min_size").ok);
    EXPECT_EQ(limits(), host::SizeConstraints{});

    // A logical value that overflows physical pixels at this scale.
    EXPECT_EQ(f.callWindow("set_size", Json::parse(R"({"value": {"Logical": {"width": 4000000000, "height": 1}}})")).error,
              "invalid args `value` for command `set_size`: invalid value: 4000000000.0 at scale factor 1.5 is out "
              "of range for physical pixels");
}

// Runs the actions that take no value on main, undoing each state change by its opposite, and then
// ends windows. The closing steps must stay last, as main is gone after them.
TEST(WindowActions, ChangeStateAndAnswerNull) {
    WindowFixture f;
    f.addWindow("second");
    // Returns a copy of the whole state, so each use sees the window as it is at that moment.
    auto state = [&] { return onUi(f, [&] { return f.runtime.fakeWindow("main")->state; }); };
    // Sends no label, so the target is always main. A failure is recorded but does not stop the
    // test.
    auto act = [&](const char* command) {
        auto out = f.callWindow(command);
        EXPECT_TRUE(out.ok && out.value.is_null()) << command << ": " << out;
    };
    act("maximize");
    EXPECT_TRUE(state().maximized);
    act("unmaximize");
    EXPECT_FALSE(state().maximized);
    act("minimize");
    EXPECT_TRUE(state().minimized);
    act("unminimize");
    EXPECT_FALSE(state().minimized);
    act("hide");
    EXPECT_EQ(f.callWindow("is_visible").value, false);
    act("show");
    EXPECT_EQ(f.callWindow("is_visible").value, true);
    act("set_focus");
    EXPECT_TRUE(state().focused);
    act("start_dragging");
    EXPECT_EQ(state().dragStarts, 1);
    // Centred in the work area of its monitor (1920x1040): the 800x630 frame.
    act("center");
    // (1920 - 800) / 2 = 560 and (1040 - 630) / 2 = 205. With the full monitor height of 1080 it
    // would be 225, so this also shows that the work area is used.
    EXPECT_EQ(f.callWindow("outer_position").value, Json::parse(R"({"x": 560, "y": 205})"));

    // Destroy ends the window at once; close asks first, and a listener may keep it.
    ASSERT_TRUE(onUi(f, [&] {
        // Registered on the UI thread before any close is sent. The signal is tested first because
        // other kinds of event reach the same listener.
        f.runtime.fakeWindow("second")->addListener([](const host::WindowEvent& e) {
            if (e.closeSignal) e.closeSignal->prevent();
        });
        // Gives ASSERT_TRUE a value to test.
        return true;
    }));
    act("close");
    // The caller main has just closed, yet the call succeeds: with a label given, the caller's own
    // window is not needed.
    EXPECT_TRUE(f.callWindow("title", Json{{"label", "second"}}).ok);
    auto out = f.callWindow("close", Json{{"label", "second"}});
    EXPECT_TRUE(out.ok);
    // The close of second was answered with success although its listener kept the window. Success
    // means that the request was made, not that the window is gone.
    EXPECT_EQ(f.callWindow("get_all_windows").value, Json::array({"second"}));
    // Called from the page of the window being destroyed, and the answer still has to arrive.
    EXPECT_TRUE(f.callWindow("destroy", Json{{"label", "second"}}, "second").ok);
}

// Compares the two toggles: they act alike while the window is resizable and differ once it is
// not.
TEST(WindowActions, ToggleRules) {
    WindowFixture f;
    // Asks through the query command, so each check also waits for a full round trip.
    auto maximized = [&] { return f.callWindow("is_maximized").value.get<bool>(); };
    ASSERT_TRUE(f.callWindow("toggle_maximize").ok);
    EXPECT_TRUE(maximized());
    ASSERT_TRUE(f.callWindow("toggle_maximize").ok);
    EXPECT_FALSE(maximized());
    ASSERT_TRUE(f.callWindow("internal_toggle_maximize").ok);
    EXPECT_TRUE(maximized());

    // A window that may not be resized stays as it is, in either state.
    ASSERT_TRUE(f.callWindow("set_resizable", Json{{"value", false}}).ok);
    // The window is maximized at this point. The toggle leaves it so and still answers success
    // with null, so a page cannot tell from the answer that nothing happened.
    auto out = f.callWindow("internal_toggle_maximize");
    EXPECT_TRUE(out.ok && out.value.is_null()) << out;
    EXPECT_TRUE(maximized());
    // The explicit command is not held back by the resizable flag. It is needed here to try the
    // toggle from the other state.
    ASSERT_TRUE(f.callWindow("unmaximize").ok);
    ASSERT_TRUE(f.callWindow("internal_toggle_maximize").ok);
    EXPECT_FALSE(maximized());
    // toggle_maximize itself does not ask.
    ASSERT_TRUE(f.callWindow("toggle_maximize").ok);
    EXPECT_TRUE(maximized());
}

// Fixes the exact wording of argument errors, and the order in which arguments, target and image
// data are checked.
TEST(WindowArguments, AreReadWithTheSharedErrorTexts) {
    WindowFixture f;
    // The error is a std::string because one row builds its text from an id known only at run
    // time.
    struct Case {
        const char* command;
        Json args;
        std::string error;
    };
    // Pixel data must hold width * height * 4 bytes, so a 1x1 image needs 4, and both 3 and 8 are
    // refused. The id after the kept one names no image in main's table. The last two rows differ
    // only in `value`: without it the missing key is reported, and with it the unknown window.
    const Case cases[] = {
        {"set_title", Json::object(), "command set_title missing required key value"},
        // null is a value that does not decode, not a missing key.
        {"set_title", Json{{"value", nullptr}},
         "invalid args `value` for command `set_title`: invalid type: null, expected a string"},
        {"set_title", Json{{"value", 5}},
         "invalid args `value` for command `set_title`: invalid type: integer `5`, expected a string"},
        {"set_resizable", Json{{"value", "yes"}},
         "invalid args `value` for command `set_resizable`: invalid type: string \"yes\", expected a boolean"},
        {"set_size", Json{{"value", Json{{"width", 1}, {"height", 2}}}},
         "invalid args `value` for command `set_size`: invalid length 2, expected a Size: an object with the single "
         "member `Physical` or `Logical`"},
        {"set_size_constraints", Json::object(), "command set_size_constraints missing required key value"},
        {"start_resize_dragging", Json{{"value", "Up"}},
         "invalid args `value` for command `start_resize_dragging`: unknown variant `Up`, expected `East`, `North`, "
         "`NorthEast`, `NorthWest`, `South`, `SouthEast`, `SouthWest` or `West`"},
        {"set_theme", Json{{"value", "blue"}},
         "invalid args `value` for command `set_theme`: unknown variant `blue`, expected `light` or `dark`"},
        {"set_background_color", Json{{"value", "#12345"}},
         "invalid args `value` for command `set_background_color`: Invalid hex color length, must be either 3, 6 or "
         "8, for example: #fff, #ffffff, or #ffffffff"},
        {"set_icon", Json{{"value", Json::array({1, 2})}}, "expected RGBA image data, found raw bytes"},
        {"set_icon", Json{{"value", "icon.png"}}, "expected RGBA image data, found a file path"},
        {"set_icon", Json{{"value", f.keptImageId + 1}},
         "The resource id " + std::to_string(f.keptImageId + 1) + " is invalid."},
        {"set_icon", Json::parse(R"({"value": {"rgba": [], "width": 0, "height": 0}})"),
         "invalid icon: the image has no pixels"},
        // Pixels that do not fit the size are an unusable icon.
        {"set_icon", Json::parse(R"({"value": {"rgba": [1, 2, 3], "width": 1, "height": 1}})"),
         "invalid icon: the rgba data holds 3 bytes, but a 1x1 image needs 4"},
        {"set_overlay_icon", Json::parse(R"({"value": {"rgba": [1, 2, 3, 4, 5, 6, 7, 8], "width": 1, "height": 1}})"),
         "invalid icon: the rgba data holds 8 bytes, but a 1x1 image needs 4"},
        {"set_badge_count", Json{{"value", 1.5}},
         "invalid args `value` for command `set_badge_count`: invalid type: floating point `1.5`, expected i64"},
        // Arguments are read before the target is looked up.
        {"set_title", Json{{"label", "nobody"}}, "command set_title missing required key value"},
        {"set_title", Json{{"label", "nobody"}, {"value", "x"}}, "window not found"},
    };
    for (const auto& c : cases) {
        auto out = f.callWindow(c.command, c.args);
        EXPECT_FALSE(out.ok) << c.command << " " << c.args.dump();
        EXPECT_EQ(out.error, c.error) << c.command << " " << c.args.dump();
    }

    // A raw-bytes body names the first key the command reads.
    auto raw = [&](const char* command) {
        // The two bytes are never decoded as JSON; what counts is that the body is not an object
        // with keys.
        return f.dispatch(*f.window, command, bridge::CallBody::fromBytes("\x01\x02"), "main");
    };
    // `label` is read before `value`, so it is the key named here, although a JSON body without
    // both is told about `value`.
    EXPECT_EQ(raw("set_title").error, "command set_title expected a value for key label but the IPC call used a bytes payload");
    EXPECT_EQ(raw("create").error, "command create expected a value for key options but the IPC call used a bytes payload");
    // This command reads no argument, so the kind of body does not matter to it.
    EXPECT_EQ(raw("get_all_windows").value, Json::array({"main"}));

    // Commands the access data names but the shell lacks are not taken.
    for (const char* missing : {"set_badge_label", "unknown", ""})
        EXPECT_EQ(f.callWindow(missing).error, "<not handled>") << missing;
}

// Follows one window from the create command to its events on the bus, then goes through the
// refusals and checks that they leave the window list alone.
TEST(WindowCreate, MakesAWindowWithItsWebViewAndAnnouncesIt) {
    WindowFixture f;
    std::vector<std::string> announced;
    // Guards the list, since listeners may run on another thread than the test.
    std::mutex mutex;
    // Joins name and payload into one line, so a single comparison covers content and order.
    auto record = [&](const bridge::Event& e) {
        std::lock_guard lock(mutex);
        announced.push_back(e.name + " " + e.payload);
    };
    // The listeners have to be in place before the create call, or the announcements would be
    // missed.
    ASSERT_TRUE(f.services.events->listen("mirel://window-created", bridge::EventTarget::any(), record));
    ASSERT_TRUE(f.services.events->listen("mirel://webview-created", bridge::EventTarget::any(), record));
    // Listens for a window that does not exist yet; the target is only a label.
    ASSERT_TRUE(f.services.events->listen("mirel://resize", bridge::EventTarget::window("second"), record));

    auto out = f.callWindow("create", Json::parse(R"({"options": {"label": "second", "title": "Two",
        "url": "pages/two.html", "width": 400, "height": 300, "resizable": false}})"));
    ASSERT_TRUE(out.ok) << out;
    EXPECT_TRUE(out.value.is_null());
    EXPECT_EQ(f.callWindow("get_all_windows").value, Json::array({"main", "second"}));
    EXPECT_EQ(f.callWindow("title", Json{{"label", "second"}}).value, "Two");
    EXPECT_EQ(f.callWindow("inner_size", Json{{"label", "second"}}).value,
              Json::parse(R"({"width": 400, "height": 300})"));
    EXPECT_EQ(f.callWindow("is_resizable", Json{{"label", "second"}}).value, false);
    // One setup, from the create command. The fixture adds main straight through the runtime with
    // an empty setup, so it is not counted.
    EXPECT_EQ(f.setupsMade, 1);
    // The address is the prefix from the fixture's setupFor followed by the `url` option, which
    // shows that the setup reached the web view.
    EXPECT_EQ(onUi(f, [&] { return f.runtime.fakeWindow("second")->fakeWebview()->url(); }),
              "mirel://localhost/pages/two.html");

    // The new window's events reach the bus like those of a configured window.
    ASSERT_TRUE(f.callWindow("set_size", Json::parse(R"({"label": "second",
        "value": {"Physical": {"width": 500, "height": 400}}})")).ok);
    {
        std::lock_guard lock(mutex);
        // The window is announced before its web view. There is one resize, from the set_size
        // call; the initial 400x300 does not count as one.
        EXPECT_EQ(announced, (std::vector<std::string>{R"(mirel://window-created {"label":"second"})",
                                                       R"(mirel://webview-created {"label":"second"})",
                                                       R"(mirel://resize {"width":500,"height":400})"}));
    }

    // Refusals: a label taken, a bad label, a record the reader refuses, a host failure.
    const std::string unknownField =
        context::readWindowSettings(Json::parse(R"({"bogus": 1})")).error().message;
    struct Case {
        Json args;
        std::string error;
    };
    // Empty options are refused only because the label defaults to "main", which is taken. Where
    // the settings reader refuses a record, the expected text is asked from the reader itself, so
    // these rows check the wrapping and do not repeat its wording.
    const Case cases[] = {
        {Json::parse(R"({"options": {"label": "second"}})"), "a window with label `second` already exists"},
        {Json::parse(R"({"options": {}})"), "a window with label `main` already exists"},
        {Json::parse(R"({"options": {"label": "has space"}})"), std::string(commands::kInvalidLabelText)},
        {Json::parse(R"({"options": {"label": ""}})"), std::string(commands::kInvalidLabelText)},
        {Json::parse(R"({"options": {"label": "x", "bogus": 1}})"),
         "invalid args `options` for command `create`: " + unknownField},
        {Json::parse(R"({"options": {"label": "x", "width": "wide"}})"),
         "invalid args `options` for command `create`: " +
             context::readWindowSettings(Json::parse(R"({"width": "wide"})")).error().message},
        {Json::parse(R"({"options": "x"})"),
         "invalid args `options` for command `create`: " + context::readWindowSettings(Json("x")).error().message},
        {Json::object(), "command create missing required key options"},
    };
    for (const auto& c : cases) EXPECT_EQ(f.callWindow("create", c.args).error, c.error) << c.args.dump();

    // Makes the next window creation fail in the host. It is used up by one attempt, as the create
    // call at the end of the test succeeds.
    onUi(f, [&] { f.runtime.failNextWindow = "failed to create window"; });
    EXPECT_EQ(f.callWindow("create", Json::parse(R"({"options": {"label": "third"}})")).error,
              "failed to create window");
    // The failed window is not listed, so a failure in the host leaves no half-made entry.
    EXPECT_EQ(f.callWindow("get_all_windows").value, Json::array({"main", "second"}));
    // A Unicode letter is a letter.
    EXPECT_TRUE(f.callWindow("create", Json::parse(R"({"options": {"label": "fenêtre-2/a:b_c"}})")).ok);
}

// Only the window group brings a page script; the web-view group must return none.
TEST(WindowGroup, GivesTheDragRegionScript) {
    WindowFixture f;
    auto script = f.window->pageScript();
    // Asserted before the script is dereferenced in the next check.
    ASSERT_TRUE(script);
    EXPECT_NE(script->source.find("data-mirel-drag-region"), std::string::npos);
    EXPECT_FALSE(f.webview->pageScript());
}

// A host that offers nothing beyond the required members: the commands
// report the platform's refusal as a runtime error.
TEST(WindowSeam, DefaultsRefuseAsRuntimeErrors) {
    // Overrides just enough to be a complete class, so the calls below reach the defaults of
    // host::Window. It needs neither a runtime nor a UI thread.
    struct Bare final : host::Window {
        std::string label_ = "main";
        const std::string& label() const override { return label_; }
        host::WebView* webview() override { return nullptr; }
        double scaleFactor() const override { return 1; }
        host::PhysicalSize innerSize() const override { return {}; }
        host::PhysicalSize outerSize() const override { return {}; }
        host::PhysicalPosition innerPosition() const override { return {}; }
        host::PhysicalPosition outerPosition() const override { return {}; }
        std::string title() const override { return {}; }
        std::uint64_t addListener(host::WindowEventListener) override { return 0; }
        void close() override {}
        void destroy() override {}
    };
    Bare bare;
    EXPECT_EQ(bare.isMaximized().error().message, "is_maximized is not supported on this platform");
    // The refusal names current_monitor and not center: the default centring first asks for the
    // monitor and passes that error on.
    EXPECT_EQ(bare.center().error().message, "current_monitor is not supported on this platform");
    // Not every default refuses. The badge count, the title bar style and the workspace setting
    // report success without doing anything in this class.
    EXPECT_TRUE(bare.setBadgeCount(1));
    EXPECT_TRUE(bare.setTitleBarStyle(host::TitleBarStyle::Overlay));
    EXPECT_TRUE(bare.setVisibleOnAllWorkspaces(true));
    // The host's message has no prefix of its own; runtimeError puts "runtime error: " in front of
    // it.
    EXPECT_EQ(commands::runtimeError(bare.setShadow(false).error()).message,
              "runtime error: set_shadow is not supported on this platform");
}

}  // namespace
}  // namespace pelo::testing
