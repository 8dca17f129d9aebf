// A GTK window's queries and actions against a real display and window
// manager (Xvfb 1920x1080 with openbox, gtk_runtime_test.sh): what the
// window commands ask of the host is carried out by the window manager and
// reads back as asked. Each test runs on the UI thread inside the loop, as
// the commands' posted work does, and waits for the window manager between
// an action and its check.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/gtk/gtk_host.hpp"
#include "tests/e2e/gtk_test_loop.hpp"

namespace pelo {
namespace {

using gtktest::pumpUntil;

// Must match the size of the Xvfb screen. Its columns run from 0 to 1919, so kScreenWidth itself
// is the first x outside it.
constexpr std::uint32_t kScreenWidth = 1920, kScreenHeight = 1080;

// How long the window manager may take, stretched for sanitizer builds.
int waitMs() {
    // A whole factor, so 3 gives a limit of 30000 ms. Unset, zero, negative or non-numeric text
    // leaves 10000 ms, since atoi yields 0 for text and max raises it to 1. It is a limit only:
    // pumpUntil returns as soon as its condition holds.
    const char* slow = std::getenv("PELO_E2E_SLOW");
    return 10000 * std::max(1, slow ? std::atoi(slow) : 1);
}

// Runs `body` on the UI thread with a mapped 800x600 window "main", inside
// the runtime's loop, and ends the loop after it.
void withWindow(const std::function<void(host::Runtime&, host::Window&)>& body) {
    auto runtime = host::gtk::createRuntime({"com.vantorel.pelo.window-test"});
    // An ASSERT leaves only the function it stands in, so a failure here skips `body` and marks
    // the test failed.
    ASSERT_TRUE(runtime) << runtime.error().message;
    host::Runtime& rt = **runtime;
    // The whole test happens inside this callback. While it waits, pumpUntil iterates the GTK main
    // loop itself, so events are still handled although the callback has not returned.
    auto status = rt.run([&]() -> Result<void> {
        context::WindowSettings settings;
        settings.label = "main";
        settings.title = "window test";
        settings.width = 800;
        settings.height = 600;
        host::WebViewSetup setup;
        setup.url = "about:blank";
        auto window = rt.createWindow(settings, context::Icon{}, std::move(setup));
        if (!window) return std::unexpected(window.error());
        host::Window& w = **window;
        // Being visible is not enough, the window must also have a size before its geometry is
        // read. A failed visibility query counts as not visible yet. After a timeout `body` still
        // runs, on a test already marked failed.
        EXPECT_TRUE(pumpUntil([&] { return w.isVisible().value_or(false) && w.outerSize().width > 0; }, waitMs()))
            << "the window was not mapped";
        body(rt, w);
        // Reached even when an ASSERT in `body` fails, because that returns from `body` alone.
        // Without this call the loop would go on after the test.
        rt.exit(0);
        return {};
    });
    ASSERT_TRUE(status) << status.error().message;
    // The windows go after the loop has ended and while the runtime still exists. `w` must not be
    // used from here on.
    rt.destroyWindows();
}

// Waits until `query` answers `want`; false if it never does.
bool becomes(const std::function<Result<bool>()>& query, bool want) {
    // A failed query counts as the opposite of `want`: when false is awaited, an error reads as
    // true and the wait goes on. An error can therefore never pass for the wanted state.
    return pumpUntil([&] { return query().value_or(!want) == want; }, waitMs());
}

TEST(GtkWindow, StatesChangeAsAskedAndReadBack) {
    withWindow([](host::Runtime&, host::Window& w) {
        // One row of the table: the action, the query that reads its state back, and the answer
        // expected once the window manager has acted.
        struct Step {
            const char* what;
            std::function<Result<void>()> act;
            std::function<Result<bool>()> query;
            bool want;
        };
        // The order matters. Each change is followed by its reverse, so the next pair starts from
        // an ordinary window, and focus comes last, when the window is shown, enabled and no
        // longer minimized.
        const Step steps[] = {
            {"maximize", [&] { return w.maximize(); }, [&] { return w.isMaximized(); }, true},
            {"unmaximize", [&] { return w.unmaximize(); }, [&] { return w.isMaximized(); }, false},
            {"fullscreen on", [&] { return w.setFullscreen(true); }, [&] { return w.isFullscreen(); }, true},
            {"fullscreen off", [&] { return w.setFullscreen(false); }, [&] { return w.isFullscreen(); }, false},
            {"minimize", [&] { return w.minimize(); }, [&] { return w.isMinimized(); }, true},
            {"unminimize", [&] { return w.unminimize(); }, [&] { return w.isMinimized(); }, false},
            {"always on top", [&] { return w.setAlwaysOnTop(true); }, [&] { return w.isAlwaysOnTop(); }, true},
            {"not on top", [&] { return w.setAlwaysOnTop(false); }, [&] { return w.isAlwaysOnTop(); }, false},
            {"no decorations", [&] { return w.setDecorations(false); }, [&] { return w.isDecorated(); }, false},
            {"decorations", [&] { return w.setDecorations(true); }, [&] { return w.isDecorated(); }, true},
            {"hide", [&] { return w.hide(); }, [&] { return w.isVisible(); }, false},
            {"show", [&] { return w.show(); }, [&] { return w.isVisible(); }, true},
            {"not resizable", [&] { return w.setResizable(false); }, [&] { return w.isResizable(); }, false},
            {"resizable", [&] { return w.setResizable(true); }, [&] { return w.isResizable(); }, true},
            {"disabled", [&] { return w.setEnabled(false); }, [&] { return w.isEnabled(); }, false},
            {"enabled", [&] { return w.setEnabled(true); }, [&] { return w.isEnabled(); }, true},
            {"focus", [&] { return w.setFocus(); }, [&] { return w.isFocused(); }, true},
        };
        for (const Step& step : steps) {
            // Success here says only that the request was taken; the state may follow later, hence
            // the wait below. Both checks are EXPECTs, so one failing step does not hide the
            // results of the rest.
            auto done = step.act();
            EXPECT_TRUE(done) << step.what << ": " << done.error().message;
            EXPECT_TRUE(becomes(step.query, step.want)) << step.what << ": the state did not read back as "
                                                        << step.want;
        }
    });
}

TEST(GtkWindow, MaximizedAndFullscreenFillTheirAreasAndRestoreTheSize) {
    withWindow([](host::Runtime&, host::Window& w) {
        // The inner size is what must come back after each state, whatever frame the window
        // manager draws around it.
        const host::PhysicalSize before = w.innerSize();
        auto monitor = w.currentMonitor();
        ASSERT_TRUE(monitor && *monitor);
        const host::Monitor m = **monitor;

        ASSERT_TRUE(w.setFullscreen(true));
        // Fullscreen covers the whole monitor, while maximizing below fills only the work area, so
        // the two are compared with different sizes.
        EXPECT_TRUE(pumpUntil([&] { return w.outerSize() == m.size; }, waitMs()))
            << "fullscreen: " << w.outerSize().width << "x" << w.outerSize().height;
        EXPECT_EQ(w.outerPosition(), m.position);
        ASSERT_TRUE(w.setFullscreen(false));
        // This wait also separates the two halves: maximizing starts only once the window has its
        // old size again.
        EXPECT_TRUE(pumpUntil([&] { return w.innerSize() == before; }, waitMs())) << "the size before fullscreen";

        ASSERT_TRUE(w.maximize());
        EXPECT_TRUE(pumpUntil([&] { return w.outerSize() == m.workAreaSize; }, waitMs()))
            << "maximized: " << w.outerSize().width << "x" << w.outerSize().height << " in a work area of "
            << m.workAreaSize.width << "x" << m.workAreaSize.height;
        ASSERT_TRUE(w.unmaximize());
        EXPECT_TRUE(pumpUntil([&] { return w.innerSize() == before; }, waitMs())) << "the size before maximizing";
    });
}

TEST(GtkWindow, SizePositionConstraintsAndCentring) {
    withWindow([](host::Runtime&, host::Window& w) {
        ASSERT_TRUE(w.setSize({900, 650}));
        EXPECT_TRUE(pumpUntil([&] { return w.innerSize() == host::PhysicalSize{900, 650}; }, waitMs()))
            << w.innerSize().width << "x" << w.innerSize().height;
        // The frame is the window manager's: the outer size holds the inner one.
        EXPECT_GE(w.outerSize().width, 900u);
        // Strictly greater, unlike the width: side borders may take no pixels, but the title bar
        // always adds height.
        EXPECT_GT(w.outerSize().height, 650u) << "openbox draws a title bar";

        ASSERT_TRUE(w.setPosition({100, 80}));
        EXPECT_TRUE(pumpUntil([&] { return w.outerPosition() == host::PhysicalPosition{100, 80}; }, waitMs()))
            << w.outerPosition().x << "," << w.outerPosition().y;
        EXPECT_GE(w.innerPosition().y, 80) << "the client area lies inside the frame";

        // A size below the minimum is raised to it; above the maximum, lowered.
        ASSERT_TRUE(w.setSizeConstraints({700, 500, 1000, 800}));
        // The current 900x650 already lies within the limits, so the change to 700x500 comes from
        // this request and not from setting the constraints.
        ASSERT_TRUE(w.setSize({400, 300}));
        EXPECT_TRUE(pumpUntil([&] { return w.innerSize() == host::PhysicalSize{700, 500}; }, waitMs()))
            << "below the minimum: " << w.innerSize().width << "x" << w.innerSize().height;
        ASSERT_TRUE(w.setSize({1500, 1000}));
        EXPECT_TRUE(pumpUntil([&] { return w.innerSize() == host::PhysicalSize{1000, 800}; }, waitMs()))
            << "above the maximum: " << w.innerSize().width << "x" << w.innerSize().height;
        auto constraints = w.sizeConstraints();
        ASSERT_TRUE(constraints);
        EXPECT_EQ(*constraints, (host::SizeConstraints{700, 500, 1000, 800}));

        ASSERT_TRUE(w.center());
        auto monitor = w.currentMonitor();
        ASSERT_TRUE(monitor && *monitor);
        const host::Monitor& m = **monitor;
        // The outer size is used because centring places the frame, not the client area.
        const host::PhysicalSize outer = w.outerSize();
        // Half of the free space on each axis, rounded down: an outer width of 1000 in a work area
        // 1920 wide starting at 0 gives x = 460. The subtraction is unsigned, so the frame must
        // fit in the work area; the 1000x800 maximum set above keeps it small enough on this
        // screen.
        const host::PhysicalPosition centred{
            m.workAreaPosition.x + static_cast<std::int32_t>((m.workAreaSize.width - outer.width) / 2),
            m.workAreaPosition.y + static_cast<std::int32_t>((m.workAreaSize.height - outer.height) / 2)};
        EXPECT_TRUE(pumpUntil([&] { return w.outerPosition() == centred; }, waitMs()))
            << w.outerPosition().x << "," << w.outerPosition().y << " for " << centred.x << "," << centred.y;
    });
}

TEST(GtkWindow, TitleCursorAndMonitors) {
    withWindow([](host::Runtime& rt, host::Window& w) {
        EXPECT_EQ(w.title(), "window test");
        // Non-ASCII UTF-8 text and quotes must come back byte for byte. The title is read at once,
        // without waiting for the window manager.
        ASSERT_TRUE(w.setTitle("Fenster \xE2\x9C\x93 und \"Zeichen\""));
        EXPECT_EQ(w.title(), "Fenster \xE2\x9C\x93 und \"Zeichen\"");

        // Only acceptance is checked, as no query for the cursor's shape is used here. Default
        // comes last, so the window ends with the ordinary cursor.
        for (auto icon : {host::CursorIcon::Hand, host::CursorIcon::Wait, host::CursorIcon::ColResize,
                          host::CursorIcon::Default})
            EXPECT_TRUE(w.setCursorIcon(icon));
        // The window is held still first: the pointer goes to a point of
        // where the client area is when it is asked.
        ASSERT_TRUE(w.setPosition({200, 150}));
        ASSERT_TRUE(pumpUntil([&] { return w.outerPosition() == host::PhysicalPosition{200, 150}; }, waitMs()));
        const host::PhysicalPosition inner = w.innerPosition();
        // The point is relative to the client area, but the runtime reports the pointer in screen
        // coordinates. With the client area at 201,170 the pointer is expected at 241,200.
        ASSERT_TRUE(w.setCursorPosition({40, 30}));
        EXPECT_TRUE(pumpUntil(
            [&] {
                auto at = rt.cursorPosition();
                return at && *at == host::PhysicalPosition{inner.x + 40, inner.y + 30};
            },
            waitMs()))
            << "the pointer goes to the point of the client area at " << inner.x << "," << inner.y << "; it is at "
            << rt.cursorPosition().value_or(host::PhysicalPosition{-1, -1}).x << ","
            << rt.cursorPosition().value_or(host::PhysicalPosition{-1, -1}).y;

        auto all = rt.availableMonitors();
        ASSERT_TRUE(all);
        // An ASSERT, because front() below needs a non-empty list.
        ASSERT_EQ(all->size(), 1u);
        const host::Monitor& screen = all->front();
        EXPECT_EQ(screen.size, (host::PhysicalSize{kScreenWidth, kScreenHeight}));
        EXPECT_EQ(screen.position, (host::PhysicalPosition{0, 0}));
        EXPECT_EQ(screen.scaleFactor, 1.0);
        // At most the screen size: a panel could reserve part of it, and without one the two may
        // be equal.
        EXPECT_LE(screen.workAreaSize.width, kScreenWidth);
        EXPECT_LE(screen.workAreaSize.height, kScreenHeight);
        EXPECT_EQ(w.scaleFactor(), 1.0);

        auto primary = rt.primaryMonitor();
        auto current = w.currentMonitor();
        // The last pixel, 1919,1079, still belongs to the monitor; x = 1920 in the next query is
        // one column too far.
        auto atPoint = rt.monitorFromPoint(kScreenWidth - 1, kScreenHeight - 1);
        auto outside = rt.monitorFromPoint(kScreenWidth, 10);
        // Each answer has two layers: whether the query worked, and whether it found a monitor.
        // For `outside` only the first is required here, since finding none is the expected
        // answer.
        ASSERT_TRUE(primary && *primary && current && *current && atPoint && *atPoint && outside);
        EXPECT_EQ((*primary)->size, screen.size);
        EXPECT_EQ((*current)->size, screen.size);
        EXPECT_EQ((*atPoint)->size, screen.size);
        EXPECT_FALSE(*outside) << "a point right of the screen lies on no monitor";
    });
}

}  // namespace
}  // namespace pelo

// Without a display this returns 1 before any test runs.
int main(int argc, char** argv) { return pelo::gtktest::runAllTests(argc, argv); }
