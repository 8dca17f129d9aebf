/*
 * Drives the web-view command group over the fake host and checks both sides of a call: the answer
 * or error text the page would get, and the state left in the fake web view. Every test builds its
 * own WindowFixture, which starts the UI thread and adds the window "main" before the first
 * command. Commands go through callWebview, or through dispatch when the body is raw bytes. State
 * is read back through onUi, because the loop is running meanwhile.
 */
#include <gtest/gtest.h>

#include "window_fixture.hpp"

namespace pelo::testing {
namespace {

// Hands the work to the UI thread and unwraps what it returns. The lambdas below capture locals by
// reference, which relies on the work being done when this returns.
template <class F>
auto onUi(WindowFixture& f, F work) {
    return f.runtime.call(std::move(work)).value();
}

TEST(WebviewCommands, QueryAndChangeTheTargetWebView) {
    WindowFixture f;
    // Its size differs from main's 800x600, so the size answer below shows that the label picked
    // the web view.
    f.addWindow("second", 640, 480);
    EXPECT_EQ(f.callWebview("get_all_webviews").value, Json::parse(R"([{"window_label": "main", "label": "main"},
        {"window_label": "second", "label": "second"}])"));
    EXPECT_EQ(f.callWebview("webview_position").value, Json::parse(R"({"x": 0, "y": 0})"));
    EXPECT_EQ(f.callWebview("webview_size", Json{{"label", "second"}}).value,
              Json::parse(R"({"width": 640, "height": 480})"));

    using S = FakeWebViewState;
    // The check looks at main's web view state after the command has been answered.
    struct Case {
        const char* command;
        Json args;
        std::function<bool(const S&)> check;
    };
    // The cases run in this order on one web view and build on each other: the background is
    // cleared after it was set, and show follows hide. Otherwise those checks could pass on the
    // starting state.
    const Case cases[] = {
        {"set_webview_position", Json::parse(R"({"value": {"Physical": {"x": 5, "y": 6}}})"),
         [](const S& s) { return s.position == host::PhysicalPosition{5, 6}; }},
        {"set_webview_size", Json::parse(R"({"value": {"Logical": {"width": 100, "height": 50}}})"),
         [](const S& s) { return s.size == host::PhysicalSize{200, 100}; }},  // main is at scale 2
        {"set_webview_auto_resize", Json{{"value", false}}, [](const S& s) { return !s.autoResize; }},
        {"set_webview_zoom", Json{{"value", 1.25}}, [](const S& s) { return s.zoom == 1.25; }},
        {"set_webview_background_color", Json{{"value", Json::array({0, 255, 0})}},
         [](const S& s) { return s.background == context::Color{0, 255, 0, 255}; }},
        {"set_webview_background_color", Json::object(), [](const S& s) { return !s.background; }},
        {"set_webview_focus", Json::object(), [](const S& s) { return s.focused; }},
        {"webview_hide", Json::object(), [](const S& s) { return !s.visible; }},
        {"webview_show", Json::object(), [](const S& s) { return s.visible; }},
        {"print", Json::object(), [](const S& s) { return s.prints == 1; }},
        {"clear_all_browsing_data", Json::object(), [](const S& s) { return s.browsingDataClears == 1; }},
        {"webview_close", Json::object(), [](const S& s) { return s.closed; }},
    };
    // Must come before the cases: at scale 2 the logical 100x50 is stored as 200x100, while the
    // physical position 5,6 stays as given.
    onUi(f, [&] { f.runtime.fakeWindow("main")->setScale(2.0); });
    for (const auto& c : cases) {
        auto out = f.callWebview(c.command, c.args);
        // Stops at the first refusal, since later cases need the state left by earlier ones.
        ASSERT_TRUE(out.ok) << c.command << ": " << out;
        EXPECT_TRUE(out.value.is_null()) << c.command;
        EXPECT_TRUE(onUi(f, [&] { return c.check(f.runtime.fakeWindow("main")->fakeWebview()->state); }))
            << c.command << " " << c.args.dump();
    }
    // The other web view was not touched.
    EXPECT_EQ(onUi(f, [&] { return f.runtime.fakeWindow("second")->fakeWebview()->state.prints; }), 0);

    // Without automatic resizing the web view keeps its size when the window changes.
    ASSERT_TRUE(f.callWindow("set_size", Json::parse(R"({"value": {"Physical": {"width": 900, "height": 700}}})")).ok);
    // 200x100 is what the set_webview_size case left, and auto resize was switched off after it.
    // The close case only shows as a flag in the fake, so the size is still answered.
    EXPECT_EQ(f.callWebview("webview_size").value, Json::parse(R"({"width": 200, "height": 100})"));
}

TEST(WebviewCommands, TargetsArgumentsAndRefusals) {
    WindowFixture f;
    f.addWindow("second");
    struct Case {
        const char* command;
        Json args;
        const char* error;
    };
    // The reparent rows show an order: a window or web view that does not exist is reported by its
    // own text, and the general refusal comes only when both names are known.
    const Case cases[] = {
        {"webview_size", Json{{"label", "nobody"}}, "webview not found"},
        {"print", Json{{"label", 1}}, "invalid args `label` for command `print`: invalid type: integer `1`, expected a string"},
        {"set_webview_zoom", Json::object(), "command set_webview_zoom missing required key value"},
        {"set_webview_zoom", Json{{"value", "2"}},
         "invalid args `value` for command `set_webview_zoom`: invalid type: string \"2\", expected f64"},
        {"set_webview_size", Json{{"value", Json{{"Physical", Json{{"width", 1}}}}}},
         "invalid args `value` for command `set_webview_size`: missing field `height`"},
        {"reparent", Json{{"window", "second"}}, "cannot reparent when using a WebviewWindow"},
        {"reparent", Json{{"label", "second"}, {"window", "main"}}, "cannot reparent when using a WebviewWindow"},
        {"reparent", Json{{"window", "nobody"}}, "window not found"},
        {"reparent", Json{{"label", "nobody"}, {"window", "main"}}, "webview not found"},
        {"reparent", Json::object(), "command reparent missing required key window"},
    };
    for (const auto& c : cases) {
        auto out = f.callWebview(c.command, c.args);
        EXPECT_FALSE(out.ok) << c.command << " " << c.args.dump();
        EXPECT_EQ(out.error, c.error) << c.command << " " << c.args.dump();
    }
    // The calling web view is the default target.
    ASSERT_TRUE(f.callWebview("print", Json::object(), "second").ok);
    // The count goes from 0 to 1 in the web view of the caller "second", as no label was given.
    EXPECT_EQ(onUi(f, [&] { return f.runtime.fakeWindow("second")->fakeWebview()->state.prints; }), 1);

    // create_webview always fails, whatever it is given.
    const std::string createText =
        "creating a web view inside an existing window needs the shell's unstable build option, which this build "
        "does not have";
    EXPECT_EQ(f.callWebview("create_webview").error, createText);
    EXPECT_EQ(f.callWebview("create_webview", Json::parse(R"({"options": {"label": "x"}, "windowLabel": "main"})")).error,
              createText);
    // Even a raw body gives the same text, so the arguments are not read first. The print call
    // below does read them and fails on `label`.
    EXPECT_EQ(f.dispatch(*f.webview, "create_webview", bridge::CallBody::fromBytes("x"), "main").error, createText);
    EXPECT_EQ(f.dispatch(*f.webview, "print", bridge::CallBody::fromBytes("x"), "main").error,
              "command print expected a value for key label but the IPC call used a bytes payload");
    // Still main and second: the refused calls added nothing.
    EXPECT_EQ(f.callWebview("get_all_webviews").value.size(), 2u);

    // Named in the access data, not offered by the shell.
    EXPECT_EQ(f.callWebview("internal_toggle_devtools").error, "<not handled>");
}

TEST(WebviewCommands, CreateWebviewWindowMakesAWindowLikeCreate) {
    WindowFixture f;
    auto out = f.callWebview("create_webview_window", Json::parse(R"({"options": {"label": "panel", "title": "P"}})"));
    ASSERT_TRUE(out.ok) << out;
    EXPECT_TRUE(out.value.is_null());
    // Index 1, because main was added first. The web view takes the label of its window.
    EXPECT_EQ(f.callWebview("get_all_webviews").value[1], Json::parse(R"({"window_label": "panel", "label": "panel"})"));
    EXPECT_EQ(f.callWindow("title", Json{{"label", "panel"}}).value, "P");
    EXPECT_EQ(f.callWebview("create_webview_window", Json::parse(R"({"options": {"label": "panel"}})")).error,
              "a window with label `panel` already exists");
    // The error names the command that was called, not `create`.
    EXPECT_EQ(f.callWebview("create_webview_window", Json::object()).error,
              "command create_webview_window missing required key options");
}

}  // namespace
}  // namespace pelo::testing
