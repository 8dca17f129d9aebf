// The Windows host on a real desktop (Windows, or Wine on a virtual
// display): the event loop, windows from settings records and their events,
// window operations, monitors, known folders, native menus and the file-drop
// target. A stand-in takes the place of the WebView2 web view.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/seam/menu.hpp"
#include "host/win32/com_object.hpp"
#include "host/win32/win32_api.hpp"
#include "host/win32/win32_file_drop.hpp"
#include "host/win32/win32_host.hpp"
#include "host/win32/win32_window.hpp"

namespace pelo::host::win32 {
namespace {

// Fulfils the WebView interface with nothing but a stored label: scripts are dropped and the
// address is a fixed about:blank. The window code can thus be run through without a browser engine
// on the machine.
class StandInWebView final : public WebView {
public:
    explicit StandInWebView(std::string label) : label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    void evaluateScript(std::string) override {}
    std::string url() const override { return "about:blank"; }

private:
    std::string label_;
};

// Fills 32 * 32 * 4 = 4096 bytes of RGBA with 0x80. The byte count has to match width and height,
// because setIcon refuses an icon whose pixels do not fit its size; one test below cuts the buffer
// short to show that.
context::Icon testIcon() {
    context::Icon icon;
    icon.width = 32;
    icon.height = 32;
    icon.rgba.assign(32 * 32 * 4, 0x80);
    return icon;
}

// Gives each test a fresh runtime, made in SetUp and destroyed with the fixture after the test
// body's locals are gone. Tests do their window work inside run(), on the thread that runs the
// loop, and get at the native handles through hwndOf().
struct Win32Host : ::testing::Test {
    void SetUp() override {
        Win32Options options;
        options.identifier = "com.vantorel.pelo";
        options.webviews = [](Window&, const context::WindowSettings& s, WebViewSetup) -> Result<std::unique_ptr<WebView>> {
            return std::make_unique<StandInWebView>(s.label);
        };
        auto made = createRuntime(std::move(options));
        // A fatal failure in SetUp makes GoogleTest skip the test body, which is why the tests use
        // `runtime` without checking it for null.
        ASSERT_TRUE(made) << made.error().message;
        runtime = std::move(*made);
    }

    // Runs the loop; `body` runs as its ready step and ends it unless it
    // leaves windows open and says so.
    Result<int> run(const std::function<void()>& body, bool endAfter = true) {
        return runtime->run([&]() -> Result<void> {
            // A failed ASSERT inside `body` returns from `body` alone. The exit request below is
            // still made, so a failing test ends the loop instead of hanging in it.
            body();
            // With `endAfter` false nothing here asks for the end, so the body has to bring it
            // about itself, for example by destroying the last window.
            if (endAfter) runtime->exit(0);
            return {};
        });
    }

    // Reports a failure with EXPECT and returns null, since ASSERT cannot be used in a function
    // that returns a value; callers then ASSERT on the pointer. The pointer is borrowed: the
    // window belongs to the runtime, and after the window is closed or destroyed the pointer must
    // not be used.
    Window* create(context::WindowSettings settings) {
        auto window = runtime->createWindow(settings, icon, {});
        EXPECT_TRUE(window) << (window ? "" : window.error().message);
        return window ? *window : nullptr;
    }

    // The cast is unchecked. It holds because the windows handed in come from this fixture's
    // runtime, whose windows are Win32WindowImpl objects.
    static HWND hwndOf(Window* w) { return static_cast<Win32WindowImpl*>(w)->native(); }

    std::unique_ptr<Runtime> runtime;
    context::Icon icon = testIcon();
};

// The title is derived from the label, so "main" gives "Probe main". Tests rely on this when they
// search the desktop for a window by its title to show that none was left behind.
context::WindowSettings settingsFor(const std::string& label) {
    context::WindowSettings s;
    s.label = label;
    s.title = "Probe " + label;
    s.url = {context::WebviewUrl::Kind::External, "about:blank"};
    return s;
}

// ---- the event loop -----------------------------------------------------------------

TEST_F(Win32Host, WorkFromOtherThreadsRunsOnTheUiThreadUntilTheLoopEnds) {
    std::thread worker;
    int answer = 0;
    bool onUi = false;
    // The ready step only starts the worker and returns. Joining the worker in there would
    // deadlock: its call() waits for the UI thread, and the UI thread would be waiting for the
    // worker.
    auto status = runtime->run([&]() -> Result<void> {
        worker = std::thread([&] {
            // call() holds the worker until the UI thread has run the function and then hands over
            // its result. `onUi` is therefore set before the worker goes on to request the exit.
            auto value = runtime->call([&] {
                onUi = runtime->onUiThread();
                return 42;
            });
            // A refused call shows up as -1 in the comparison with 42 below, and the worker still
            // reaches exit(), without which run() would not return.
            answer = value.value_or(-1);
            runtime->exit(7);
        });
        return {};
    });
    // The join comes before the first assertion. A fatal assertion returns from the test, and
    // destroying a std::thread that is still joinable terminates the whole process. It also makes
    // the worker's write to `answer` visible here.
    worker.join();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 7);
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(onUi);

    // Once run() has returned nobody serves the queue, so new work has to be refused with an
    // error. If it were accepted silently, the call() below could wait for ever.
    auto late = runtime->post([] {});
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "the event loop has been closed");
    std::thread([&] {
        auto value = runtime->call([] { return 1; });
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().message, "the event loop has been closed");
    }).join();
}

TEST_F(Win32Host, AFailedSetupStepEndsTheLoopWithItsError) {
    // An error from the ready step comes back as run()'s own error and not as an exit status, so a
    // caller can tell a failed start from a loop that ended with a number.
    auto status = runtime->run([]() -> Result<void> { return fail("no windows today"); });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "no windows today");
}

// ---- windows --------------------------------------------------------------------------

TEST_F(Win32Host, AWindowIsPlacedAndLimitedAsItsSettingsSay) {
    run([&] {
        auto s = settingsFor("main");
        s.width = 640;
        s.height = 480;
        s.center = true;
        s.minWidth = 400;
        s.minHeight = 300;
        s.maxWidth = 1000;
        s.maxHeight = 700;
        Window* w = create(s);
        ASSERT_TRUE(w);
        const double scale = w->scaleFactor();
        // Settings are in logical units, while innerSize() and setSize() work in physical pixels.
        // At a scale of 1.5 the 640 x 480 asked for becomes 960 x 720; lround takes the nearest
        // pixel where the product is not whole.
        auto px = [scale](double v) { return static_cast<std::uint32_t>(std::lround(v * scale)); };
        EXPECT_EQ(w->innerSize(), (PhysicalSize{px(640), px(480)}));
        EXPECT_EQ(w->title(), "Probe main");

        // Centred in the primary work area, the frame's sides and top counted.
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(hwndOf(w), MONITOR_DEFAULTTOPRIMARY), &info);
        const RECT& work = info.rcWork;
        const PhysicalSize outer = w->outerSize();
        const PhysicalPosition frame = w->outerPosition(), client = w->innerPosition();
        // The height of the frame above the client area. Vertical centring counts this part and
        // the client area but not the bottom border: with a work area of 0 to 1040, a client
        // height of 480 and a top of 31, the frame starts at (1040 - 511) / 2 = 264.
        const std::int64_t top = client.y - frame.y;
        // The width is widened to a signed 64-bit value first. Subtracting the unsigned 32-bit
        // width directly would make the whole expression unsigned, and a frame wider than the work
        // area would wrap round instead of giving a negative offset.
        EXPECT_EQ(frame.x, work.left + (work.right - work.left - static_cast<std::int64_t>(outer.width)) / 2);
        EXPECT_EQ(frame.y, work.top + (work.bottom - work.top - (w->innerSize().height + top)) / 2);

        // The limits hold whatever size is asked for.
        ASSERT_TRUE(w->setSize({100, 100}));
        EXPECT_EQ(w->innerSize(), (PhysicalSize{px(400), px(300)}));
        ASSERT_TRUE(w->setSize({5000, 5000}));
        EXPECT_EQ(w->innerSize(), (PhysicalSize{px(1000), px(700)}));
        auto limits = w->sizeConstraints();
        ASSERT_TRUE(limits);
        // The limits are read back in physical pixels, already scaled, although the settings gave
        // them in logical units.
        EXPECT_EQ(limits->minWidth, px(400));
        EXPECT_EQ(limits->maxHeight, px(700));
        // Without limits only the system's own minimum (the title bar's
        // buttons) holds.
        ASSERT_TRUE(w->setSizeConstraints({}));
        ASSERT_TRUE(w->setSize({px(300), px(250)}));
        EXPECT_EQ(w->innerSize(), (PhysicalSize{px(300), px(250)}));
        // New limits act on the current size at once.
        ASSERT_TRUE(w->setSizeConstraints({px(500), px(400), std::nullopt, std::nullopt}));
        // The window stood at 300 x 250, below the new minimum, and has grown to it without
        // another setSize(). The two empty optionals leave the maximum open.
        EXPECT_EQ(w->innerSize(), (PhysicalSize{px(500), px(400)}));
    });
}

// Creates one window per row of a table, each row changing at most one flag from the defaults, and
// checks the native window rather than the wrapper's own getters. A new settings flag can be
// covered by adding a row.
TEST_F(Win32Host, TheSettingsFlagsBecomeTheWindowsStyles) {
    // `set` changes the settings before the window is made, `holds` inspects the finished window,
    // and `what` names the row in a failure message.
    struct Case {
        const char* what;
        std::function<void(context::WindowSettings&)> set;
        std::function<bool(HWND)> holds;
    };
    // The rows capture these two helpers by reference, so they have to stay alive until run() has
    // gone through the table. The cast keeps the 32 style bits of the pointer-sized value.
    auto style = [](HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); };
    auto ex = [](HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_EXSTYLE)); };
    const Case cases[] = {
        {"defaults", [](auto&) {},
         [&](HWND h) {
             // The whole mask is compared, because WS_CAPTION is itself two bits (border and
             // dialog frame) and a plain non-zero test would pass with only one flag of the set
             // present.
             return (style(h) & (WS_SIZEBOX | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CAPTION | WS_SYSMENU)) ==
                        (WS_SIZEBOX | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CAPTION | WS_SYSMENU) &&
                    (ex(h) & WS_EX_APPWINDOW) && !(ex(h) & (WS_EX_TOPMOST | WS_EX_NOACTIVATE)) && IsWindowVisible(h);
         }},
        {"not resizable", [](auto& s) { s.resizable = false; }, [&](HWND h) { return !(style(h) & WS_SIZEBOX); }},
        {"not maximizable", [](auto& s) { s.maximizable = false; }, [&](HWND h) { return !(style(h) & WS_MAXIMIZEBOX); }},
        {"not minimizable", [](auto& s) { s.minimizable = false; }, [&](HWND h) { return !(style(h) & WS_MINIMIZEBOX); }},
        {"skip taskbar", [](auto& s) { s.skipTaskbar = true; }, [&](HWND h) { return !(ex(h) & WS_EX_APPWINDOW); }},
        {"always on top", [](auto& s) { s.alwaysOnTop = true; }, [&](HWND h) { return (ex(h) & WS_EX_TOPMOST) != 0; }},
        {"not focusable", [](auto& s) { s.focusable = false; }, [&](HWND h) { return (ex(h) & WS_EX_NOACTIVATE) != 0; }},
        {"not closable",
         [](auto& s) { s.closable = false; },
         [](HWND h) { return (GetMenuState(GetSystemMenu(h, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0; }},
        {"hidden", [](auto& s) { s.visible = false; }, [](HWND h) { return !IsWindowVisible(h); }},
        {"no decorations",
         [](auto& s) { s.decorations = false; },
         [](HWND h) {
             // An undecorated window keeps its caption style, so styles cannot prove that the
             // frame is gone. The sizes can: a client area as large as the window leaves no room
             // for a frame. GetClientRect starts at 0,0, so right and bottom are already sizes,
             // whereas GetWindowRect gives screen coordinates that need subtracting.
             RECT client{}, frame{};
             GetClientRect(h, &client);
             GetWindowRect(h, &frame);
             return client.right == frame.right - frame.left && client.bottom == frame.bottom - frame.top &&
                    (GetWindowLongPtrW(h, GWL_STYLE) & WS_CAPTION);  // the styles stay
         }},
    };
    run([&] {
        int i = 0;
        for (const auto& c : cases) {
            // The windows stay open side by side until the loop ends, so each needs a label of its
            // own: w0, w1 and so on.
            auto s = settingsFor("w" + std::to_string(i++));
            c.set(s);
            Window* w = create(s);
            ASSERT_TRUE(w) << c.what;
            // These sizes only feed the failure message; the check itself is made by `holds`.
            RECT client{}, frame{};
            GetClientRect(hwndOf(w), &client);
            GetWindowRect(hwndOf(w), &frame);
            EXPECT_TRUE(c.holds(hwndOf(w))) << c.what << ": client " << client.right << "x" << client.bottom
                                            << ", frame " << frame.right - frame.left << "x" << frame.bottom - frame.top;
        }
    });
}

TEST_F(Win32Host, WindowEventsAndTheEndAfterTheLastWindow) {
    std::vector<WindowEvent::Kind> seen;
    PhysicalSize resized{};
    PhysicalPosition moved{};
    bool preventClose = true;
    // Run without the automatic exit, so that a return from run() proves that the closing of the
    // last window ended the loop.
    auto status = run(
        [&] {
            Window* a = create(settingsFor("a"));
            Window* b = create(settingsFor("b"));
            ASSERT_TRUE(a && b);
            // Only the first window is listened to. What happens to the second one leaves no trace
            // in `seen`, which keeps the counts at the end exact.
            a->addListener([&](const WindowEvent& e) {
                seen.push_back(e.kind);
                if (e.kind == WindowEvent::Kind::Resized) resized = e.size;
                if (e.kind == WindowEvent::Kind::Moved) moved = e.position;
                // The answer goes back through the event: the listener calls prevent() on the
                // signal while the event is being delivered, and the window looks at it afterwards
                // to decide whether to close.
                if (e.kind == WindowEvent::Kind::CloseRequested && preventClose) e.closeSignal->prevent();
            });
            ASSERT_TRUE(a->setSize({333, 222}));
            // Checked directly after setSize(), with no trip round the loop between, so the event
            // has to be delivered before the call returns. The move below is held to the same
            // rule.
            EXPECT_EQ(resized, (PhysicalSize{333, 222}));
            ASSERT_TRUE(a->setPosition({40, 50}));
            EXPECT_EQ(moved, (PhysicalPosition{40, 50}));

            // The close button (WM_CLOSE): a listener keeps the window open.
            SendMessageW(hwndOf(a), WM_CLOSE, 0, 0);
            EXPECT_EQ(runtime->findWindow("a"), a);
            preventClose = false;
            // close() asks the listeners first, just as the close button does, and this time none
            // objects. By the time it returns the window is out of the runtime's table, so `a`
            // must not be used from here on.
            a->close();
            EXPECT_EQ(runtime->findWindow("a"), nullptr);
            EXPECT_EQ(runtime->windows().size(), 1u);
            // The last window going ends the loop with status 0.
            b->destroy();
        },
        false);
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, 0);
    using K = WindowEvent::Kind;
    // Sizes and positions may be reported more than once, so these two kinds are only looked for.
    // The close and destroy events are counted exactly.
    EXPECT_NE(std::find(seen.begin(), seen.end(), K::Resized), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), K::Moved), seen.end());
    // One request comes from the prevented WM_CLOSE and one from close(). The single Destroyed
    // event belongs to the first window.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), K::CloseRequested), 2);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), K::Destroyed), 1);
}

TEST_F(Win32Host, TheEndOfTheSessionEndsTheLoopWithoutWindowEvents) {
    std::vector<WindowEvent::Kind> seen;
    auto status = run(
        [&] {
            Window* w = create(settingsFor("session"));
            ASSERT_TRUE(w);
            // Every kind of event is recorded without a filter, so a single one of any sort fails
            // the check at the end.
            w->addListener([&](const WindowEvent& e) { seen.push_back(e.kind); });
            // A cancelled log-off changes nothing; a real one ends the loop.
            SendMessageW(hwndOf(w), WM_ENDSESSION, FALSE, 0);
            EXPECT_TRUE(runtime->post([] {}));
            // The flag in wParam says whether the session really ends. With TRUE the loop counts
            // as closed before SendMessage even returns: the post right after it is refused
            // although run() is still on the stack.
            SendMessageW(hwndOf(w), WM_ENDSESSION, TRUE, 0);
            auto refused = runtime->post([] {});
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error().message, "the event loop has been closed");
        },
        false);
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, 0);
    // Done here and not left to the fixture, because the listener refers to `seen`, a local that
    // is gone before the fixture's members are destroyed. Events sent while the runtime goes would
    // also come too late to be checked.
    runtime.reset();  // the window goes with the runtime, silently
    EXPECT_TRUE(seen.empty());
}

TEST_F(Win32Host, AWindowWhoseWebViewFailsIsNotKept) {
    Win32Options options;
    options.identifier = "com.vantorel.pelo";
    options.webviews = [](Window&, const context::WindowSettings&, WebViewSetup) -> Result<std::unique_ptr<WebView>> {
        return fail("failed to create webview: no engine here");
    };
    auto made = createRuntime(std::move(options));
    ASSERT_TRUE(made);
    // The replacement was created while the runtime from SetUp still existed; this assignment then
    // destroys the old one. The two must be able to coexist on one thread for that moment.
    runtime = std::move(*made);
    run([&] {
        auto window = runtime->createWindow(settingsFor("main"), icon, {});
        ASSERT_FALSE(window);
        // The factory's message reaches the caller unchanged, with no prefix added on the way.
        EXPECT_EQ(window.error().message, "failed to create webview: no engine here");
        EXPECT_TRUE(runtime->windows().empty());
        // The factory receives a Window, so a window object already exists when it fails. The
        // failure has to be undone in both places: no entry in the runtime's table, and no native
        // window with that title on the desktop.
        EXPECT_EQ(FindWindowW(nullptr, L"Probe main"), nullptr);
        // Two windows may not share a label.
        ASSERT_FALSE(runtime->createWindow(settingsFor("main"), icon, {}));
    });
}

TEST_F(Win32Host, WindowOperationsChangeTheNativeWindow) {
    run([&] {
        Window* w = create(settingsFor("ops"));
        ASSERT_TRUE(w);
        HWND h = hwndOf(w);
        auto style = [&] { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); };
        auto ex = [&] { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_EXSTYLE)); };

        ASSERT_TRUE(w->setTitle("Über Fenster"));
        EXPECT_EQ(w->title(), "Über Fenster");
        wchar_t text[64] = {};
        // Read back through the system and not only through title(), so that the conversion from
        // the UTF-8 argument to the UTF-16 text of the native window is checked by itself.
        GetWindowTextW(h, text, 64);
        EXPECT_STREQ(text, L"\u00dcber Fenster");

        ASSERT_TRUE(w->setResizable(false));
        EXPECT_FALSE(style() & WS_SIZEBOX);
        EXPECT_EQ(w->isResizable(), false);
        ASSERT_TRUE(w->setMaximizable(false));
        EXPECT_FALSE(style() & WS_MAXIMIZEBOX);
        ASSERT_TRUE(w->setMinimizable(false));
        EXPECT_FALSE(style() & WS_MINIMIZEBOX);
        ASSERT_TRUE(w->setClosable(false));
        // There is no style bit for a window that cannot be closed. The state lives in the system
        // menu, where the Close entry is greyed.
        EXPECT_TRUE(GetMenuState(GetSystemMenu(h, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
        // The close button does nothing then.
        SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_EQ(runtime->findWindow("ops"), w);
        ASSERT_TRUE(w->setClosable(true));

        ASSERT_TRUE(w->setAlwaysOnTop(true));
        EXPECT_TRUE(ex() & WS_EX_TOPMOST);
        EXPECT_EQ(w->isAlwaysOnTop(), true);
        ASSERT_TRUE(w->setAlwaysOnTop(false));
        EXPECT_FALSE(ex() & WS_EX_TOPMOST);
        ASSERT_TRUE(w->setSkipTaskbar(true));
        EXPECT_FALSE(ex() & WS_EX_APPWINDOW);
        ASSERT_TRUE(w->setFocusable(false));
        EXPECT_TRUE(ex() & WS_EX_NOACTIVATE);
        ASSERT_TRUE(w->setIgnoreCursorEvents(true));
        // Letting the mouse through takes both extended styles together, hence a comparison with
        // the full mask. Switching it off has to clear both again, as the second check shows.
        EXPECT_EQ(ex() & (WS_EX_TRANSPARENT | WS_EX_LAYERED), DWORD(WS_EX_TRANSPARENT | WS_EX_LAYERED));
        ASSERT_TRUE(w->setIgnoreCursorEvents(false));
        EXPECT_FALSE(ex() & (WS_EX_TRANSPARENT | WS_EX_LAYERED));
        ASSERT_TRUE(w->setEnabled(false));
        EXPECT_EQ(w->isEnabled(), false);
        ASSERT_TRUE(w->setEnabled(true));

        ASSERT_TRUE(w->setSize({400, 300}));
        ASSERT_TRUE(w->setDecorations(false));
        EXPECT_EQ(w->isDecorated(), false);
        // Without a frame the client area fills the window, so both sizes agree; once decorations
        // return they must differ again.
        EXPECT_EQ(w->outerSize(), w->innerSize());
        ASSERT_TRUE(w->setDecorations(true));
        EXPECT_NE(w->outerSize(), w->innerSize());

        // Full screen covers the monitor and gives the frame back after.
        const PhysicalSize before = w->outerSize();
        ASSERT_TRUE(w->setFullscreen(true));
        EXPECT_EQ(w->isFullscreen(), true);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &info);
        // Compared with rcMonitor and not with rcWork: full screen covers the taskbar too, while
        // centring and maximising stay within the work area.
        EXPECT_EQ(w->outerSize(), (PhysicalSize{static_cast<std::uint32_t>(info.rcMonitor.right - info.rcMonitor.left),
                                                static_cast<std::uint32_t>(info.rcMonitor.bottom - info.rcMonitor.top)}));
        // Here the caption style really goes, unlike with setDecorations(false), which hides the
        // frame and keeps the styles. A zero result means that both bits of WS_CAPTION are clear.
        EXPECT_FALSE(style() & WS_CAPTION);
        ASSERT_TRUE(w->setFullscreen(false));
        EXPECT_EQ(w->isFullscreen(), false);
        EXPECT_TRUE(style() & WS_CAPTION);
        EXPECT_EQ(w->outerSize(), before);

        ASSERT_TRUE(w->hide());
        EXPECT_EQ(w->isVisible(), false);
        // Maximised while hidden: it stays hidden and shows maximised.
        ASSERT_TRUE(w->maximize());
        // The system's command for maximising a window also shows it, so a hidden window has to
        // remember the request and apply it when show() is called.
        EXPECT_EQ(w->isVisible(), false);
        ASSERT_TRUE(w->show());
        EXPECT_EQ(w->isVisible(), true);
        EXPECT_EQ(w->isMaximized(), true);
        ASSERT_TRUE(w->unmaximize());
        EXPECT_EQ(w->isMaximized(), false);

        ASSERT_TRUE(w->setCursorPosition({10, 20}));
        POINT cursor{};
        GetCursorPos(&cursor);
        const PhysicalPosition origin = w->innerPosition();
        // The position is relative to the client area, not to the screen or the frame. With the
        // client area at 108,131 a request for 10,20 puts the cursor at 118,151.
        EXPECT_EQ(cursor.x, origin.x + 10);
        EXPECT_EQ(cursor.y, origin.y + 20);

        // Taskbar and attention requests have no visible effect here but must work.
        EXPECT_TRUE(w->setProgressBar({ProgressBarStatus::Normal, 40}));
        EXPECT_TRUE(w->setProgressBar({ProgressBarStatus::None, std::nullopt}));
        EXPECT_TRUE(w->requestUserAttention(UserAttentionType::Informational));
        EXPECT_TRUE(w->requestUserAttention(std::nullopt));
        EXPECT_TRUE(w->setOverlayIcon(&icon));
        EXPECT_TRUE(w->setOverlayIcon(nullptr));

        context::Icon broken = icon;
        // Leaves 10 bytes where a 32 x 32 icon needs 4096. Only the copy is damaged; the fixture's
        // own icon is used again below.
        broken.rgba.resize(10);
        auto refused = w->setIcon(broken);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "invalid icon: the pixel data does not match the image size");
        EXPECT_TRUE(w->setIcon(icon));
        // WM_GETICON answers with the handle the window holds, so a non-zero result shows that the
        // large icon was set natively and not merely accepted.
        EXPECT_NE(SendMessageW(h, WM_GETICON, ICON_BIG, 0), 0);
    });
}

TEST_F(Win32Host, AForcedThemeMarksTheTitleBar) {
    run([&] {
        auto s = settingsFor("themed");
        s.theme = context::Theme::Dark;
        Window* w = create(s);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->theme(), Theme::Dark);
        // Systems before Windows 10 1809 read a window property.
        const bool property = windowsBuild() < 17763;
        if (property) {
            EXPECT_EQ(GetPropW(hwndOf(w), L"UseImmersiveDarkModeColors"), reinterpret_cast<HANDLE>(1));
        }
        ASSERT_TRUE(w->setTheme(Theme::Light));
        EXPECT_EQ(w->theme(), Theme::Light);
        if (property) {
            // GetPropW gives null both for a property that was removed and for one set to zero, so
            // either way of taking back the dark mark passes.
            EXPECT_EQ(GetPropW(hwndOf(w), L"UseImmersiveDarkModeColors"), nullptr);
        }
    });
}

TEST_F(Win32Host, AWindowClassWithAnotherProcedureIsRefused) {
    // Classes of this program that other code registered with procedures of
    // its own (the event loop's class is the runtime's).
    for (const wchar_t* name : {L"PeloWebViewHost", L"Probe Foreign Class"}) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = name;
        // A window class stays registered with the process until it is unregistered, so a name
        // that already exists is accepted; this happens when the test is repeated in one process.
        // GetLastError is read at once, before another call can overwrite it.
        ASSERT_TRUE(RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
    }
    run([&] {
        int i = 0;
        for (const char* name : {"Pelo Event Loop", "PeloWebViewHost", "Probe Foreign Class"}) {
            auto s = settingsFor("foreign" + std::to_string(i++));
            s.windowClassname = name;
            auto window = runtime->createWindow(s, icon, {});
            ASSERT_FALSE(window) << name;
            EXPECT_EQ(window.error().message, "failed to create window") << name;
            // A refusal must leave nothing behind: neither an entry under the label nor a native
            // window with the title.
            EXPECT_EQ(runtime->findWindow(s.label), nullptr) << name;
            EXPECT_EQ(FindWindowW(nullptr, wide(s.title).c_str()), nullptr) << name;
        }
        // A class of the shell's own serves every window that names it.
        auto a = settingsFor("own-a"), b = settingsFor("own-b");
        // The first creation has to register the class, and the second then finds the name taken.
        // It must recognise the class as the shell's own and use it, where the names above were
        // refused.
        a.windowClassname = b.windowClassname = "Probe Own Class";
        Window* first = create(a);
        Window* second = create(b);
        ASSERT_TRUE(first && second);
        wchar_t name[64] = {};
        GetClassNameW(hwndOf(second), name, 64);
        EXPECT_STREQ(name, L"Probe Own Class");
        EXPECT_EQ(runtime->windows().size(), 2u);
    });
}

TEST_F(Win32Host, CentringPutsTheWindowWhereCreationCentresIt) {
    run([&] {
        for (const bool decorated : {true, false}) {
            SCOPED_TRACE(decorated ? "decorated" : "no decorations");
            auto s = settingsFor(decorated ? "centred" : "centred-bare");
            s.width = 640;
            s.height = 480;
            s.center = true;
            s.decorations = decorated;
            Window* w = create(s);
            ASSERT_TRUE(w);
            // The position chosen at creation serves as the reference. The window is moved 50 and
            // 70 pixels away, and center() has to bring it back to exactly the same pixel, so both
            // paths must count the frame in the same way, with decorations and without.
            const PhysicalPosition created = w->outerPosition();
            ASSERT_TRUE(w->setPosition({created.x + 50, created.y + 70}));
            ASSERT_TRUE(w->center());
            EXPECT_EQ(w->outerPosition(), created);
        }
    });
}

// The width of an icon's colour bitmap.
int iconWidth(HICON icon) {
    ICONINFO info{};
    // A missing icon or a failed query counts as width 0, which matches no real icon size, so the
    // caller's comparison fails and no null handle is used.
    if (!icon || !GetIconInfo(icon, &info)) return 0;
    BITMAP bitmap{};
    // A monochrome icon has no colour bitmap; its width is then read from the mask.
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    // GetIconInfo hands out copies of the bitmaps that belong to the caller. Without these two
    // calls each measurement would leak GDI objects.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

TEST_F(Win32Host, IconsAreSizedForTheWindowsOwnDpi) {
    using SetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    // Both functions are looked up at run time, because a system without them could not even start
    // the program if it linked to them directly. The test is skipped there.
    const auto setContext = systemFunction<SetContext>(L"user32.dll", "SetThreadDpiAwarenessContext");
    const auto metricForDpi = systemFunction<int(WINAPI*)(int, UINT)>(L"user32.dll", "GetSystemMetricsForDpi");
    if (!setContext || !metricForDpi) GTEST_SKIP() << "this system has no per-window DPI";
    run([&] {
        // A window made while its thread was not DPI aware keeps 96 DPI
        // whatever the desktop's.
        const DPI_AWARENESS_CONTEXT previous = setContext(DPI_AWARENESS_CONTEXT_UNAWARE);
        Window* w = create(settingsFor("unaware"));
        // The window keeps the awareness its thread had at creation, so the thread can return to
        // its former setting at once. The calls that follow then come from a thread whose DPI may
        // differ from the window's, which is the case to be tested.
        setContext(previous);
        ASSERT_TRUE(w);
        HWND h = hwndOf(w);
        const UINT dpi = dpiForWindow(h);
        // The expected width follows the window's DPI, not the desktop's: at 96 DPI small icons
        // are usually 16 pixels wide, while a desktop at 144 DPI would give 24. On a 96 DPI
        // desktop the two agree and the test cannot tell them apart.
        const int small = metricForDpi(SM_CXSMICON, dpi);
        std::printf("window at %u DPI, system at %u DPI: small icons %d pixels\n", dpi,
                    static_cast<unsigned>(GetDeviceCaps(GetDC(nullptr), LOGPIXELSX)), small);

        ASSERT_TRUE(w->setIcon(icon));
        // The source icon is 32 pixels wide, so the small size has to be produced from it by
        // scaling.
        EXPECT_EQ(iconWidth(reinterpret_cast<HICON>(SendMessageW(h, WM_GETICON, ICON_SMALL, 0))), small);

        MenuHost* menus = runtime->menus();
        ASSERT_TRUE(menus);
        MenuNodeState bar;
        bar.kind = MenuNodeKind::Menu;
        MenuNodeState file;
        file.kind = MenuNodeKind::Submenu;
        file.text = "File";
        MenuNodeState item;
        item.kind = MenuNodeKind::Icon;
        item.text = "Open";
        item.icon = icon;
        // Node ids are chosen by the caller: 1 is the bar, 2 the File submenu and 3 the item with
        // the image. Nodes are created first, then put into their parents, and the bar is attached
        // to the window last.
        ASSERT_TRUE(menus->create(1, bar));
        ASSERT_TRUE(menus->create(2, file));
        ASSERT_TRUE(menus->create(3, item));
        ASSERT_TRUE(menus->insert(1, 0, 2));
        ASSERT_TRUE(menus->insert(2, 0, 3));
        ASSERT_TRUE(menus->setWindowMenu(*w, 1));
        HMENU sub = GetSubMenu(GetMenu(h), 0);
        ASSERT_TRUE(sub);
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        // Only the bitmap handle is asked for, so hbmpItem is the field to read afterwards. The
        // item is addressed by position 0 and not by its command id.
        info.fMask = MIIM_BITMAP;
        ASSERT_TRUE(GetMenuItemInfoW(sub, 0, TRUE, &info));
        BITMAP bitmap{};
        ASSERT_TRUE(GetObjectW(info.hbmpItem, sizeof bitmap, &bitmap));
        EXPECT_EQ(bitmap.bmWidth, small);
    });
}

// ---- file drops -----------------------------------------------------------------------

// A dragged object: a file list (CF_HDROP, possibly empty) or a text only.
class Dragged final : public ComObject<Dragged, IDataObject, IID_IDataObject> {
public:
    // The constructor is private, so objects come only from these two functions and always live on
    // the heap. The caller gives its object up with Release() and never with delete.
    static Dragged* files(std::vector<std::wstring> paths) { return new Dragged(std::move(paths), true); }
    static Dragged* text() { return new Dragged({}, false); }

    // Lays out what CF_HDROP asks for: a DROPFILES header, then each path with its NUL, then one
    // more NUL. For the single path C:\a that is 4 + 2 = 6 wide characters, 12 bytes behind a
    // 20-byte header. A text has no header and starts at byte 0.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        std::wstring content;
        for (const auto& path : paths_) content += path + L'\0';
        content += L'\0';
        if (paths_.empty()) content += L'\0';  // an empty list still ends in two NULs
        const std::size_t header = isFiles_ ? sizeof(DROPFILES) : 0;
        // The zeroed block leaves the header's drop point and non-client flag at 0, so only the
        // two fields below need to be filled in.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, header + content.size() * sizeof(wchar_t));
        auto* bytes = static_cast<BYTE*>(GlobalLock(memory));
        if (isFiles_) {
            // pFiles is the offset of the list from the start of the block, and fWide says that
            // the paths are UTF-16. Without that flag a reader would take the bytes for ANSI text.
            reinterpret_cast<DROPFILES*>(bytes)->pFiles = sizeof(DROPFILES);
            reinterpret_cast<DROPFILES*>(bytes)->fWide = TRUE;
        }
        std::memcpy(bytes + header, content.data(), content.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // A null pUnkForRelease passes the memory to the receiver, who has to free it with
        // ReleaseStgMedium. This is why nothing is freed here after success.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        const CLIPFORMAT offered = isFiles_ ? CF_HDROP : CF_UNICODETEXT;
        // tymed is a set of bits, so a caller that accepts several kinds of storage still matches
        // as long as global memory is among them. A null format is refused like an unknown one.
        return format && format->cfFormat == offered && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    Dragged(std::vector<std::wstring> paths, bool isFiles) : paths_(std::move(paths)), isFiles_(isFiles) {
        // text() passes an empty list, which is replaced here. GetData can then build both kinds
        // of content with the same loop, and isFiles_ alone decides between the formats.
        if (!isFiles_) paths_ = {L"some text"};
    }
    std::vector<std::wstring> paths_;
    bool isFiles_;
};

// Turns an event into one line for comparison, for example "enter C:\a @5,5". Leaving has no
// position in the text. Paths are printed for every kind, so paths attached to an event that
// should have none show up as a difference.
std::string describe(const WindowEvent& e) {
    using K = WindowEvent::Kind;
    std::string out = e.kind == K::DragEnter  ? "enter"
                      : e.kind == K::DragOver ? "over"
                      : e.kind == K::DragDrop ? "drop"
                      : e.kind == K::DragLeave ? "leave"
                                               : "other";
    for (const auto& path : e.paths) out += " " + path;
    if (e.kind != K::DragLeave) out += " @" + std::to_string(e.position.x) + "," + std::to_string(e.position.y);
    return out;
}

TEST_F(Win32Host, TheDropTargetTurnsFileDragsIntoWindowEvents) {
    // Each step: the OLE call and the client position it is made at.
    enum class Step { Enter, Over, Leave, Drop };
    // `object` is a function because each case needs a new data object, made only when its turn
    // comes. `lastEffect` is what the last step other than Leave has left in the effect value, as
    // DragLeave has no such value.
    struct Case {
        const char* name;
        std::function<Dragged*()> object;
        std::vector<std::pair<Step, POINT>> steps;
        std::vector<std::string> events;
        DWORD lastEffect;
    };
    // In the expected UTF-8 text the literal is broken after \xa9 on purpose. A hex escape takes
    // in every hex digit that follows, and the e of "es" would otherwise become part of it.
    const std::vector<Case> cases = {
        {"two files dropped",
         [] { return Dragged::files({L"C:\\data\\one.txt", L"C:\\data\\two words.txt"}); },
         {{Step::Enter, {10, 20}}, {Step::Over, {15, 25}}, {Step::Drop, {17, 27}}},
         {"enter C:\\data\\one.txt C:\\data\\two words.txt @10,20", "over @15,25",
          "drop C:\\data\\one.txt C:\\data\\two words.txt @17,27"},
         DROPEFFECT_COPY},
        {"a path beyond ASCII arrives as UTF-8",
         [] { return Dragged::files({L"C:\\donn\u00e9es\\\U0001F600.txt"}); },
         {{Step::Enter, {0, 0}}, {Step::Drop, {0, 0}}},
         {"enter C:\\donn\xc3\xa9" "es\\\xf0\x9f\x98\x80.txt @0,0", "drop C:\\donn\xc3\xa9" "es\\\xf0\x9f\x98\x80.txt @0,0"},
         DROPEFFECT_COPY},
        {"files dragged away again", [] { return Dragged::files({L"C:\\a"}); },
         {{Step::Enter, {5, 5}}, {Step::Over, {-3, 5}}, {Step::Leave, {}}},
         {"enter C:\\a @5,5", "over @-3,5", "leave"},
         DROPEFFECT_COPY},
        {"a text is refused", [] { return Dragged::text(); },
         {{Step::Enter, {5, 5}}, {Step::Over, {6, 6}}, {Step::Drop, {6, 6}}}, {}, DROPEFFECT_NONE},
        {"an empty file list is refused", [] { return Dragged::files({}); },
         {{Step::Enter, {5, 5}}, {Step::Over, {6, 6}}, {Step::Leave, {}}}, {}, DROPEFFECT_NONE},
    };
    run([&] {
        Window* w = create(settingsFor("drops"));
        ASSERT_TRUE(w);
        // The host window sits at 30,40 inside its parent. Positions computed against the parent
        // instead of the host would therefore be off by that amount and fail the comparison.
        HWND host = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 30, 40, 400, 300, hwndOf(w), nullptr,
                                    nullptr, nullptr);
        ASSERT_TRUE(host);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<std::string> events;
            // Made anew for each case, so what one drag left behind cannot influence the next.
            FileDropTargets drops(host, [&](WindowEvent e) { events.push_back(describe(e)); });
            IDropTarget* target = drops.target();
            Dragged* object = c.object();
            DWORD effect = DROPEFFECT_NONE;
            for (const auto& [step, client] : c.steps) {
                POINT screen = client;
                // OLE passes screen coordinates, and the target has to turn them back into client
                // ones. With the host at 138,171 on the screen, the step at 10,20 is sent as
                // 148,191 and must be reported as 10,20 again. Positions outside the host, such as
                // -3, are passed on unclamped.
                ClientToScreen(host, &screen);
                const POINTL at{screen.x, screen.y};
                if (step == Step::Leave) {
                    EXPECT_EQ(target->DragLeave(), S_OK);
                    continue;  // the effect stays the last one offered
                }
                // The source offers all three effects before every call. The target has to narrow
                // them to copy for files or to none for anything else; a value left untouched
                // would not match.
                effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
                HRESULT result = E_FAIL;
                if (step == Step::Enter) result = target->DragEnter(object, 0, at, &effect);
                if (step == Step::Over) result = target->DragOver(0, at, &effect);
                if (step == Step::Drop) result = target->Drop(object, 0, at, &effect);
                // A refused drag still returns S_OK. The refusal is told through the effect and
                // through the absence of events, not through an error code.
                EXPECT_EQ(result, S_OK);
            }
            EXPECT_EQ(effect, c.lastEffect);
            EXPECT_EQ(events, c.events);
            object->Release();
        }
    });
}

TEST_F(Win32Host, TheDropTargetGoesOnEveryWindowInsideTheHostWindowAndLeavesWithIt) {
    run([&] {
        Window* w = create(settingsFor("drop-windows"));
        ASSERT_TRUE(w);
        auto child = [](HWND parent) {
            return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, parent, nullptr, nullptr,
                                   nullptr);
        };
        HWND host = child(hwndOf(w));
        HWND engine = child(host);
        HWND inner = child(engine);
        HWND taken = child(host);
        // A window where the engine already takes drops itself.
        IDropTarget* other = nullptr;
        {
            // Used only as a source of a ready IDropTarget. The extra reference taken below keeps
            // that target alive after this object is gone at the closing brace.
            FileDropTargets engineOwn(taken, [](WindowEvent) {});
            other = engineOwn.target();
            other->AddRef();
        }
        ASSERT_EQ(RegisterDragDrop(taken, other), S_OK);
        auto registered = [](HWND window) {
            // Whether a drop target is registered there: a second one is refused.
            FileDropTargets probe(nullptr, [](WindowEvent) {});
            const HRESULT result = RegisterDragDrop(window, probe.target());
            // If the probe got through, its registration must be taken back at once. Otherwise
            // asking the question would itself leave a drop target on the window and change later
            // answers.
            if (SUCCEEDED(result)) RevokeDragDrop(window);
            return result == DRAGDROP_E_ALREADYREGISTERED;
        };
        {
            FileDropTargets drops(host, [](WindowEvent) {});
            drops.registerChildren();
            // The count covers all descendants and not just direct children: `inner` lies two
            // levels below the host. `taken` is included although it already had a target, so that
            // registration has to be replaced.
            EXPECT_EQ(drops.registeredCount(), 3u) << "the engine's window, the one inside it, and the taken one";
            EXPECT_FALSE(registered(host)) << "the host window itself is left alone";
            HWND later = child(engine);
            // Safe to repeat: windows that already have the target are not counted twice, so one
            // new window takes the count from 3 to 4.
            drops.registerChildren();
            EXPECT_EQ(drops.registeredCount(), 4u) << "a window added later";
            DestroyWindow(later);
            drops.registerChildren();
            EXPECT_EQ(drops.registeredCount(), 3u) << "a window gone is forgotten";
            EXPECT_TRUE(registered(engine));
            EXPECT_TRUE(registered(inner));
            EXPECT_TRUE(registered(taken));
        }
        // The braces above ended the life of the targets, and with it every registration. The
        // window that once had a target of its own is left with none; the former one is not put
        // back.
        EXPECT_FALSE(registered(engine)) << "revoked with the targets";
        EXPECT_FALSE(registered(inner));
        EXPECT_FALSE(registered(taken));
        other->Release();
        DestroyWindow(host);
    });
}

TEST_F(Win32Host, ARegistrationLetsGoOfTheTargetWhenItsWindowGoes) {
    run([&] {
        Window* w = create(settingsFor("drop-leaks"));
        ASSERT_TRUE(w);
        auto child = [](HWND parent) {
            return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, parent, nullptr, nullptr,
                                   nullptr);
        };
        HWND host = child(hwndOf(w));
        IDropTarget* target = nullptr;
        // The references held on the target, ours included.
        auto references = [&] {
            // Release() returns the count that remains, so a pair of AddRef and Release reads the
            // current number of references without changing it.
            target->AddRef();
            return target->Release();
        };
        {
            FileDropTargets drops(host, [](WindowEvent) {});
            target = drops.target();
            // This reference keeps the target alive beyond the inner block, so that the count can
            // still be read after the FileDropTargets object has gone.
            target->AddRef();
            const ULONG unregistered = references();
            HWND engine = child(host);
            HWND inner = child(engine);
            HWND kept = child(host);
            drops.registerChildren();
            ASSERT_EQ(drops.registeredCount(), 3u);
            const ULONG registered = references();
            ASSERT_GT(registered, unregistered);
            // The engine destroys its windows without revoking anything.
            DestroyWindow(engine);
            // The number of references per registration is worked out, not assumed. Going from 2
            // to 5 means one per window, so 5 - 2 * 1 = 3 remain; going from 2 to 8 means two
            // each, so 8 - 2 * 2 = 4. Two windows count because destroying `engine` takes its
            // child `inner` along.
            EXPECT_EQ(references(), registered - 2 * ((registered - unregistered) / 3))
                << "the two windows gone hold nothing any more";
            // No registerChildren() call comes before this, so the count has to follow the
            // destruction of the windows by itself.
            EXPECT_EQ(drops.registeredCount(), 1u);
            (void)inner;
            (void)kept;
        }
        // The window `kept` still exists here, so its registration was revoked when the targets
        // went and not because its window did.
        EXPECT_EQ(references(), 1u) << "only ours is left";
        target->Release();
        DestroyWindow(host);
    });
}

// ---- the desktop -----------------------------------------------------------------------

TEST_F(Win32Host, MonitorsCursorAndKnownFolders) {
    run([&] {
        auto monitors = runtime->availableMonitors();
        ASSERT_TRUE(monitors);
        ASSERT_FALSE(monitors->empty());
        auto primary = runtime->primaryMonitor();
        // Two things can be missing: the call may fail, or it may succeed and find no primary
        // monitor. Both are checked before the value is used.
        ASSERT_TRUE(primary && *primary);
        // The list starts with the primary monitor, and this order is part of what is tested.
        EXPECT_EQ((*primary)->name, monitors->front().name);
        EXPECT_EQ((*primary)->size, (PhysicalSize{static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)),
                                                  static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN))}));
        EXPECT_GT((*primary)->scaleFactor, 0.0);
        EXPECT_TRUE(runtime->monitorFromPoint(1, 1).value().has_value());
        // A point beyond all monitors is a successful answer with nothing in it, not an error.
        // Hence value() first and then has_value().
        EXPECT_FALSE(runtime->monitorFromPoint(-100000, -100000).value().has_value());
        POINT p{};
        GetCursorPos(&p);
        EXPECT_EQ(runtime->cursorPosition().value(), (PhysicalPosition{p.x, p.y}));
    });
    // Asked after the loop has ended: looking up folders does not need a running loop.
    auto folders = runtime->standardFolders();
    ASSERT_TRUE(folders);
    for (const auto* folder : {&folders->localData, &folders->config, &folders->home, &folders->temp,
                               &folders->document, &folders->desktop, &folders->resource})
        ASSERT_TRUE(*folder && !(*folder)->empty());
    EXPECT_TRUE(folders->localData->ends_with("\\AppData\\Local")) << *folders->localData;
    EXPECT_TRUE(folders->config->ends_with("\\AppData\\Roaming")) << *folders->config;
    // The system's own temp path ends in a backslash. It has to be taken off, so that this folder
    // can be joined with a file name in the same way as the others.
    EXPECT_NE(folders->temp->back(), '\\');
}

TEST(Win32Folders, MissingFoldersAreMadeAndAFailureSaysWhy) {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    // The process id keeps test programs running at the same time out of each other's folders.
    // GetTempPathW already ends in a backslash, so the name is appended without one.
    const std::wstring base = std::wstring(temp) + L"pelo-folders-" + std::to_wstring(GetCurrentProcessId());
    // Several levels are missing at once, one name goes beyond ASCII and the path ends in a
    // separator. One call has to cope with all of it.
    const std::wstring deep = base + L"\\donn\u00e9es\\profil\\";
    auto isFolder = [](const std::wstring& path) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    auto made = createFolders(deep);
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_TRUE(isFolder(deep));
    EXPECT_TRUE(createFolders(deep)) << "an existing folder is no error";

    // A file where a folder should be: the system's reason, never a bare code.
    const std::wstring file = base + L"\\file";
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
    // Two different obstacles: the path itself is a file, or a file stands where a parent folder
    // would have to be. The first must not be mistaken for an existing folder.
    for (const std::wstring& blocked : {file, file + L"\\below"}) {
        auto refused = createFolders(blocked);
        ASSERT_FALSE(refused) << narrow(blocked);
        EXPECT_FALSE(refused.error().message.empty());
        EXPECT_EQ(refused.error().message.find("system error"), std::string::npos) << refused.error().message;
        EXPECT_FALSE(isFolder(blocked));
    }

    // RemoveDirectoryW removes only empty folders, so the file goes first and then the folders
    // from the deepest upwards.
    DeleteFileW(file.c_str());
    RemoveDirectoryW((base + L"\\donn\u00e9es\\profil").c_str());
    RemoveDirectoryW((base + L"\\donn\u00e9es").c_str());
    RemoveDirectoryW(base.c_str());
}

// ---- menus ------------------------------------------------------------------------------

std::wstring menuText(HMENU menu, UINT position) {
    wchar_t text[256] = {};
    // Looked up by position, because submenus and separators have no useful command id. The text
    // includes the shortcut behind its tab character.
    GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
    return text;
}

TEST_F(Win32Host, MenuBarsMirrorTheNodesAndReportActivations) {
    run([&] {
        Window* w = create(settingsFor("menus"));
        ASSERT_TRUE(w);
        MenuHost* menus = runtime->menus();
        ASSERT_TRUE(menus);
        std::vector<MenuNodeId> activated;
        menus->setActivationHandler([&](MenuNodeId node) { activated.push_back(node); });
        auto node = [](MenuNodeKind kind, std::string text) {
            MenuNodeState s;
            s.kind = kind;
            s.text = std::move(text);
            return s;
        };
        MenuNodeState save = node(MenuNodeKind::Item, "&Save");
        // CmdOrCtrl stands for Ctrl on this platform, which is why the native text is expected to
        // end in "Ctrl+S".
        save.accelerator = "CmdOrCtrl+S";
        MenuNodeState wrap = node(MenuNodeKind::Check, "Wrap");
        wrap.checked = true;
        MenuNodeState separator = node(MenuNodeKind::Predefined, "");
        separator.predefined = PredefinedMenuItem::Separator;
        MenuNodeState services = node(MenuNodeKind::Predefined, "Services");
        services.predefined = PredefinedMenuItem::Services;
        MenuNodeState off = node(MenuNodeKind::Item, "Disabled");
        off.enabled = false;
        MenuNodeState copy = node(MenuNodeKind::Predefined, "Copy");
        copy.predefined = PredefinedMenuItem::Copy;
        ASSERT_TRUE(menus->create(1, node(MenuNodeKind::Menu, "")));
        ASSERT_TRUE(menus->create(2, node(MenuNodeKind::Submenu, "&File")));
        ASSERT_TRUE(menus->create(3, save));
        ASSERT_TRUE(menus->create(4, wrap));
        ASSERT_TRUE(menus->create(5, separator));
        ASSERT_TRUE(menus->create(6, services));
        ASSERT_TRUE(menus->create(7, off));
        ASSERT_TRUE(menus->create(8, copy));
        ASSERT_TRUE(menus->insert(1, 0, 2));
        // Ids 3 to 8 become positions 0 to 5. These positions count nodes, Services included, and
        // not native items, so the two numberings part after it: Copy is inserted at 5 and appears
        // in the native menu at 4.
        for (MenuNodeId child : {3, 4, 5, 6, 7, 8})
            ASSERT_TRUE(menus->insert(2, static_cast<std::size_t>(child - 3), child));
        ASSERT_TRUE(menus->setWindowMenu(*w, 1));

        HMENU bar = GetMenu(hwndOf(w));
        ASSERT_TRUE(bar);
        ASSERT_EQ(GetMenuItemCount(bar), 1);
        EXPECT_EQ(menuText(bar, 0), L"&File");
        HMENU file = GetSubMenu(bar, 0);
        ASSERT_TRUE(file);
        ASSERT_EQ(GetMenuItemCount(file), 5) << "Services has no place on Windows";
        EXPECT_EQ(menuText(file, 0), L"&Save\tCtrl+S");
        EXPECT_EQ(menuText(file, 1), L"Wrap");
        EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_CHECKED);
        EXPECT_TRUE(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR);
        EXPECT_TRUE(GetMenuState(file, 3, MF_BYPOSITION) & MF_GRAYED);
        // The test set no accelerator for this node; the shortcut shown comes with the predefined
        // Copy item.
        EXPECT_EQ(menuText(file, 4), L"Copy\tCtrl+C");

        // Changes reach the shown menu.
        wrap.checked = false;
        wrap.text = "Wrap lines";
        // The native item is changed in place. The handle `file` fetched before the update is used
        // again right after it and has to remain valid.
        ASSERT_TRUE(menus->update(4, wrap));
        EXPECT_EQ(menuText(file, 1), L"Wrap lines");
        EXPECT_FALSE(GetMenuState(file, 1, MF_BYPOSITION) & MF_CHECKED);

        // Choosing an item reports its node; a greyed one reports nothing.
        SendMessageW(hwndOf(w), WM_COMMAND, MAKEWPARAM(GetMenuItemID(file, 1), 0), 0);
        SendMessageW(hwndOf(w), WM_COMMAND, MAKEWPARAM(GetMenuItemID(file, 3), 0), 0);
        // The 1 in the high word marks a command that came from an accelerator, where the menu
        // sends 0. Both have to lead to the same node.
        SendMessageW(hwndOf(w), WM_COMMAND, MAKEWPARAM(GetMenuItemID(file, 0), 1), 0);  // its accelerator
        // Wrap is node 4 and Save node 3, in the order they were sent. Node 7 is missing, so
        // sending a greyed item's command directly is not enough to activate it.
        EXPECT_EQ(activated, (std::vector<MenuNodeId>{4, 3}));

        // The arguments are the parent's id and a position among its children, not the id of the
        // child. Save leaves the menu and Wrap moves up to 0.
        ASSERT_TRUE(menus->remove(2, 0));
        EXPECT_EQ(GetMenuItemCount(file), 4);
        EXPECT_EQ(menuText(file, 0), L"Wrap lines");

        // A shortcut Windows menus cannot hold is refused with the reason.
        MenuNodeState windowsKey = node(MenuNodeKind::Item, "Search");
        windowsKey.accelerator = "Super+S";
        auto refused = menus->create(9, windowsKey);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message,
                  "invalid accelerator `Super+S`: Windows menus cannot use the Windows key in a shortcut");

        // The application menu shows in windows without their own.
        ASSERT_TRUE(menus->setWindowMenu(*w, std::nullopt));
        // No application menu has been set yet, so a window without a menu of its own has no bar
        // at all.
        EXPECT_EQ(GetMenu(hwndOf(w)), nullptr);
        ASSERT_TRUE(menus->setAppMenu(1));
        EXPECT_NE(GetMenu(hwndOf(w)), nullptr);
        Window* later = create(settingsFor("later"));
        ASSERT_TRUE(later);
        EXPECT_NE(GetMenu(hwndOf(later)), nullptr);
        // A context menu: up until it is closed (here by work posted to
        // the loop, which the menu's own loop serves meanwhile).
        ASSERT_TRUE(runtime->post([] { EndMenu(); }));
        // popup() does not return until the menu is closed, so the work that closes it had to be
        // queued beforehand. Nothing written after this line could do so.
        EXPECT_TRUE(menus->popup(2, *w, PhysicalPosition{10, 10}));
        EXPECT_TRUE(activated.size() == 2u) << "closing the menu chooses nothing";
        ASSERT_TRUE(later->hide());
        auto hidden = menus->popup(2, *later, std::nullopt);
        ASSERT_FALSE(hidden);
        EXPECT_EQ(hidden.error().message, "the window is not shown");

        menus->destroy(4);
        // Destroying the root of the application menu has to take the bar off the windows that
        // show it. Node 4 went first, while it was still a child in that menu, and that must not
        // upset the rest.
        menus->destroy(1);
        EXPECT_EQ(GetMenu(hwndOf(w)), nullptr);
    });
}

// ---- the window and its web view --------------------------------------------------------

// A web view made by a test's own factory.
struct Win32WebViewSeam : ::testing::Test {
    using Factory =
        std::function<Result<std::unique_ptr<WebView>>(Window&, const context::WindowSettings&, WebViewSetup)>;

    void SetUp() override {
        Win32Options options;
        options.identifier = "com.vantorel.pelo";
        // `factory` is read each time a web view is made and not when the runtime is created. A
        // test can therefore assign it after SetUp, but has to do so before its first
        // createWindow(), since calling an empty std::function throws.
        options.webviews = [this](Window& w, const context::WindowSettings& s, WebViewSetup setup) {
            return factory(w, s, std::move(setup));
        };
        auto made = createRuntime(std::move(options));
        ASSERT_TRUE(made) << made.error().message;
        runtime = std::move(*made);
    }

    // The loop with a watchdog: a loop that does not end by itself ends
    // with 99 after ten seconds.
    Result<int> runGuarded(std::function<Result<void>()> ready) {
        watched = runtime.get();
        // The system takes a plain function pointer here, so the lambda can capture nothing and
        // finds the runtime through the static `watched`. Without a window the timer belongs to
        // the thread, the id is assigned by the system, and it fires only while messages are being
        // dispatched.
        const UINT_PTR timer = SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) {
            if (watched) watched->exit(99);
        });
        auto status = runtime->run(std::move(ready));
        KillTimer(nullptr, timer);
        // Cleared after the timer is killed, so that the callback never finds a pointer to a
        // runtime that a finished test has destroyed.
        watched = nullptr;
        return status;
    }

    Factory factory;
    std::unique_ptr<Runtime> runtime;
    context::Icon icon = testIcon();
    static inline Runtime* watched = nullptr;
};

// Closes itself the way the page's window.close() does: the window hears of it.
class ClosingWebView final : public WebView {
public:
    ClosingWebView(std::string label, WebViewSetup setup) : label_(std::move(label)), setup_(std::move(setup)) {}
    const std::string& label() const override { return label_; }
    void evaluateScript(std::string) override {}
    std::string url() const override { return "about:blank"; }
    // Reports through the callback the window handed over at creation. By the time this returns
    // the window has let go of its web view, so a caller should not count on the view still being
    // there.
    Result<void> close() override {
        if (setup_.onClosed) setup_.onClosed(label_);
        return {};
    }

private:
    std::string label_;
    WebViewSetup setup_;
};

TEST_F(Win32WebViewSeam, AWindowClosedWhileItsWebViewIsMadeClosesOnceItIsInTheTable) {
    // Making the web view serves the window's messages, as the real one does
    // while it waits for the engine; the user's close request is among them.
    factory = [](Window& w, const context::WindowSettings& s, WebViewSetup) -> Result<std::unique_ptr<WebView>> {
        // Posted and not sent: the request waits in the queue until the loop below dispatches it.
        // It then reaches the window while createWindow() is still running and the runtime does
        // not list the window yet.
        PostMessageW(static_cast<Win32WindowImpl&>(w).native(), WM_CLOSE, 0, 0);
        MSG msg;
        // PeekMessageW does not wait, so this ends as soon as the queue is empty.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return std::make_unique<StandInWebView>(s.label);
    };
    bool aliveWhenMade = false;
    std::vector<std::string> events;
    auto status = runGuarded([&]() -> Result<void> {
        auto made = runtime->createWindow(settingsFor("main"), icon, {});
        if (!made) return std::unexpected(made.error());
        // Shows that the early request did not destroy the window under createWindow(): the caller
        // gets a live one. The close is carried out later, which also gives the listener below
        // time to be added and to see both events.
        aliveWhenMade = IsWindow(static_cast<Win32WindowImpl*>(*made)->native()) != FALSE;
        (*made)->addListener([&](const WindowEvent& e) {
            if (e.kind == WindowEvent::Kind::CloseRequested) events.push_back("close-requested");
            if (e.kind == WindowEvent::Kind::Destroyed) events.push_back("destroyed");
        });
        return {};
    });
    ASSERT_TRUE(status) << status.error().message;
    // Had the request been lost, the window would have stayed open and the watchdog would have
    // ended the loop with 99.
    EXPECT_EQ(*status, 0) << "the last window went, so the loop ended by itself";
    EXPECT_TRUE(aliveWhenMade);
    EXPECT_EQ(events, (std::vector<std::string>{"close-requested", "destroyed"}));
}

TEST_F(Win32WebViewSeam, AClosedWebViewLeavesItsWindowAndItsFocusWithIt) {
    factory = [](Window&, const context::WindowSettings& s, WebViewSetup setup) -> Result<std::unique_ptr<WebView>> {
        return std::make_unique<ClosingWebView>(s.label, std::move(setup));
    };
    auto status = runGuarded([&]() -> Result<void> {
        auto made = runtime->createWindow(settingsFor("main"), icon, {});
        if (!made) return std::unexpected(made.error());
        auto* w = static_cast<Win32WindowImpl*>(*made);
        std::vector<bool> focus;
        w->addListener([&](const WindowEvent& e) {
            if (e.kind == WindowEvent::Kind::Focused) focus.push_back(e.focused);
        });
        EXPECT_NE(w->webview(), nullptr);
        w->webviewFocusChanged("main", true);
        EXPECT_TRUE(w->webview()->close());
        EXPECT_EQ(w->webview(), nullptr) << "commands answer \"webview not found\"";
        EXPECT_EQ(runtime->findWindow("main"), w) << "the window stays";
        // The window's own activation is its focus now.
        SendMessageW(w->native(), WM_ACTIVATE, WA_INACTIVE, 0);
        SendMessageW(w->native(), WM_ACTIVATE, WA_ACTIVE, 0);
        // The first entry comes from the web view, the other two from the pair of activation
        // messages. Closing the web view adds none of its own, and the window does not go on
        // waiting for focus reports from a view that is gone.
        EXPECT_EQ(focus, (std::vector<bool>{true, false, true}));
        // The window is still open, so the loop would not end by itself and the watchdog would
        // turn the status into 99.
        runtime->exit(0);
        return {};
    });
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace pelo::host::win32
