// The event bus: page listeners, emission and its targets, shell listeners.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "events_fixture.hpp"

namespace pelo::bridge {
namespace {

using Bus = EventsFixture;

// One counter numbers the listeners of all web views and event names: the ids run 0, 1, 2 although
// the third call changes both. The last argument, 11 to 13, is the page's own handler number and
// is handed back in the script.
TEST_F(Bus, ListenRunsTheListenScriptInTheCallingWebviewWithIdsCountingUp) {
    const auto first = listen("other", "mirel://resize", EventTarget::window("other"), 11);
    const auto second = listen("other", "mirel://resize", EventTarget::window("other"), 12);
    const auto third = listen("main", "x", EventTarget::any(), 13);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, second + 1);

    // Scripts come out in the order of the calls, and each carries the id that the bus returned
    // for it.
    EXPECT_EQ(takeScripts("other"),
              (std::vector<std::string>{
                  events::listenScript("mirel://resize", first, Json::parse(R"({"kind":"Window","label":"other"})"), 11),
                  events::listenScript("mirel://resize", second, Json::parse(R"({"kind":"Window","label":"other"})"), 12)}));
    EXPECT_EQ(takeScripts("main"),
              (std::vector<std::string>{events::listenScript("x", third, Json::parse(R"({"kind":"Any"})"), 13)}));
}

// The name is checked before anything else happens, on the emitting side as well as the listening
// side, and for shell listeners as well as page listeners. All five calls report the same text.
TEST_F(Bus, InvalidNamesFailAndTakeNoId) {
    const std::string message = "only alphanumeric, '-', '/', ':', '_' permitted for event names: \"a.b\"";
    EXPECT_EQ(bus->emit("a.b", nullptr).error().message, message);
    EXPECT_EQ(bus->emitTo(EventTarget::window("main"), "a.b", nullptr).error().message, message);
    EXPECT_EQ(bus->emitToWindow("main", "a.b", nullptr).error().message, message);
    EXPECT_EQ(bus->listenPage(document("main"), "a.b", EventTarget::any(), 1).error().message, message);
    EXPECT_EQ(bus->listen("a.b", EventTarget::any(), [](const Event&) {}).error().message, message);
    // The refused calls must not use up ids, or there would be gaps in the numbering.
    EXPECT_EQ(bus->nextId(), 0u);
    EXPECT_TRUE(takeScripts("main").empty());
}

TEST_F(Bus, EmitReachesEveryListenerInEveryWebviewAfterItsListenScript) {
    // The three listeners have different targets on purpose: a plain emit ignores targets and
    // picks by event name alone.
    const auto a = listen("main", "ping", EventTarget::window("main"));
    const auto b = listen("main", "ping", EventTarget::webview("other"));
    const auto c = listen("other", "ping", EventTarget::app());
    listen("other", "pong", EventTarget::any());

    ASSERT_TRUE(bus->emit("ping", Json{{"a", 1}}));
    auto main = takeScripts("main");
    ASSERT_EQ(main.size(), 3u);  // two listen scripts, then the delivery
    // A web view gets one script per emission, listing the ids of its matching listeners, rather
    // than one script per listener.
    EXPECT_EQ(main[2], delivery("ping", R"({"a":1})", {a, b}));
    auto other = takeScripts("other");
    // Two listen scripts and one delivery. The "pong" listener adds a script of its own but its id
    // is absent from the "ping" delivery.
    ASSERT_EQ(other.size(), 3u);
    EXPECT_EQ(other[2], delivery("ping", R"({"a":1})", {c}));

    // A name without listeners queues nothing.
    ASSERT_TRUE(bus->emit("nobody", nullptr));
    EXPECT_TRUE(takeScripts("main").empty());
    EXPECT_TRUE(takeScripts("other").empty());
}

TEST_F(Bus, EmitToChoosesListenersByTarget) {
    // Each kind of target is registered once, spread over two web views. The label in a target is
    // independent of the web view that holds the listener: webviewWindowMain names "main" but
    // lives in "other".
    const auto windowMain = listenQuietly("main", "e", EventTarget::window("main"));
    const auto webviewMain = listenQuietly("main", "e", EventTarget::webview("main"));
    const auto any = listenQuietly("main", "e", EventTarget::any());
    const auto webviewWindowMain = listenQuietly("other", "e", EventTarget::webviewWindow("main"));
    const auto windowOther = listenQuietly("other", "e", EventTarget::window("other"));
    const auto app = listenQuietly("other", "e", EventTarget::app());
    const auto anyLabelMain = listenQuietly("other", "e", EventTarget::anyLabel("main"));

    struct Case {
        EventTarget target;
        std::vector<std::uint32_t> main;
        std::vector<std::uint32_t> other;
    };
    // Listeners with the target any() hear each of these emissions, even one to an unknown window.
    // Otherwise kind and label must agree: window("main") does not reach webviewWindow("main").
    // Emitting to anyLabel("main") reaches the window, webview and webviewWindow listeners of that
    // label, but not the listener registered with anyLabel("main"), which appears in the any() row
    // alone.
    const Case cases[] = {
        {EventTarget::window("main"), {windowMain, any}, {}},
        {EventTarget::webview("main"), {webviewMain, any}, {}},
        {EventTarget::webviewWindow("main"), {any}, {webviewWindowMain}},
        {EventTarget::anyLabel("main"), {windowMain, webviewMain, any}, {webviewWindowMain}},
        {EventTarget::any(), {windowMain, webviewMain, any}, {webviewWindowMain, windowOther, app, anyLabelMain}},
        {EventTarget::window("other"), {any}, {windowOther}},
        {EventTarget::app(), {any}, {app}},
        {EventTarget::window("nobody"), {any}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(writeEventTarget(c.target).dump());
        // The listeners stay registered throughout, while takeScripts empties the queues, so each
        // case sees just its own deliveries.
        ASSERT_TRUE(bus->emitTo(c.target, "e", nullptr));
        // Every web view with listeners of the name gets the script, even
        // when none of its listeners matched.
        EXPECT_EQ(takeScripts("main"), std::vector<std::string>{delivery("e", "null", c.main)});
        EXPECT_EQ(takeScripts("other"), std::vector<std::string>{delivery("e", "null", c.other)});
    }
}

// This is wider than emitTo with a window target, which leaves out webviewWindow listeners. The
// three listeners registered without keeping their ids must be missing from the delivery: a
// webview target, an anyLabel target and another window's label.
TEST_F(Bus, EmitToWindowReachesWindowAndWebviewWindowTargetsAndAny) {
    const auto window = listenQuietly("main", "e", EventTarget::window("main"));
    const auto webviewWindow = listenQuietly("main", "e", EventTarget::webviewWindow("main"));
    const auto any = listenQuietly("main", "e", EventTarget::any());
    listenQuietly("main", "e", EventTarget::webview("main"));
    listenQuietly("main", "e", EventTarget::anyLabel("main"));
    listenQuietly("main", "e", EventTarget::window("other"));

    ASSERT_TRUE(bus->emitToWindow("main", "e", Json{{"x", 1}}));
    EXPECT_EQ(takeScripts("main"), std::vector<std::string>{delivery("e", R"({"x":1})", {window, webviewWindow, any})});
}

TEST_F(Bus, UnlistenStopsDeliveriesAndDropsEmptyNames) {
    const auto a = listenQuietly("main", "e", EventTarget::any());
    const auto b = listenQuietly("other", "e", EventTarget::any());

    // Removal goes by name and id together. The two calls after it name something the bus does not
    // know and must have no effect, not even a script.
    bus->unlistenPage("e", a);
    bus->unlistenPage("e", 999);      // unknown id
    bus->unlistenPage("unknown", b);  // unknown name
    // The page that held the listener drops its record; no other page hears of it.
    EXPECT_EQ(takeScripts("main"), std::vector<std::string>{events::unlistenScript("e", a)});
    EXPECT_TRUE(takeScripts("other").empty());
    ASSERT_TRUE(bus->emit("e", nullptr));
    // "main" has no listener of the name left, so it gets nothing at all.
    EXPECT_TRUE(takeScripts("main").empty());
    EXPECT_EQ(takeScripts("other"), std::vector<std::string>{delivery("e", "null", {b})});

    // With its last listener gone, the name behaves like one nobody ever listened to: the emission
    // succeeds, and the queue holds the unlisten script and no delivery.
    bus->unlistenPage("e", b);
    ASSERT_TRUE(bus->emit("e", nullptr));
    EXPECT_EQ(takeScripts("other"), std::vector<std::string>{events::unlistenScript("e", b)});
}

TEST_F(Bus, HasPageListenerCountsOnlyWindowTargetsOfThatLabel) {
    struct Case {
        EventTarget target;
        bool expected;
    };
    // Only window and webviewWindow targets with the same label count. An any() listener would
    // receive the event, yet it is not counted as belonging to this window.
    const Case cases[] = {
        {EventTarget::window("main"), true},       {EventTarget::webviewWindow("main"), true},
        {EventTarget::any(), false},               {EventTarget::anyLabel("main"), false},
        {EventTarget::webview("main"), false},     {EventTarget::app(), false},
        {EventTarget::window("other"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(writeEventTarget(c.target).dump());
        // The listener may sit in any web view.
        const auto id = listen("other", "mirel://close-requested", c.target);
        EXPECT_EQ(bus->hasPageListener("main", "mirel://close-requested"), c.expected);
        // The event name must match in full; a longer name that starts the same way is a different
        // event.
        EXPECT_FALSE(bus->hasPageListener("main", "mirel://close-requested-not"));
        // Removing the listener lets the next case start from nothing; otherwise the first one,
        // which counts, would make all later answers true.
        bus->unlistenPage("mirel://close-requested", id);
        EXPECT_FALSE(bus->hasPageListener("main", "mirel://close-requested"));
    }
}

// A listen call runs on a worker; its page may go (a new document, the web
// view closed) before it gets there. Such a listener must not be recorded,
// or it would hold the window's close request for a page that is gone.
TEST_F(Bus, AListenerWhosePageWentOnTheWayIsRefusedAndRecordedNowhere) {
    // The document is taken before the page changes, as a call under way would have done. It
    // carries the web view's label and a number for the page loaded at that time; the label stays
    // the same, so the number tells old from new.
    const auto asked = document("main");
    bus->forgetWebview("main");  // the page commits a new document
    // Refusal has to happen inside the call that records, since the caller still holds a document
    // that looked current when it was taken.
    auto id = bus->listenPage(asked, "mirel://close-requested", EventTarget::window("main"), 7);
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().message, "the page that asked has gone");
    EXPECT_FALSE(bus->hasPageListener("main", "mirel://close-requested"));

    // The new document's own call is recorded; another web view's change
    // does not touch it.
    const auto now = document("main");
    // Without a changed number, the late call above could not be told apart from a call by the new
    // page.
    EXPECT_NE(now.number, asked.number);
    bus->forgetWebview("other");
    EXPECT_TRUE(bus->listenPage(now, "mirel://close-requested", EventTarget::window("main"), 8));
    EXPECT_TRUE(bus->hasPageListener("main", "mirel://close-requested"));

    // A label used again never gets back a number it had.
    bus->forgetWebview("main");
    EXPECT_NE(pages->documentOf("main"), now.number);
    // Comparing with both earlier numbers rules out a scheme that merely switches between two
    // values, under which a very late call could match again.
    EXPECT_NE(pages->documentOf("main"), asked.number);
}

// Shell listeners are callbacks in the program rather than scripts in a page. They use the same id
// counter and the same target rules, and run during the emit call, once the deliveries to pages
// have been queued.
TEST_F(Bus, ShellListenersShareTheIdsAndRunAfterPageDeliveriesAreQueued) {
    // Pages that record at once what is queued to them.
    struct RecordingPages : Pages {
        using Pages::Pages;
        // Notes the script immediately, so a shell callback can look at the queue while the
        // emission is still in progress. The completion callback is ignored and success is
        // reported, so the bus carries on as usual.
        Result<void> evaluate(const PageDocument& document, std::string script, std::function<void()>) override {
            queued.push_back(document.webviewLabel + ": " + script);
            return {};
        }
        std::vector<std::string> queued;
    };
    auto recording = std::make_shared<RecordingPages>(runtime);
    // The test keeps its own shared pointer, so this reference stays valid next to the bus that
    // also uses the object.
    RecordingPages& recorder = *recording;
    EventBus recorded(recording);

    const auto pageId = recorded.listenPage(document("main"), "e", EventTarget::any(), 1).value();
    std::vector<std::string> seen;
    const auto windowMain = recorded
                                .listen("e", EventTarget::window("main"),
                                        [&](const Event& e) {
                                            // The page's delivery is already queued.
                                            EXPECT_EQ(recorder.queued.size(), 2u);
                                            seen.push_back(std::to_string(e.id) + " " + e.name + " " + e.payload);
                                        })
                                .value();
    const auto webviewMain = recorded
                                 .listen("e", EventTarget::webview("main"),
                                         [&](const Event& e) { seen.push_back(std::to_string(e.id) + " webview"); })
                                 .value();
    EXPECT_EQ(windowMain, pageId + 1);
    EXPECT_EQ(webviewMain, pageId + 2);

    ASSERT_TRUE(recorded.emitToWindow("main", "e", Json{{"k", "v"}}));
    // A single entry proves that the webview listener was passed over, as emitting to a window
    // does not reach webview targets. The payload arrives as JSON text, here {"k":"v"}.
    EXPECT_EQ(seen, std::vector<std::string>{std::to_string(windowMain) + R"( e {"k":"v"})"});

    seen.clear();
    recorder.queued.clear();
    // The window listener would match anyLabel("main") as well, so its absence from the next
    // result comes from this removal and not from the target.
    recorded.unlisten(windowMain);
    ASSERT_TRUE(recorded.emitTo(EventTarget::anyLabel("main"), "e", nullptr));
    EXPECT_EQ(seen, std::vector<std::string>{std::to_string(webviewMain) + " webview"});
}

TEST_F(Bus, ShellListenerMayUnlistenItselfWhileRunning) {
    // Declared ahead of the call because the callback captures it by reference. The value is
    // filled in once listen returns, before the first emission reads it.
    std::uint32_t id = 0;
    int runs = 0;
    id = bus->listen("e", EventTarget::any(), [&](const Event&) {
                 ++runs;
                 // Calls back into the bus from inside an emission. The bus must therefore neither
                 // hold a non-recursive lock while it runs callbacks nor walk a list that this
                 // removal would invalidate.
                 bus->unlisten(id);
             }).value();
    ASSERT_TRUE(bus->emit("e", nullptr));
    // The second emission finds no listener left, so the count stays at 1.
    ASSERT_TRUE(bus->emit("e", nullptr));
    EXPECT_EQ(runs, 1);
}

// Neither target refers to the new label "new": one names window "x", the other the app. Both
// listeners are told all the same, so announcements go by event name alone, and the label travels
// in the payload.
TEST_F(Bus, CreationAnnouncementsGoToEveryListener) {
    const auto window = listenQuietly("main", "mirel://window-created", EventTarget::window("x"));
    const auto webview = listenQuietly("other", "mirel://webview-created", EventTarget::app());
    bus->announceWindowCreated("new");
    bus->announceWebviewCreated("new");
    EXPECT_EQ(takeScripts("main"), std::vector<std::string>{delivery("mirel://window-created", R"({"label":"new"})", {window})});
    EXPECT_EQ(takeScripts("other"),
              std::vector<std::string>{delivery("mirel://webview-created", R"({"label":"new"})", {webview})});
}

TEST_F(Bus, ConcurrentListenersGetDistinctConsecutiveIds) {
    // The loop runs while the worker threads call the bus, so whatever they queue for it can be
    // handled during the test.
    runtime.startLoop();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::vector<std::vector<std::uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Even threads register for "other" and odd ones for "main", so each web view is
                // shared by two threads. Every thread appends to its own list and needs no lock
                // for it.
                ids[t].push_back(bus->listenPage(document(t % 2 ? "main" : "other"), "e", EventTarget::any(), 1).value());
                (void)bus->emit("e", nullptr);
                // Removes 67 of each thread's 200 listeners, at i = 0, 3, up to 198, mixing
                // removals with registrations and emissions. A freed id must not be given out
                // again, or the set below would come up short.
                if (i % 3 == 0) bus->unlistenPage("e", ids[t].back());
            }
        });
    }
    // All workers must be finished before the runtime stops and the id lists are read.
    for (auto& thread : threads) thread.join();
    runtime.stop();

    std::set<std::uint32_t> all;
    for (const auto& list : ids) all.insert(list.begin(), list.end());
    // A set drops duplicates, so 800 members mean that all 4 x 200 ids differ. With the smallest
    // at 0 and the largest at 799, there is no room for a gap. The ASSERT also makes sure that the
    // set is not empty before its ends are read.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
    EXPECT_EQ(*all.begin(), 0u);
    EXPECT_EQ(*all.rbegin(), static_cast<std::uint32_t>(kThreads * kPerThread - 1));
}

}  // namespace
}  // namespace pelo::bridge
