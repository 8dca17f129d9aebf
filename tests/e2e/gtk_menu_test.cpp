// The GTK menus under a real display, driven by the real menu core
// (commands/menu) without pages: menu bars, shared items, check marks,
// shortcuts, context menus, the predefined items and the About dialog.
// Run under Xvfb (gtk_menu_test.sh).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/menu.hpp"
#include "host/gtk/gtk_menu.hpp"
#include "tests/e2e/gtk_test_loop.hpp"

namespace pelo {
namespace {

// Forwards to the shared test loop, which keeps events running until done() holds or ms
// milliseconds are up. Tests assert on the result where the condition has to be met, and ignore it
// where a later check would fail anyway.
bool pumpUntil(const std::function<bool()>& done, int ms = 5000) { return gtktest::pumpUntil(done, ms); }

using commands::MenuItemKind;
using commands::MenuPlan;
using commands::MenuSystem;
using host::MenuNodeId;
using host::PredefinedMenuItem;


void pump(int ms) {
    // The condition never holds, so the loop runs for the full time. This suits work that has no
    // visible sign of being finished.
    pumpUntil([] { return false; }, ms);
}

// A top-level window with a slot for a menu bar above a web view.
class TestWindow final : public host::Window {
public:
    explicit TestWindow(std::string label) : label_(std::move(label)) {
        window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_default_size(window, 640, 480);
        gtk_window_set_title(window, label_.c_str());
        box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        page = WEBKIT_WEB_VIEW(webkit_web_view_new());
        // The page is packed from the end and takes all spare height, which leaves the start of
        // the box free for the bar that setBar() adds later.
        gtk_box_pack_end(GTK_BOX(box), GTK_WIDGET(page), TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(window), box);
        gtk_widget_show_all(GTK_WIDGET(window));
        // Clearing the pointer marks the window as gone: the destructor then does not destroy it
        // twice, and the fixture's list of windows skips it. The unary plus turns the captureless
        // lambda into the plain function pointer that G_CALLBACK needs, so the object travels as
        // user data.
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<TestWindow*>(self)->window = nullptr;
                         }),
                         this);
        // Tests read screen positions and send input, and both need a window that is really on the
        // display.
        pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); });
    }
    ~TestWindow() override {
        if (window) gtk_widget_destroy(GTK_WIDGET(window));
    }

    // Swaps the bar. The old one is taken out first, which drops the box's reference to it. Null
    // leaves the window without a bar, the state tests see as bar == nullptr.
    void setBar(GtkWidget* next) {
        if (bar) gtk_container_remove(GTK_CONTAINER(box), bar);
        bar = next;
        if (bar) {
            gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
            gtk_box_reorder_child(GTK_BOX(box), bar, 0);
        }
    }

    const std::string& label() const override { return label_; }
    // The menus are tested without the application's own web view. The hooks give the host the
    // GtkWindow instead, and the sizes and positions below are empty placeholders.
    host::WebView* webview() override { return nullptr; }
    double scaleFactor() const override { return 1.0; }
    host::PhysicalSize innerSize() const override { return {}; }
    host::PhysicalSize outerSize() const override { return {}; }
    host::PhysicalPosition innerPosition() const override { return {}; }
    host::PhysicalPosition outerPosition() const override { return {}; }
    std::string title() const override { return label_; }
    std::uint64_t addListener(host::WindowEventListener) override { return 0; }
    // Counts the request and keeps the window open, so that a test can go on using the same menu
    // after Close Window.
    void close() override { ++closeRequests; }
    void destroy() override {}
    Result<void> minimize() override {
        ++minimizes;
        return {};
    }

    // Null once GTK has destroyed the window. This is the member to check before touching the
    // widgets.
    GtkWindow* window = nullptr;
    GtkWidget* box = nullptr;
    GtkWidget* bar = nullptr;
    WebKitWebView* page = nullptr;
    int closeRequests = 0;
    int minimizes = 0;

private:
    std::string label_;
};

// ---- widget inspection ----------------------------------------------------------------

std::vector<GtkWidget*> childrenOf(GtkWidget* shell) {
    std::vector<GtkWidget*> out;
    // The caller owns the list but not the widgets in it, so only the list is freed. The returned
    // vector is a snapshot: after an insert or a removal, fetch it again.
    GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* it = list; it; it = it->next) out.push_back(GTK_WIDGET(it->data));
    g_list_free(list);
    return out;
}

// Depth first, starting with the widget itself, and the first match wins. A submenu is attached to
// its menu item and is not a child of it, so a search from an item stays within that item's own
// row.
GtkWidget* findDescendant(GtkWidget* widget, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    for (GtkWidget* child : childrenOf(widget))
        if (GtkWidget* found = findDescendant(child, type)) return found;
    return nullptr;
}

// The label of a menu item as set, with its '_' marks.
std::string labelOf(GtkWidget* item) {
    // GtkAccelLabel derives from GtkLabel, so this finds both kinds. A text of "&Save" in the plan
    // reads "_Save" here; an item without a label gives an empty string.
    GtkWidget* label = findDescendant(item, GTK_TYPE_LABEL);
    return label ? gtk_label_get_label(GTK_LABEL(label)) : "";
}

// The shortcut shown beside the item.
std::pair<guint, GdkModifierType> shownAccel(GtkWidget* item) {
    GtkWidget* label = findDescendant(item, GTK_TYPE_ACCEL_LABEL);
    guint key = 0;
    GdkModifierType mods{};
    // Reads the key and modifiers set on the label itself, not those registered with an
    // accelerator group. It therefore checks what the user sees, while gtk_accel_groups_activate()
    // checks what works. Without such a label the result is {0, 0}.
    if (label) gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &key, &mods);
    return {key, mods};
}

GtkWidget* submenuOf(GtkWidget* item) { return gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)); }

// The shown context menu, if any: a visible menu attached to a window
// rather than to a menu item.
GtkWidget* visiblePopupMenu() {
    GtkWidget* found = nullptr;
    // GTK puts each menu in a top-level window of its own, so an open context menu is found among
    // the top levels and not below the window it belongs to. As before, only the list is freed.
    GList* tops = gtk_window_list_toplevels();
    for (GList* it = tops; it; it = it->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
        if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_visible(GTK_WIDGET(it->data))) continue;
        GtkWidget* attached = gtk_menu_get_attach_widget(GTK_MENU(child));
        // An open submenu is attached to its menu item and fails this test, so the root menu is
        // still the one found while Edit is unfolded.
        if (attached && GTK_IS_WINDOW(attached)) found = child;
    }
    g_list_free(tops);
    return found;
}

// Visibility is not checked, so waiting for null after the dialog is closed passes only when it
// has been destroyed, not when it is merely hidden.
GtkWidget* findAboutDialog() {
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* it = tops; it; it = it->next)
        if (GTK_IS_ABOUT_DIALOG(it->data)) found = GTK_WIDGET(it->data);
    g_list_free(tops);
    return found;
}

// ---- plans ----------------------------------------------------------------------------

std::shared_ptr<MenuPlan> plan(MenuItemKind kind, std::string id, std::string text) {
    // Fills in the parts every plan here shares. Callers add the accelerator, icon, children or
    // metadata before they hand the plan to the core.
    auto p = std::make_shared<MenuPlan>();
    p->kind = kind;
    p->id = std::move(id);
    p->state.text = std::move(text);
    return p;
}

std::shared_ptr<MenuPlan> predefined(PredefinedMenuItem item, std::string text = "") {
    auto p = plan(MenuItemKind::Predefined, "", std::move(text));
    // plan() has stored an empty string as the id. Resetting it makes the id absent, which is not
    // the same as an id that is empty.
    p->id.reset();
    p->state.predefined = item;
    return p;
}

// An entry carries either a plan or a node, and the other pointer is null. fresh() has the core
// make a new node from the plan; existing() puts a node already made in one more place, which is
// how Save comes to be in both File and Edit.
MenuPlan::Entry fresh(std::shared_ptr<MenuPlan> p) { return MenuPlan::Entry{nullptr, std::move(p)}; }
MenuPlan::Entry existing(std::shared_ptr<commands::MenuNode> n) { return MenuPlan::Entry{std::move(n), nullptr}; }

context::Icon redSquare(std::uint32_t side) {
    context::Icon icon{side, side, {}};
    // Four bytes a pixel, opaque red. A side of 64 gives 4096 pixels and 16384 bytes.
    for (std::uint32_t i = 0; i < side * side; ++i) icon.rgba.insert(icon.rgba.end(), {255, 0, 0, 255});
    return icon;
}

// ---- fixture --------------------------------------------------------------------------

struct GtkMenus : ::testing::Test {
    GtkMenus() {
        host::gtk::GtkMenuHooks hooks;
        // The cast holds because every window given to this host is a TestWindow made by
        // addWindow().
        hooks.nativeWindow = [](host::Window& w) { return static_cast<TestWindow&>(w).window; };
        hooks.setMenuBar = [this](host::Window& w, GtkWidget* bar) {
            ++barChanges;
            static_cast<TestWindow&>(w).setBar(bar);
        };
        hooks.windows = [this] {
            std::vector<host::Window*> out;
            for (auto& w : windows)
                if (w->window) out.push_back(w.get());
            return out;
        };
        hooks.quit = [this] { ++quits; };
        host = host::gtk::createMenuHost(std::move(hooks));
        // The system gets a bare pointer to the host, so the host has to be made first and has to
        // outlive it.
        system = MenuSystem::create(nullptr, host.get());
        // Activations reach the core through the handler it installed.
        main = &addWindow("main");
    }
    ~GtkMenus() override {
        // The order matters: the system goes before the host it points to, and the host goes while
        // the windows its hooks hand out still exist. The final pump lets GTK finish what the
        // destruction left queued before the next test starts.
        system.reset();
        host.reset();
        windows.clear();
        pump(50);
    }

    TestWindow& addWindow(const std::string& label) {
        // The window is stored before the host hears of it, so the windows hook already lists it.
        // The returned reference stays valid when the vector grows, because the vector holds
        // pointers.
        windows.push_back(std::make_unique<TestWindow>(label));
        host->windowCreated(*windows.back());
        return *windows.back();
    }

    std::shared_ptr<commands::MenuNode> make(const MenuPlan& p) {
        auto made = system->make(p);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded
        // here and the caller gets null.
        EXPECT_TRUE(made) << (made ? "" : made.error().message);
        return made ? *made : nullptr;
    }

    // A menu: File (Save, Wrap, Logo, separator, Services, Select All, Copy,
    // About), Edit (Save again).
    void buildMenu() {
        auto savePlan = plan(MenuItemKind::MenuItem, "save", "&Save");
        savePlan->state.accelerator = "CmdOrCtrl+Shift+S";
        // Save and Wrap are made ahead of the rest so that tests hold their nodes and can update
        // them or compare their ids. The other items come into being with the root plan.
        save = make(*savePlan);
        auto wrapPlan = plan(MenuItemKind::Check, "wrap", "Wrap");
        wrapPlan->state.accelerator = "Ctrl+Alt+W";
        wrap = make(*wrapPlan);
        auto logo = plan(MenuItemKind::Icon, "logo", "Logo");
        // Far larger than a menu icon, so the bar test can tell that the host scales it down.
        logo->state.icon = redSquare(64);
        auto about = predefined(PredefinedMenuItem::About, "About Pelo");
        about->state.about = host::AboutMetadata{};
        about->state.about->name = "Pelo Test";
        about->state.about->version = "9.9";
        about->state.about->authors = {"A. Author"};

        auto file = plan(MenuItemKind::Submenu, "file", "&File");
        // Tests pick items by position: 0 Save, 1 Wrap, 2 Logo, 3 separator, 4 Services, 5 Select
        // All, 6 Copy, 7 About, 8 Minimize, 9 Close Window, 10 Quit. An item added in the middle
        // shifts every fileItem() index behind it and the expected count of 11.
        file->items = {existing(save),
                       existing(wrap),
                       fresh(logo),
                       fresh(predefined(PredefinedMenuItem::Separator)),
                       fresh(predefined(PredefinedMenuItem::Services, "Services")),
                       fresh(predefined(PredefinedMenuItem::SelectAll, "Select All")),
                       fresh(predefined(PredefinedMenuItem::Copy, "Copy")),
                       fresh(about),
                       fresh(predefined(PredefinedMenuItem::Minimize, "Minimize")),
                       fresh(predefined(PredefinedMenuItem::CloseWindow, "Close Window")),
                       fresh(predefined(PredefinedMenuItem::Quit, "Quit"))};
        auto edit = plan(MenuItemKind::Submenu, "edit", "Edit");
        edit->items = {existing(save)};
        MenuPlan root;
        root.kind = MenuItemKind::Menu;
        root.items = {fresh(file), fresh(edit)};
        menu = make(root);
    }

    // Takes File to be the first entry of the bar. It needs a bar to be set, and at() throws if
    // the bar is empty.
    GtkWidget* fileMenu(TestWindow& w) { return submenuOf(childrenOf(w.bar).at(0)); }
    GtkWidget* fileItem(TestWindow& w, std::size_t i) { return childrenOf(fileMenu(w)).at(i); }

    std::unique_ptr<host::gtk::GtkMenuHost> host;
    std::shared_ptr<MenuSystem> system;
    std::vector<std::unique_ptr<TestWindow>> windows;
    TestWindow* main = nullptr;
    int barChanges = 0;
    int quits = 0;
    std::shared_ptr<commands::MenuNode> save, wrap, menu;
};

TEST_F(GtkMenus, WindowMenuBarMirrorsTheMenu) {
    buildMenu();
    ASSERT_TRUE(system->setWindowMenu(*main, menu));
    // Checked without running the loop: the bar has to be in place when setWindowMenu() returns.
    ASSERT_NE(main->bar, nullptr);
    ASSERT_TRUE(GTK_IS_MENU_BAR(main->bar));
    auto top = childrenOf(main->bar);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(labelOf(top[0]), "_File");
    EXPECT_EQ(labelOf(top[1]), "Edit");

    auto items = childrenOf(fileMenu(*main));
    // The hidden Services item is counted too, which keeps the positions the same whether or not
    // an item is shown.
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(labelOf(items[0]), "_Save");
    // Shift is in the modifiers, so the key is the lower-case s and not GDK_KEY_S.
    EXPECT_EQ(shownAccel(items[0]), std::make_pair(guint(GDK_KEY_s), GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
    EXPECT_TRUE(GTK_IS_CHECK_MENU_ITEM(items[1]));
    GtkWidget* image = findDescendant(items[2], GTK_TYPE_IMAGE);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(image));
    GdkPixbuf* shown = gtk_image_get_pixbuf(GTK_IMAGE(image));
    ASSERT_NE(shown, nullptr);
    EXPECT_LE(gdk_pixbuf_get_width(shown), 16);
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[3]));
    // This reads the item's own flag. The menu is not open, so asking whether the item is mapped
    // would say no for all of them.
    EXPECT_FALSE(gtk_widget_get_visible(items[4])) << "Services has no equivalent and is not shown";
    EXPECT_EQ(labelOf(items[6]), "Copy");
    // The plan gives Copy no accelerator; the host supplies the usual one.
    EXPECT_EQ(shownAccel(items[6]), std::make_pair(guint(GDK_KEY_c), GdkModifierType(GDK_CONTROL_MASK)));

    // The same item in a second submenu: both places follow its state.
    GtkWidget* editSave = childrenOf(submenuOf(top[1])).at(0);
    ASSERT_TRUE(system->update(*save, [](host::MenuNodeState& s) { s.text = "Save &All"; }));
    EXPECT_EQ(labelOf(items[0]), "Save _All");
    EXPECT_EQ(labelOf(editSave), "Save _All");

    // Inserting and removing reach every place too.
    auto extra = make(*plan(MenuItemKind::MenuItem, "extra", "Extra"));
    std::vector<MenuPlan::Entry> one = {existing(extra)};
    // Index 1 lies between the two submenus: File, Extra, Edit. Removing index 0 afterwards takes
    // File out and leaves Extra, Edit.
    ASSERT_TRUE(system->insert(*menu, 1, one));
    top = childrenOf(main->bar);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(labelOf(top[1]), "Extra");
    ASSERT_TRUE(system->removeAt(*menu, 0));
    top = childrenOf(main->bar);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(labelOf(top[0]), "Extra");
    EXPECT_EQ(labelOf(top[1]), "Edit");
}

TEST_F(GtkMenus, ShortcutsCheckMarksAndDisabledItems) {
    buildMenu();
    std::vector<MenuNodeId> seen;
    // This replaces the handler the core installed, so the test has to pass each activation on
    // itself or no check mark would change. The weak pointer keeps the handler, which the host
    // holds, from keeping the system alive after the fixture resets it.
    host->setActivationHandler([&, weak = std::weak_ptr<MenuSystem>(system)](MenuNodeId node) {
        seen.push_back(node);
        if (auto s = weak.lock()) s->activate(node);
    });
    ASSERT_TRUE(system->setWindowMenu(*main, menu));
    // GTK turns down shortcuts for widgets that are not on the screen, so the bar has to be mapped
    // first.
    pumpUntil([&] { return gtk_widget_get_mapped(main->bar); });

    const auto ctrlShift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(main->window), GDK_KEY_s, ctrlShift));
    EXPECT_EQ(seen, std::vector<MenuNodeId>{save->node()});

    // A check item: the mark changes exactly once a click, by shortcut or
    // by the item itself, and always shows the core's state.
    GtkWidget* wrapItem = fileItem(*main, 1);
    const auto ctrlAlt = GdkModifierType(GDK_CONTROL_MASK | GDK_MOD1_MASK);
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(main->window), GDK_KEY_w, ctrlAlt));
    EXPECT_TRUE(wrap->state().checked);
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(wrapItem)));
    // GTK flips the mark of a check item by itself when the item is activated, and the core flips
    // its own state as well. If both reached the widget, the mark would end where it began, so
    // state and widget are compared after each step.
    gtk_menu_item_activate(GTK_MENU_ITEM(wrapItem));
    EXPECT_FALSE(wrap->state().checked);
    EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(wrapItem)));
    ASSERT_TRUE(system->update(*wrap, [](host::MenuNodeState& s) { s.checked = true; }));
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(wrapItem)));
    // One activation from Save and two from Wrap. The update() above changed the mark without
    // adding a fourth.
    EXPECT_EQ(seen.size(), 3u) << "setting the mark is no activation";

    // Disabled: the shortcut does nothing.
    ASSERT_TRUE(system->update(*save, [](host::MenuNodeState& s) { s.enabled = false; }));
    EXPECT_FALSE(gtk_accel_groups_activate(G_OBJECT(main->window), GDK_KEY_s, ctrlShift));
    EXPECT_EQ(seen.size(), 3u);
    ASSERT_TRUE(system->update(*save, [](host::MenuNodeState& s) { s.enabled = true; }));

    // A new shortcut replaces the old one.
    ASSERT_TRUE(system->update(*save, [](host::MenuNodeState& s) { s.accelerator = "F7"; }));
    EXPECT_FALSE(gtk_accel_groups_activate(G_OBJECT(main->window), GDK_KEY_s, ctrlShift));
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(main->window), GDK_KEY_F7, GdkModifierType(0)));
    EXPECT_EQ(seen.size(), 4u);

    // One the host cannot read is refused and changes nothing.
    auto bad = system->update(*save, [](host::MenuNodeState& s) { s.accelerator = "Hyper+Q"; });
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "menu error: invalid accelerator `Hyper+Q`: unknown modifier `Hyper`");
    EXPECT_EQ(save->state().accelerator, "F7");
    auto badPlan = plan(MenuItemKind::MenuItem, "bad", "Bad");
    badPlan->state.accelerator = "Ctrl+Foo";
    // Calls the core directly, since the fixture's make() would count the expected refusal as a
    // test failure.
    auto refused = system->make(*badPlan);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "menu error: invalid accelerator `Ctrl+Foo`: unknown key `Foo`");
}

TEST_F(GtkMenus, AppMenuForEveryWindowWithoutItsOwn) {
    buildMenu();
    MenuPlan other;
    other.kind = MenuItemKind::Menu;
    other.items = {fresh(plan(MenuItemKind::MenuItem, "only", "Only"))};
    auto own = make(other);

    ASSERT_TRUE(system->setAppMenu(menu));
    ASSERT_NE(main->bar, nullptr);
    EXPECT_EQ(childrenOf(main->bar).size(), 2u);
    // No call sets a menu for this window. The bar comes from windowCreated(), which addWindow()
    // calls.
    TestWindow& second = addWindow("second");
    ASSERT_NE(second.bar, nullptr) << "a new window shows the application menu";
    EXPECT_NE(second.bar, main->bar);

    // A window's own menu wins over the application menu for that window alone. Passing null later
    // removes it and brings the application menu back.
    ASSERT_TRUE(system->setWindowMenu(second, own));
    EXPECT_EQ(labelOf(childrenOf(second.bar).at(0)), "Only");
    EXPECT_EQ(childrenOf(main->bar).size(), 2u);
    ASSERT_TRUE(system->setWindowMenu(second, nullptr));
    EXPECT_EQ(childrenOf(second.bar).size(), 2u) << "back to the application menu";

    // Shortcuts act in the window whose bar holds the item.
    std::vector<MenuNodeId> seen;
    host->setActivationHandler([&](MenuNodeId node) { seen.push_back(node); });
    pumpUntil([&] { return gtk_widget_get_mapped(second.bar); });
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(second.window), GDK_KEY_s,
                                          GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
    // Both windows show a bar with the same shortcut, yet one key press gives one report.
    EXPECT_EQ(seen.size(), 1u);

    // A window that goes takes its bar along; the menus live on.
    gtk_widget_destroy(GTK_WIDGET(second.window));
    pump(20);
    ASSERT_TRUE(system->update(*save, [](host::MenuNodeState& s) { s.text = "Still here"; }));
    EXPECT_EQ(labelOf(fileItem(*main, 0)), "Still here");

    ASSERT_TRUE(system->setAppMenu(nullptr));
    EXPECT_EQ(main->bar, nullptr);
}

TEST_F(GtkMenus, ContextMenuAtAPointAndAtTheCursor) {
    buildMenu();
    std::vector<MenuNodeId> seen;
    host->setActivationHandler([&](MenuNodeId node) { seen.push_back(node); });

    // The point is relative to the page, not to the window or the screen. The checks below add the
    // page's screen origin to it.
    ASSERT_TRUE(system->popup(*menu, *main, host::PhysicalPosition{40, 30}));
    ASSERT_TRUE(pumpUntil([] { return visiblePopupMenu() != nullptr; }));
    GtkWidget* popup = visiblePopupMenu();
    auto top = childrenOf(popup);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(labelOf(top[0]), "_File");
    // Where it shows: at the point of the page, in screen coordinates.
    gint px = 0, py = 0, wx = 0, wy = 0;
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(popup)), &px, &py);
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(main->page)), &wx, &wy);
    EXPECT_NEAR(px, wx + 40, 8);
    EXPECT_NEAR(py, wy + 30, 8);

    // Choosing an item closes the menu first, then activates the item (as
    // GTK does on a click); it is reported once.
    GtkWidget* saveInPopup = childrenOf(submenuOf(top[1])).at(0);
    // The widgets must survive the closing of the menu: if the host dropped them right here, the
    // activation on the next line would use an item that no longer exists.
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(popup));
    gtk_menu_item_activate(GTK_MENU_ITEM(saveInPopup));
    EXPECT_EQ(seen, std::vector<MenuNodeId>{save->node()});
    ASSERT_TRUE(pumpUntil([] { return visiblePopupMenu() == nullptr; }));
    // Gives the host time to drop the closed menu, so that the update below runs with its widgets
    // gone.
    pump(50);

    // The menu is dropped once closed: updates reach only the live places.
    ASSERT_TRUE(system->update(*save, [](host::MenuNodeState& s) { s.text = "After"; }));

    // Without a point the menu opens at the cursor. It is closed with nothing chosen, so the count
    // of activations stays at one.
    ASSERT_TRUE(system->popup(*menu, *main, std::nullopt));
    ASSERT_TRUE(pumpUntil([] { return visiblePopupMenu() != nullptr; }));
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(visiblePopupMenu()));
    ASSERT_TRUE(pumpUntil([] { return visiblePopupMenu() == nullptr; }));
    EXPECT_EQ(seen.size(), 1u);
}

// Runs xdotool with these arguments (input through the X server).
bool xdotool(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }

// The middle of a widget on the screen.
std::pair<int, int> centreOf(GtkWidget* widget) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    // A widget without a window of its own is drawn in its parent's, and its allocation is an
    // offset in that window. With the origin at (200, 150) and an allocation at (0, 27) of 100 by
    // 27, the middle is (250, 190). A widget with its own window already starts at the origin.
    if (!gtk_widget_get_has_window(widget)) x += a.x, y += a.y;
    return {x + a.width / 2, y + a.height / 2};
}

bool clickAt(std::pair<int, int> at) {
    return xdotool("mousemove " + std::to_string(at.first) + " " + std::to_string(at.second) + " click 1");
}

// Real input through the X server: a shortcut typed while the page has the
// keyboard, and clicks in a context menu.
TEST_F(GtkMenus, RealClicksAndKeys) {
    buildMenu();
    std::vector<MenuNodeId> seen;
    host->setActivationHandler([&](MenuNodeId node) { seen.push_back(node); });
    ASSERT_TRUE(system->setWindowMenu(*main, menu));
    pumpUntil([&] { return gtk_widget_get_mapped(main->bar); });
    webkit_web_view_load_html(main->page, "<input autofocus>", "about:blank");
    pump(300);
    gtk_widget_grab_focus(GTK_WIDGET(main->page));
    // Taken once the bar is mapped, because the bar pushes the page down. The point is used again
    // for the access key.
    const auto page = centreOf(GTK_WIDGET(main->page));
    ASSERT_TRUE(clickAt(page));
    pump(200);
    ASSERT_TRUE(xdotool("key ctrl+shift+s"));
    EXPECT_TRUE(pumpUntil([&] { return seen.size() == 1; }, 3000)) << "the shortcut reached no item";

    ASSERT_TRUE(system->popup(*menu, *main, host::PhysicalPosition{20, 20}));
    ASSERT_TRUE(pumpUntil([] { return visiblePopupMenu() != nullptr; }));
    pump(100);
    GtkWidget* editItem = childrenOf(visiblePopupMenu()).at(1);
    ASSERT_TRUE(clickAt(centreOf(editItem)));
    GtkWidget* editMenu = submenuOf(editItem);
    // The submenu's items have no usable position on the screen until it is mapped, so the second
    // click has to wait for this.
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(editMenu); }, 3000)) << "the submenu did not open";
    pump(100);
    ASSERT_TRUE(clickAt(centreOf(childrenOf(editMenu).at(0))));
    EXPECT_TRUE(pumpUntil([&] { return seen.size() == 2; }, 3000)) << "the click reached no item";
    EXPECT_TRUE(pumpUntil([] { return visiblePopupMenu() == nullptr; }));
    // The shortcut and the click came through different widgets but report the same node.
    EXPECT_EQ(seen, (std::vector<MenuNodeId>{save->node(), save->node()}));

    // The access key of "&File" opens its menu from the keyboard.
    ASSERT_TRUE(clickAt(page));
    pump(200);
    ASSERT_TRUE(xdotool("key alt+f"));
    GtkWidget* barFile = submenuOf(childrenOf(main->bar).at(0));
    EXPECT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(barFile); }, 3000)) << "Alt+F opened nothing";
    ASSERT_TRUE(xdotool("key Escape"));
    EXPECT_TRUE(pumpUntil([&] { return !gtk_widget_get_mapped(barFile); }, 3000));
}

TEST_F(GtkMenus, PredefinedItemsActOnTheirWindow) {
    buildMenu();
    ASSERT_TRUE(system->setWindowMenu(*main, menu));
    bool loaded = false;
    g_signal_connect(main->page, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer done) {
                         if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                     }),
                     &loaded);
    webkit_web_view_load_html(main->page, "<p>hello from the menu</p>", "about:blank");
    // Select All needs a finished page. The limit is longer than the default because WebKit loads
    // in separate processes.
    ASSERT_TRUE(pumpUntil([&] { return loaded; }, 20000));

    // Select All, then Copy: the page's text reaches the clipboard.
    gtk_widget_grab_focus(GTK_WIDGET(main->page));
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // A known text replaces whatever the clipboard held, so an old copy cannot pass for the page's
    // text.
    gtk_clipboard_set_text(clipboard, "before", -1);
    gtk_menu_item_activate(GTK_MENU_ITEM(fileItem(*main, 5)));
    // The selection is made in the web process and gives no signal here, so Copy waits a little
    // for it.
    pump(200);
    gtk_menu_item_activate(GTK_MENU_ITEM(fileItem(*main, 6)));
    std::string copied;
    EXPECT_TRUE(pumpUntil(
        [&] {
            // Returns a new string that the caller frees, or null while the clipboard has no text.
            // The whole check is repeated because the copy arrives some time after the item was
            // activated.
            gchar* text = gtk_clipboard_wait_for_text(clipboard);
            copied = text ? text : "";
            g_free(text);
            return copied.find("hello from the menu") != std::string::npos;
        },
        10000))
        << copied;

    // About: a dialog with the metadata.
    gtk_menu_item_activate(GTK_MENU_ITEM(fileItem(*main, 7)));
    ASSERT_TRUE(pumpUntil([] { return findAboutDialog() != nullptr; }));
    GtkWidget* about = findAboutDialog();
    EXPECT_STREQ(gtk_about_dialog_get_program_name(GTK_ABOUT_DIALOG(about)), "Pelo Test");
    EXPECT_STREQ(gtk_about_dialog_get_version(GTK_ABOUT_DIALOG(about)), "9.9");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(about)), main->window);
    // The response GTK sends when a dialog is closed through its window frame.
    gtk_dialog_response(GTK_DIALOG(about), GTK_RESPONSE_DELETE_EVENT);
    EXPECT_TRUE(pumpUntil([] { return findAboutDialog() == nullptr; }));

    // Window operations and Quit.
    gtk_menu_item_activate(GTK_MENU_ITEM(fileItem(*main, 8)));
    EXPECT_EQ(main->minimizes, 1);
    gtk_menu_item_activate(GTK_MENU_ITEM(fileItem(*main, 9)));
    // close() only counts, so the window and its menu are still there for Quit.
    EXPECT_EQ(main->closeRequests, 1);
    gtk_menu_item_activate(GTK_MENU_ITEM(fileItem(*main, 10)));
    EXPECT_EQ(quits, 1);
}

TEST_F(GtkMenus, DestroyedNodesLeaveNoWidgetsBehind) {
    // Straight through the seam: a menu node that goes takes the bars and
    // context menus made from it along.
    host::MenuNodeState menuState;
    menuState.kind = host::MenuNodeKind::Menu;
    host::MenuNodeState itemState;
    itemState.text = "Item";
    // Nodes are named by ids the caller picks. Here 100 is the menu and 101 the item, with no core
    // in between.
    ASSERT_TRUE(host->create(100, menuState));
    ASSERT_TRUE(host->create(101, itemState));
    ASSERT_TRUE(host->insert(100, 0, 101));
    // The menu holds one item, so 0 and 1 are the valid places and 2 is past the end. The next
    // call fails because 101 is an item and cannot hold others.
    EXPECT_FALSE(host->insert(100, 2, 101));
    EXPECT_FALSE(host->insert(101, 0, 100));
    ASSERT_TRUE(host->setWindowMenu(*main, 100));
    ASSERT_NE(main->bar, nullptr);
    ASSERT_TRUE(host->popup(100, *main, host::PhysicalPosition{5, 5}));
    ASSERT_TRUE(pumpUntil([] { return visiblePopupMenu() != nullptr; }));
    // Removing takes the item out of the menu but keeps its node, which lives until destroy(101).
    ASSERT_TRUE(host->remove(100, 0));
    EXPECT_TRUE(childrenOf(main->bar).empty());
    host->destroy(101);
    // The context menu is still open at this point. The bar has to be gone when the call returns;
    // the context menu may take a few turns of the loop.
    host->destroy(100);
    EXPECT_EQ(main->bar, nullptr);
    EXPECT_TRUE(pumpUntil([] { return visiblePopupMenu() == nullptr; }));
    // An id that has been destroyed is refused.
    EXPECT_FALSE(host->update(101, itemState));
}

TEST_F(GtkMenus, EveryKeyTheParserKnowsHasAGdkKey) {
    std::vector<std::string> keys = {"Space", "Enter", "Tab", "Backspace", "Delete", "Insert", "Home", "End",
                                     "PageUp", "PageDown", "Up", "Down", "Left", "Right", "Escape", "PrintScreen",
                                     "ScrollLock", "Pause", "CapsLock", "NumLock", "NumpadAdd", "NumpadSubtract",
                                     "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "NumpadEnter", "VolumeUp",
                                     "VolumeDown", "VolumeMute", "MediaPlayPause", "MediaStop", "MediaNextTrack",
                                     "MediaPreviousTrack", "Comma", "Period", "Minus", "Equal", "Plus", "Semicolon",
                                     "Quote", "Backquote", "Slash", "Backslash", "BracketLeft", "BracketRight"};
    for (char c = 'A'; c <= 'Z'; ++c) keys.emplace_back(1, c);
    // The second push_back reads the digit the first one added: '7' gives "7" and then "Numpad7".
    for (char c = '0'; c <= '9'; ++c) keys.push_back(std::string(1, c)), keys.push_back("Numpad" + keys.back());
    for (int n = 1; n <= 24; ++n) keys.push_back("F" + std::to_string(n));
    MenuNodeId id = 1000;
    for (const auto& key : keys) {
        host::MenuNodeState state;
        state.text = key;
        state.accelerator = "Ctrl+" + key;
        // Creating the node is enough to test a key, since an accelerator the host cannot map is
        // refused at that point. The nodes are never put in a menu.
        auto made = host->create(id++, state);
        // EXPECT rather than ASSERT, so one run names every key that fails.
        EXPECT_TRUE(made) << key << ": " << (made ? "" : made.error().message);
    }
}

}  // namespace
}  // namespace pelo

int main(int argc, char** argv) { return pelo::gtktest::runAllTests(argc, argv); }
