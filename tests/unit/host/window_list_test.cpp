#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/common/window_list.hpp"
#include "support/fake_host.hpp"

namespace pelo::host {
namespace {

using testing::FakeRuntime;
using testing::FakeWindow;

// The menu host's side of a window's creation: which windows it was shown.
struct RecordingMenus {
    std::vector<std::string> created;
    void windowCreated(Window& window) { created.push_back(window.label()); }
};

std::vector<std::string> labels(const WindowList<FakeWindow>& list) {
    std::vector<std::string> out;
    for (Window* w : list.all()) out.push_back(w->label());
    return out;
}

context::WindowSettings named(const std::string& label) {
    context::WindowSettings s;
    s.label = label;
    return s;
}

// A list holding "main" meets one more window: a new label, a taken one, or
// a window the platform fails to make.
TEST(UnitWindowList, AddsOnlyWindowsMadeUnderAFreeLabel) {
    struct Case {
        const char* name;
        std::string label;
        std::optional<std::string> makeFails;
        std::optional<std::string> error;  // nullopt: created
        bool made;                          // `make` ran
    };
    const Case cases[] = {
        {"free label", "side", std::nullopt, std::nullopt, true},
        {"taken label", "main", std::nullopt, "a window with label `main` already exists", false},
        {"failed window", "side", "failed to create window", "failed to create window", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRuntime runtime;
        WindowList<FakeWindow> list;
        list.add(std::make_shared<FakeWindow>(runtime, named("main"), WebViewSetup{}));
        RecordingMenus menus;
        bool made = false;
        auto created = list.create(
            c.label,
            [&]() -> Result<std::shared_ptr<FakeWindow>> {
                made = true;
                if (c.makeFails) return fail(*c.makeFails);
                return std::make_shared<FakeWindow>(runtime, named(c.label), WebViewSetup{});
            },
            &menus);
        EXPECT_EQ(made, c.made);
        if (c.error) {
            ASSERT_FALSE(created);
            EXPECT_EQ(created.error().message, *c.error);
            EXPECT_EQ(labels(list), std::vector<std::string>{"main"});
            EXPECT_TRUE(menus.created.empty());
        } else {
            ASSERT_TRUE(created);
            EXPECT_EQ(list.find(c.label), *created);
            EXPECT_EQ(labels(list), (std::vector<std::string>{"main", c.label}));
            EXPECT_EQ(menus.created, std::vector<std::string>{c.label});
        }
    }
}

TEST(UnitWindowList, ALabelIsFreeAgainOnceItsWindowIsTaken) {
    FakeRuntime runtime;
    WindowList<FakeWindow> list;
    const auto make = [&](const std::string& label) {
        return [&runtime, label]() -> Result<std::shared_ptr<FakeWindow>> {
            return std::make_shared<FakeWindow>(runtime, named(label), WebViewSetup{});
        };
    };
    RecordingMenus* noMenus = nullptr;  // a runtime without a menu host
    FakeWindow* main = list.create("main", make("main"), noMenus).value();
    FakeWindow* side = list.create("side", make("side")).value();

    EXPECT_FALSE(list.take(nullptr));  // a window never added: a failed creation
    EXPECT_EQ(list.take(main).get(), main);
    EXPECT_EQ(list.find("main"), nullptr);
    EXPECT_EQ(labels(list), std::vector<std::string>{"side"});
    FakeWindow* again = list.create("main", make("main")).value();

    // All go at once, in the order they were made, and the list is empty
    // before the caller lets them go.
    auto all = list.takeAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].get(), side);
    EXPECT_EQ(all[1].get(), again);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.find("side"), nullptr);
}

// A host may serve its messages while a window is made (the Windows web
// view's start): a request for the same label then is refused, another
// label is made, and a failed window frees its label.
TEST(UnitWindowList, ALabelIsTakenWhileItsWindowIsMade) {
    FakeRuntime runtime;
    WindowList<FakeWindow> list;
    auto makeNamed = [&](const std::string& label) {
        return [&runtime, label]() -> Result<std::shared_ptr<FakeWindow>> {
            return std::make_shared<FakeWindow>(runtime, named(label), WebViewSetup{});
        };
    };
    std::optional<std::string> sameLabel, otherLabel;
    auto created = list.create("main", [&]() -> Result<std::shared_ptr<FakeWindow>> {
        auto again = list.create("main", makeNamed("main"));
        sameLabel = again ? std::string("created") : again.error().message;
        auto other = list.create("side", makeNamed("side"));
        otherLabel = other ? std::string("created") : other.error().message;
        return makeNamed("main")();
    });
    ASSERT_TRUE(created) << created.error().message;
    EXPECT_EQ(sameLabel, "a window with label `main` already exists");
    EXPECT_EQ(otherLabel, "created");
    EXPECT_EQ(labels(list), (std::vector<std::string>{"side", "main"}));

    auto failed = list.create("late", []() -> Result<std::shared_ptr<FakeWindow>> { return fail("no"); });
    ASSERT_FALSE(failed);
    EXPECT_TRUE(list.create("late", makeNamed("late"))) << "a failed window frees its label";
}

}  // namespace
}  // namespace pelo::host
