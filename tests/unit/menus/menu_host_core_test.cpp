// The rules every platform's menu host shares (host/menu_host_core), on a
// host whose "native menus" are the core's own records.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/common/menu_host_core.hpp"
#include "support/fake_host.hpp"

namespace pelo::host {
namespace {

using Kind = MenuNodeKind;

// Neither type adds anything: the fields of the core's base types (root, children, node, live,
// menu, window label) are all these tests read.
struct CorePlace : MenuPlace {};
struct CoreView : MenuView {};

// Records what a platform would draw and do.
class RecordingMenuHost final : public MenuHostCore {
public:
    explicit RecordingMenuHost(Hooks hooks) : MenuHostCore(std::move(hooks)) {}

    // The menu of the window's bar; nullopt: no bar.
    std::optional<MenuNodeId> bar(const std::string& label) const {
        MenuView* view = barOf(label);
        return view ? std::optional<MenuNodeId>(view->menu) : std::nullopt;
    }
    // The texts of the bar's items, a submenu's children in brackets.
    std::string barText(const std::string& label) {
        MenuView* view = barOf(label);
        return view ? textOf(*view->root) : "<none>";
    }
    // Chooses the item at `path` (child indexes from the bar's root).
    void choose(const std::string& label, std::vector<std::size_t> path) {
        MenuView* view = barOf(label);
        ASSERT_TRUE(view) << label;
        MenuPlace* place = view->root.get();
        // Each index goes one level down, so {0, 1} is the second child of the bar's first item. A
        // failed ASSERT leaves this function only; the calling test goes on.
        for (std::size_t i : path) {
            ASSERT_LT(i, place->children.size());
            place = place->children[i].get();
        }
        if (auto activation = activationOf(*place)) activate(*activation);
    }

    std::set<std::string> withoutNativeWindow;
    std::vector<std::string> log;  // what the platform was asked to do

private:
    // Walks the core's places, so it shows what the bar holds now, while the texts come from the
    // nodes. An empty submenu gets no brackets and reads like a plain item.
    std::string textOf(const MenuPlace& place) {
        std::string out;
        for (const auto& child : place.children) {
            if (!out.empty()) out += ",";
            // A place that is no longer live is not looked up at all; it prints "?", as does a
            // number the core cannot find.
            const Node* node = child->live ? find(child->node) : nullptr;
            out += node ? node->state.text : "?";
            if (!child->children.empty()) out += "[" + textOf(*child) + "]";
        }
        return out;
    }

    // Gets a key the core has already parsed: "Ctrl+F24" arrives with key "F24" and is refused
    // here, while "Ctrl+Nope" fails earlier as an unknown key. The message quotes the accelerator
    // as the caller wrote it.
    Result<void> checkShortcut(const Accelerator& accelerator, const std::string& text) override {
        if (accelerator.key == "F24") return fail("invalid accelerator `" + text + "`: not on this desktop");
        return {};
    }
    // Parent and position are ignored, so linking the new place into the parent's children is left
    // to the core.
    std::unique_ptr<MenuPlace> makePlace(const Node*, MenuPlace&, std::size_t) override {
        return std::make_unique<CorePlace>();
    }
    // There is nothing to redraw: textOf reads the node's state when asked, so an update shows
    // without work here.
    void applyState(MenuPlace&, const Node&) override {}
    bool holdsChildren(const MenuPlace&) const override { return true; }
    void unplace(MenuPlace&, MenuPlace&) override {}
    void releasePlace(MenuPlace&) override {}
    void closeView(MenuView& view) override { log.push_back("close " + view.windowLabel); }
    bool barShows(const MenuView&, Window&) override { return true; }
    Result<std::unique_ptr<MenuView>> makeBar(Window& window) override {
        // A null view inside a successful result means that this window cannot have a bar; it is
        // not itself an error.
        if (withoutNativeWindow.contains(window.label())) return std::unique_ptr<MenuView>();
        auto view = std::make_unique<CoreView>();
        // The root must exist before the view is handed over, since barText and choose dereference
        // it unchecked. The view's menu number is not set here; the core fills it in and bar()
        // reads it.
        view->root = std::make_unique<CorePlace>();
        return std::unique_ptr<MenuView>(std::move(view));
    }
    void attachBar(Window& window, MenuView&) override { log.push_back("bar " + window.label()); }
    void detachBar(MenuView& bar, Window*) override { log.push_back("unbar " + bar.windowLabel); }
    Result<void> showPopup(MenuNodeId menu, Window& window, std::optional<PhysicalPosition>) override {
        log.push_back("popup " + std::to_string(menu) + " " + window.label());
        return {};
    }
    // The item is logged as its enum number, so Copy reads "edit 1" and the expected log depends
    // on the enum's order. "-" stands for no window.
    void runEditItem(PredefinedMenuItem item, Window* window) override {
        log.push_back("edit " + std::to_string(static_cast<int>(item)) + " " + (window ? window->label() : "-"));
    }
    void showAbout(const AboutMetadata& about, Window* window) override {
        log.push_back("about " + about.name.value_or("") + " " + (window ? window->label() : "-"));
    }
};

MenuNodeState stateOf(Kind kind, std::string text = {}) {
    MenuNodeState state;
    state.kind = kind;
    state.text = std::move(text);
    return state;
}

// stateOf(Kind::Predefined) alone leaves the predefined kind unset, which create refuses.
MenuNodeState predefined(PredefinedMenuItem item, std::string text = {}) {
    MenuNodeState state = stateOf(Kind::Predefined, std::move(text));
    state.predefined = item;
    return state;
}

struct MenuHostCoreTest : ::testing::Test {
    // The member initializers have run before this body, so runtime and menus are ready. These
    // windows are not announced with windowCreated; the core learns of them through its window
    // hook.
    MenuHostCoreTest() {
        main = open("main");
        other = open("other");
        menus.setActivationHandler([this](MenuNodeId node) { activated.push_back(node); });
    }

    Window* open(const std::string& label) {
        context::WindowSettings settings;
        settings.label = label;
        return runtime.createWindow(settings, {}, {}).value();
    }
    void make(MenuNodeId id, const MenuNodeState& state) { ASSERT_TRUE(menus.create(id, state)); }
    void put(MenuNodeId parent, std::size_t position, MenuNodeId child) {
        ASSERT_TRUE(menus.insert(parent, position, child));
    }
    // Success reads "ok", so one table can hold accepted and refused calls.
    std::string errorOf(const Result<void>& result) { return result ? "ok" : result.error().message; }

    // Menus 1 and 2; 1 holds "File" (submenu 10, with item 11 "Open") and
    // item 12 "Help"; 2 holds "Edit" (item 20).
    void standardMenus() {
        make(1, stateOf(Kind::Menu));
        make(2, stateOf(Kind::Menu));
        make(10, stateOf(Kind::Submenu, "File"));
        make(11, stateOf(Kind::Item, "Open"));
        make(12, stateOf(Kind::Item, "Help"));
        make(20, stateOf(Kind::Item, "Edit"));
        put(10, 0, 11);
        put(1, 0, 10);
        put(1, 1, 12);
        put(2, 0, 20);
    }

    // Declared before menus, whose hook reads it: members are destroyed in reverse order, so the
    // runtime is still there while menus is torn down.
    testing::FakeRuntime runtime;
    bool quitAsked = false;
    RecordingMenuHost menus{{[this] { return runtime.windows(); }, [this] { quitAsked = true; }}};
    std::vector<MenuNodeId> activated;
    Window* main = nullptr;
    Window* other = nullptr;
};

TEST_F(MenuHostCoreTest, AWindowShowsItsOwnMenuElseTheAppMenu) {
    standardMenus();
    using Step = std::function<Result<void>()>;
    struct Case {
        const char* what;
        Step step;
        std::optional<MenuNodeId> main, other;
    };
    // The rows are one sequence, each starting from the state the last one left. In the third row
    // both windows show 2 for different reasons, and the fourth tells them apart: main goes back
    // to 1 with the app menu, other stays at 2, its own. In the last row main keeps its own menu
    // and other has nothing left to show.
    const Case cases[] = {
        {"app menu for all", [&] { return menus.setAppMenu(1); }, 1, 1},
        {"own menu wins", [&] { return menus.setWindowMenu(*other, 2); }, 1, 2},
        {"app menu changes under it", [&] { return menus.setAppMenu(2); }, 2, 2},
        {"app menu back", [&] { return menus.setAppMenu(1); }, 1, 2},
        {"own menu dropped", [&] { return menus.setWindowMenu(*other, std::nullopt); }, 1, 1},
        {"own menu for main", [&] { return menus.setWindowMenu(*main, 2); }, 2, 1},
        {"no app menu", [&] { return menus.setAppMenu(std::nullopt); }, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.step()) << c.what;
        EXPECT_EQ(menus.bar("main"), c.main) << c.what;
        EXPECT_EQ(menus.bar("other"), c.other) << c.what;
    }
    EXPECT_EQ(menus.barText("main"), "Edit");
}

TEST_F(MenuHostCoreTest, ANewWindowStartsWithTheAppMenuNotAnEarlierWindowsOwn) {
    standardMenus();
    ASSERT_TRUE(menus.setAppMenu(1));
    ASSERT_TRUE(menus.setWindowMenu(*other, 2));
    other->destroy();
    // The new window takes the old label, so a window menu still remembered under that label would
    // show up below as 2 instead of 1.
    Window* again = open("other");
    menus.windowCreated(*again);
    EXPECT_EQ(menus.bar("other"), 1u);
}

TEST_F(MenuHostCoreTest, DestroyingAShownMenuTakesItsBarsAway) {
    standardMenus();
    ASSERT_TRUE(menus.setAppMenu(1));
    ASSERT_TRUE(menus.setWindowMenu(*other, 2));
    menus.destroy(2);
    EXPECT_EQ(menus.bar("other"), 1u);  // back to the app menu
    // With the app menu gone too, neither window has a menu to fall back on.
    menus.destroy(1);
    EXPECT_EQ(menus.bar("main"), std::nullopt);
    EXPECT_EQ(menus.bar("other"), std::nullopt);
}

TEST_F(MenuHostCoreTest, AWindowWithoutNativeWindowGetsNoBar) {
    standardMenus();
    menus.withoutNativeWindow.insert("other");
    EXPECT_EQ(errorOf(menus.setWindowMenu(*other, 1)), "the window has no native window");
    EXPECT_EQ(menus.bar("other"), std::nullopt);
    ASSERT_TRUE(menus.setAppMenu(1));  // the other windows still get theirs
    EXPECT_EQ(menus.bar("main"), 1u);
}

TEST_F(MenuHostCoreTest, CallsThatBreakTheRulesFailWithTheirReason) {
    standardMenus();
    make(3, stateOf(Kind::Submenu, "Sub"));
    MenuNodeState withKeys = stateOf(Kind::Item, "Keys");
    withKeys.accelerator = "Ctrl+F24";
    MenuNodeState badKeys = stateOf(Kind::Item, "Bad");
    badKeys.accelerator = "Ctrl+Nope";
    MenuNodeState noKind = stateOf(Kind::Predefined);
    struct Case {
        const char* what;
        std::function<Result<void>()> call;
        std::string error;
    };
    // The rows share one set of menus, so a refused call must change nothing. Menu 1 holds two
    // items: insert takes positions 0 to 2, where 2 appends, and refuses 3; remove needs an
    // existing item, so 2 is already past the end.
    const Case cases[] = {
        {"app menu: an item", [&] { return menus.setAppMenu(11); }, "no such menu"},
        {"app menu: a submenu", [&] { return menus.setAppMenu(10); }, "no such menu"},
        {"app menu: missing", [&] { return menus.setAppMenu(99); }, "no such menu"},
        {"window menu: an item", [&] { return menus.setWindowMenu(*main, 12); }, "no such menu"},
        {"window menu: missing", [&] { return menus.setWindowMenu(*main, 99); }, "no such menu"},
        {"popup: an item", [&] { return menus.popup(11, *main, std::nullopt); }, "no such menu"},
        {"popup: missing", [&] { return menus.popup(99, *main, std::nullopt); }, "no such menu"},
        {"popup: a submenu", [&] { return menus.popup(10, *main, PhysicalPosition{1, 2}); }, "ok"},
        {"insert: missing child", [&] { return menus.insert(1, 0, 99); }, "no such menu node"},
        {"insert: missing parent", [&] { return menus.insert(99, 0, 11); }, "no such menu node"},
        {"insert: into an item", [&] { return menus.insert(11, 0, 12); }, "only menus and submenus hold items"},
        {"insert: a menu", [&] { return menus.insert(1, 0, 2); }, "a menu cannot be an item of another menu"},
        {"insert: past the end", [&] { return menus.insert(1, 3, 12); }, "position past the end of the menu"},
        {"insert: into itself", [&] { return menus.insert(10, 0, 10); }, "a menu cannot contain itself"},
        {"insert: a cycle", [&] {
             // Putting 10 into 3 is allowed although menu 1 holds 10 as well. Putting 3 into 10
             // would then close the loop 3, 10, 3. If the first insert fails, its own error is
             // returned and shows in the comparison.
             auto first = menus.insert(3, 0, 10);
             return first ? menus.insert(10, 0, 3) : first;
         },
         "a menu cannot contain itself"},
        {"remove: past the end", [&] { return menus.remove(1, 2); }, "position past the end of the menu"},
        {"remove: missing", [&] { return menus.remove(99, 0); }, "no such menu node"},
        {"create: twice", [&] { return menus.create(11, stateOf(Kind::Item)); }, "menu node 11 exists already"},
        {"create: predefined without kind", [&] { return menus.create(30, noKind); }, "a predefined item needs its kind"},
        {"create: keys the host refuses", [&] { return menus.create(31, withKeys); },
         "invalid accelerator `Ctrl+F24`: not on this desktop"},
        {"create: unknown key", [&] { return menus.create(32, badKeys); }, "invalid accelerator `Ctrl+Nope`: unknown key `Nope`"},
        {"update: keys the host refuses", [&] { return menus.update(11, withKeys); },
         "invalid accelerator `Ctrl+F24`: not on this desktop"},
        {"update: missing", [&] { return menus.update(99, stateOf(Kind::Item)); }, "no such menu node"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.call()), c.error) << c.what;
    // Only the last entry is compared: the accepted popup must have reached the platform, and no
    // row after it may have.
    EXPECT_EQ(menus.log.back(), "popup 10 main");
}

TEST_F(MenuHostCoreTest, EveryBarShowingANodeFollowsItsChanges) {
    standardMenus();
    ASSERT_TRUE(menus.setAppMenu(1));
    make(13, stateOf(Kind::Item, "Save"));
    // Position 1 equals the submenu's item count, so this appends.
    put(10, 1, 13);  // into the submenu both bars show
    EXPECT_EQ(menus.barText("main"), "File[Open,Save],Help");
    EXPECT_EQ(menus.barText("other"), "File[Open,Save],Help");
    ASSERT_TRUE(menus.update(11, stateOf(Kind::Item, "Open...")));
    ASSERT_TRUE(menus.remove(1, 1));
    EXPECT_EQ(menus.barText("main"), "File[Open...,Save]");
    EXPECT_EQ(menus.barText("other"), "File[Open...,Save]");
    // A node that goes before its menus let go of it leaves a stand-in.
    menus.destroy(13);
    // The "?" keeps its position, so the caller can still remove the destroyed node's entry as
    // item 1.
    EXPECT_EQ(menus.barText("main"), "File[Open...,?]");
    ASSERT_TRUE(menus.remove(10, 1));
    EXPECT_EQ(menus.barText("main"), "File[Open...]");
}

TEST_F(MenuHostCoreTest, ChoosingAnItemReportsItThenRunsWhatItStandsFor) {
    make(1, stateOf(Kind::Menu));
    AboutMetadata about;
    about.name = "Pelo";
    MenuNodeState aboutItem = predefined(PredefinedMenuItem::About);
    aboutItem.about = about;
    MenuNodeState disabled = stateOf(Kind::Item, "Off");
    disabled.enabled = false;
    // The index gives both the position in menu 1 and the node number, so the disabled item is
    // node 101. Maximize is a toggle, hence two of them.
    const MenuNodeState items[] = {
        stateOf(Kind::Item, "Plain"),
        disabled,
        predefined(PredefinedMenuItem::Copy),
        aboutItem,
        predefined(PredefinedMenuItem::Maximize),
        predefined(PredefinedMenuItem::Maximize),
        predefined(PredefinedMenuItem::Fullscreen),
        predefined(PredefinedMenuItem::Quit),
    };
    for (std::size_t i = 0; i < std::size(items); ++i) {
        make(100 + i, items[i]);
        put(1, i, 100 + i);
    }
    ASSERT_TRUE(menus.setWindowMenu(*other, 1));
    auto& state = runtime.fakeWindow("other")->state;
    // Drops what attaching the bar logged, so the log holds only what the choices cause.
    menus.log.clear();
    for (std::size_t i = 0; i < std::size(items); ++i) menus.choose("other", {i});

    const std::vector<MenuNodeId> reported = {100, 102, 103, 104, 105, 106, 107};  // not the disabled one
    EXPECT_EQ(activated, reported);
    // Only Copy and About go through the platform overrides; Maximize and Fullscreen change the
    // window's state, and Quit calls the hook.
    const std::vector<std::string> done = {"edit 1 other", "about Pelo other"};
    EXPECT_EQ(menus.log, done);
    EXPECT_FALSE(state.maximized);  // maximized, then back
    EXPECT_TRUE(state.fullscreen);
    EXPECT_TRUE(quitAsked);
    EXPECT_EQ(runtime.fakeWindow("main")->state.fullscreen, false);
}

}  // namespace
}  // namespace pelo::host
