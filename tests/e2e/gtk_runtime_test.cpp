// The end of the GTK runtime under a real display: what is queued when the
// loop ends is released unrun and fails the call that waits for it, nothing
// is accepted afterwards, the loop's exit code comes back, and windows go
// without sending events. Run under Xvfb (gtk_runtime_test.sh).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/gtk/gtk_host.hpp"
#include "tests/e2e/gtk_test_loop.hpp"

namespace pelo {
namespace {

constexpr const char* kClosed = "the event loop has been closed";

std::unique_ptr<host::Runtime> gtkRuntime() {
    auto runtime = host::gtk::createRuntime({"com.vantorel.pelo.runtime-test"});
    EXPECT_TRUE(runtime) << (runtime ? "" : runtime.error().message);
    return runtime ? std::move(*runtime) : nullptr;
}

// Forwards to another runtime and tells when one of its posts has been
// accepted, so a test knows that the work of a call() is queued.
class Observed final : public host::Runtime {
public:
    Observed(host::Runtime& inner, std::function<void()> posted) : inner_(inner), posted_(std::move(posted)) {}
    const host::PlatformForms& platform() const override { return inner_.platform(); }
    Result<void> post(std::function<void()> work) override {
        auto done = inner_.post(std::move(work));
        if (done) posted_();
        return done;
    }
    bool onUiThread() const override { return inner_.onUiThread(); }
    Result<host::Window*> createWindow(const context::WindowSettings& s, const context::Icon& i,
                                       host::WebViewSetup w) override {
        return inner_.createWindow(s, i, std::move(w));
    }
    host::Window* findWindow(const std::string& label) override { return inner_.findWindow(label); }
    std::vector<host::Window*> windows() override { return inner_.windows(); }
    Result<int> run(std::function<Result<void>()> onReady) override { return inner_.run(std::move(onReady)); }
    void exit(int code) override { inner_.exit(code); }
    void close() override { inner_.close(); }
    void destroyWindows() override { inner_.destroyWindows(); }

private:
    host::Runtime& inner_;
    std::function<void()> posted_;
};

// Sets a flag when the last copy of the work that holds it goes.
struct Released {
    std::atomic<bool>* flag;
    ~Released() { *flag = true; }
};

TEST(GtkRuntimeEnd, WorkQueuedBehindTheExitIsReleasedUnrunAndFailsItsCall) {
    auto runtime = gtkRuntime();
    ASSERT_TRUE(runtime);
    std::atomic<bool> ran{false}, released{false}, waitedRan{false};
    std::promise<void> queued;
    Observed observed(*runtime, [&queued] { queued.set_value(); });
    Result<int> waited = 0;
    std::thread waiter;

    auto status = runtime->run([&]() -> Result<void> {
        // The UI thread is held here until all of it is queued: the exit,
        // then a plain post, then the work of a call from another thread.
        runtime->exit(3);
        auto token = std::make_shared<Released>(&released);
        EXPECT_TRUE(runtime->post([token, &ran] { ran = true; }));
        waiter = std::thread([&] { waited = observed.call([&waitedRan] { waitedRan = true; return 1; }); });
        queued.get_future().wait();
        return {};
    });
    waiter.join();

    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, 3) << "the loop's exit code";
    EXPECT_FALSE(ran) << "work queued behind the exit ran";
    EXPECT_TRUE(released) << "work queued behind the exit was kept";
    EXPECT_FALSE(waitedRan) << "the waiting call's work ran";
    ASSERT_FALSE(waited.has_value()) << "the waiting call answered " << *waited;
    EXPECT_EQ(waited.error().message, kClosed);

    // Nothing is accepted afterwards, from any thread.
    auto posted = runtime->post([] {});
    ASSERT_FALSE(posted.has_value());
    EXPECT_EQ(posted.error().message, kClosed);
    Result<int> later = 0;
    std::thread([&] { later = runtime->call([] { return 1; }); }).join();
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().message, kClosed);
}

TEST(GtkRuntimeEnd, CallsAnsweredWhileTheLoopRunsAndAFloodEndsWithoutAHang) {
    // Workers keep calling while the loop ends: every call either answers or
    // fails with the closed loop, and each worker ends.
    auto runtime = gtkRuntime();
    ASSERT_TRUE(runtime);
    std::atomic<int> answered{0}, closed{0}, other{0};
    std::vector<std::thread> workers;
    auto status = runtime->run([&]() -> Result<void> {
        for (int i = 0; i < 4; ++i)
            workers.emplace_back([&] {
                for (;;) {
                    auto value = runtime->call([] { return 7; });
                    if (!value) {
                        ++(value.error().message == kClosed ? closed : other);
                        return;
                    }
                    if (*value != 7) ++other;
                    // The exit comes while the others are waiting for answers.
                    if (++answered == 200) runtime->exit(5);
                }
            });
        return {};
    });
    for (auto& w : workers) w.join();
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, 5);
    EXPECT_GE(answered.load(), 200);
    EXPECT_EQ(closed.load(), 4) << "each caller ends on the closed loop";
    EXPECT_EQ(other.load(), 0);
}

TEST(GtkRuntimeEnd, WindowsGoWithoutEventsOnceTheLoopHasEnded) {
    auto runtime = gtkRuntime();
    ASSERT_TRUE(runtime);
    std::vector<std::string> events;
    bool destroying = false;
    std::vector<std::string> duringDestruction;
    auto status = runtime->run([&]() -> Result<void> {
        context::WindowSettings settings;
        settings.label = "main";
        settings.title = "runtime test";
        host::WebViewSetup setup;
        setup.url = "about:blank";
        auto window = runtime->createWindow(settings, context::Icon{}, std::move(setup));
        if (!window) return std::unexpected(window.error());
        (*window)->addListener([&](const host::WindowEvent& e) {
            using Kind = host::WindowEvent::Kind;
            std::string name = e.kind == Kind::Focused ? (e.focused ? "focus" : "blur")
                               : e.kind == Kind::Destroyed ? "destroyed"
                                                           : "other";
            (destroying ? duringDestruction : events).push_back(name);
            // Quits with the window open and its web view focused, as the
            // Quit menu item does.
            if (name == "focus") runtime->exit(0);
        });
        return (*window)->setFocus();
    });
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, 0);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "focus");
    ASSERT_EQ(runtime->windows().size(), 1u);

    destroying = true;
    runtime->destroyWindows();
    EXPECT_TRUE(runtime->windows().empty());
    EXPECT_TRUE(duringDestruction.empty()) << "first event while destroying: " << duringDestruction.front();
}

}  // namespace
}  // namespace pelo

int main(int argc, char** argv) { return pelo::gtktest::runAllTests(argc, argv); }
