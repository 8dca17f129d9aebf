// Window events turned into page events, and the close check.
#include <gtest/gtest.h>

#include "events_fixture.hpp"

namespace pelo::bridge {
namespace {

using Kind = host::WindowEvent::Kind;

// Fires events on fake windows and checks what reaches the pages, and whether a window stays open
// when it is asked to close. The base fixture creates both windows and the constructor here
// connects each to the bus; a window added later in a test has to be connected again. The usual
// course is to listen, drop the listen script, fire the event, and compare the scripts of a page
// with one delivery. The ids in that delivery show which listeners the event was meant for.
class WindowEvents : public EventsFixture {
protected:
    WindowEvents() {
        attachWindowEvents(bus, window("main"));
        attachWindowEvents(bus, window("other"));
    }
};

TEST_F(WindowEvents, EachEventHasItsNameAndPayload) {
    struct Case {
        host::WindowEvent event;
        std::string name;
        std::string payload;
    };
    // Each `fill` sets just the fields its kind uses; the rest keep the defaults of WindowEvent.
    auto make = [](Kind kind, auto&& fill) {
        host::WindowEvent e{kind};
        fill(e);
        return e;
    };
    auto none = [](host::WindowEvent&) {};
    const Case cases[] = {
        {make(Kind::Resized, [](auto& e) { e.size = {1920, 1200}; }), "mirel://resize", R"({"width":1920,"height":1200})"},
        {make(Kind::Moved, [](auto& e) { e.position = {-8, 30}; }), "mirel://move", R"({"x":-8,"y":30})"},
        {make(Kind::Focused, [](auto& e) { e.focused = true; }), "mirel://focus", "null"},
        {make(Kind::Focused, [](auto& e) { e.focused = false; }), "mirel://blur", "null"},
        {make(Kind::ScaleFactorChanged,
              [](auto& e) {
                  e.scaleFactor = 1.5;
                  e.size = {1920, 1200};
              }),
         "mirel://scale-change", R"({"scaleFactor":1.5,"size":{"width":1920,"height":1200}})"},
        {make(Kind::ThemeChanged, [](auto& e) { e.theme = host::Theme::Dark; }), "mirel://theme-changed", R"("dark")"},
        {make(Kind::ThemeChanged, [](auto& e) { e.theme = host::Theme::Light; }), "mirel://theme-changed", R"("light")"},
        {make(Kind::DragEnter,
              [](auto& e) {
                  e.paths = {"/home/u/a b.txt", "/home/u/dir"};
                  e.position = {10, 20};
              }),
         "mirel://drag-enter", R"({"paths":["/home/u/a b.txt","/home/u/dir"],"position":{"x":10,"y":20}})"},
        {make(Kind::DragOver, [](auto& e) { e.position = {11, 21}; }), "mirel://drag-over", R"({"position":{"x":11,"y":21}})"},
        {make(Kind::DragDrop,
              [](auto& e) {
                  // The hex escape ends before the "x", which is not a hex digit, so the path
                  // holds the single byte FF followed by "x".
                  e.paths = {"/tmp/\xFFx"};  // not UTF-8: written with a replacement character
                  e.position = {12, 22};
              }),
         "mirel://drag-drop", "{\"paths\":[\"/tmp/\xEF\xBF\xBDx\"],\"position\":{\"x\":12,\"y\":22}}"},
        {make(Kind::DragLeave, none), "mirel://drag-leave", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = listenQuietly("main", c.name, EventTarget::window("main"));
        window("main").emit(c.event);
        EXPECT_EQ(takeScripts("main"), std::vector<std::string>{delivery(c.name, c.payload, {id})});
        unlistenQuietly(c.name, id);
    }
}

TEST_F(WindowEvents, WindowEventsGoToTheWindowAndDragsToEveryTargetOfItsLabel) {
    // Listeners that get neither event: Webview "main" for the resize,
    // AnyLabel "main" (not a target the label filter matches) and the other
    // window's own targets for both.
    const auto windowMain = listenQuietly("main", "mirel://resize", EventTarget::window("main"));
    listenQuietly("main", "mirel://resize", EventTarget::webview("main"));
    listenQuietly("other", "mirel://resize", EventTarget::window("other"));
    // The resize is addressed to Window "main" alone, so the Webview listener in the same page is
    // left out of the ids.
    window("main").resize({300, 200});
    EXPECT_EQ(takeScripts("main"),
              std::vector<std::string>{delivery("mirel://resize", R"({"width":300,"height":200})", {windowMain})});
    // This page holds a listener for the event, so it gets the script although no id matches; the
    // id list is then empty.
    EXPECT_EQ(takeScripts("other"),
              std::vector<std::string>{delivery("mirel://resize", R"({"width":300,"height":200})", {})});

    const auto dragWindow = listenQuietly("main", "mirel://drag-leave", EventTarget::window("main"));
    const auto dragWebview = listenQuietly("main", "mirel://drag-leave", EventTarget::webview("main"));
    listenQuietly("main", "mirel://drag-leave", EventTarget::anyLabel("main"));
    listenQuietly("other", "mirel://drag-leave", EventTarget::webview("other"));
    // Unlike the resize, a drag event reaches both the Window and the Webview listener of the
    // label, in the order they were added.
    window("main").emit(host::WindowEvent{Kind::DragLeave});
    EXPECT_EQ(takeScripts("main"), std::vector<std::string>{delivery("mirel://drag-leave", "null", {dragWindow, dragWebview})});
    EXPECT_EQ(takeScripts("other"), std::vector<std::string>{delivery("mirel://drag-leave", "null", {})});
}

TEST_F(WindowEvents, CloseIsHeldBackOnlyByAListenerForThisWindow) {
    struct Case {
        EventTarget target;
        bool keptOpen;
        bool reached;  // the listener receives the close-requested event
    };
    // Receiving the event and holding the window open are separate: a listener on Any is told
    // about the request, yet the window closes. Only the Window and WebviewWindow targets with
    // this window's own label keep it open.
    const Case cases[] = {
        {EventTarget::window("other"), true, true},
        {EventTarget::webviewWindow("other"), true, true},
        {EventTarget::any(), false, true},
        {EventTarget::webview("other"), false, false},
        {EventTarget::window("main"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(writeEventTarget(c.target).dump());
        // The first two cases leave "other" open and the third closes it, so the fourth and fifth
        // start by making it anew. The new window is a different object and needs its own
        // attachWindowEvents().
        if (!runtime.fakeWindow("other")) {
            addWindow("other");
            attachWindowEvents(bus, window("other"));
        }
        // The listener sits in the page of "main"; what counts is its target.
        const auto id = listenQuietly("main", "mirel://close-requested", c.target);
        window("other").close();
        // Looked up before takeScripts() pumps the loop, so the outcome must be settled within
        // close() itself.
        EXPECT_EQ(runtime.fakeWindow("other") != nullptr, c.keptOpen);
        EXPECT_EQ(takeScripts("main"),
                  std::vector<std::string>{delivery("mirel://close-requested", "null",
                                                    c.reached ? std::vector<std::uint32_t>{id}
                                                              : std::vector<std::uint32_t>{})});
        // A listener left over from the first two cases would also hold the window open in the
        // later ones, where it has to close.
        unlistenQuietly("mirel://close-requested", id);
    }
}

TEST_F(WindowEvents, ADestroyedWindowLeavesNoListenersToALaterWindowOfItsLabel) {
    listenQuietly("other", "mirel://close-requested", EventTarget::window("other"));
    listenQuietly("other", "mirel://destroyed", EventTarget::window("other"));
    // Makes sure the listener was there, so that its absence after destroy() means it was removed.
    ASSERT_TRUE(bus->hasPageListener("other", "mirel://close-requested"));
    window("other").destroy();
    EXPECT_FALSE(bus->hasPageListener("other", "mirel://close-requested"));

    addWindow("other");
    attachWindowEvents(bus, window("other"));
    // Had the old Window "other" listener survived, it would hold this new window open. The window
    // closes, so the label starts afresh.
    window("other").close();
    EXPECT_EQ(runtime.fakeWindow("other"), nullptr);
}

}  // namespace
}  // namespace pelo::bridge
