#include "host/gtk/gtk_menu.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "context/icon.hpp"
#include "host/accelerator.hpp"
#include "host/menu_tree.hpp"

namespace pelo::host::gtk {

namespace {

// ---- keys ------------------------------------------------------------------------

struct KeyCombo {
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    bool operator==(const KeyCombo&) const = default;
};

constexpr std::array<std::pair<std::string_view, guint>, 43> kNamedKeyvals = {{
    {"Space", GDK_KEY_space},
    {"Enter", GDK_KEY_Return},
    {"Tab", GDK_KEY_Tab},
    {"Backspace", GDK_KEY_BackSpace},
    {"Delete", GDK_KEY_Delete},
    {"Insert", GDK_KEY_Insert},
    {"Home", GDK_KEY_Home},
    {"End", GDK_KEY_End},
    {"PageUp", GDK_KEY_Page_Up},
    {"PageDown", GDK_KEY_Page_Down},
    {"Up", GDK_KEY_Up},
    {"Down", GDK_KEY_Down},
    {"Left", GDK_KEY_Left},
    {"Right", GDK_KEY_Right},
    {"Escape", GDK_KEY_Escape},
    {"PrintScreen", GDK_KEY_Print},
    {"ScrollLock", GDK_KEY_Scroll_Lock},
    {"Pause", GDK_KEY_Pause},
    {"CapsLock", GDK_KEY_Caps_Lock},
    {"NumLock", GDK_KEY_Num_Lock},
    {"NumpadAdd", GDK_KEY_KP_Add},
    {"NumpadSubtract", GDK_KEY_KP_Subtract},
    {"NumpadMultiply", GDK_KEY_KP_Multiply},
    {"NumpadDivide", GDK_KEY_KP_Divide},
    {"NumpadDecimal", GDK_KEY_KP_Decimal},
    {"NumpadEnter", GDK_KEY_KP_Enter},
    {"VolumeUp", GDK_KEY_AudioRaiseVolume},
    {"VolumeDown", GDK_KEY_AudioLowerVolume},
    {"VolumeMute", GDK_KEY_AudioMute},
    {"MediaPlayPause", GDK_KEY_AudioPlay},
    {"MediaStop", GDK_KEY_AudioStop},
    {"MediaNextTrack", GDK_KEY_AudioNext},
    {"MediaPreviousTrack", GDK_KEY_AudioPrev},
    {",", GDK_KEY_comma},
    {".", GDK_KEY_period},
    {"-", GDK_KEY_minus},
    {"=", GDK_KEY_equal},
    {";", GDK_KEY_semicolon},
    {"'", GDK_KEY_apostrophe},
    {"`", GDK_KEY_grave},
    {"/", GDK_KEY_slash},
    {"\\", GDK_KEY_backslash},
    {"+", GDK_KEY_plus},
}};

// The GDK key of a canonical key name (host/accelerator.hpp); 0 when none.
guint keyvalOf(std::string_view key) {
    if (key.size() == 1) {
        const char c = key[0];
        if (c >= 'A' && c <= 'Z') return GDK_KEY_a + static_cast<guint>(c - 'A');
        if (c >= '0' && c <= '9') return GDK_KEY_0 + static_cast<guint>(c - '0');
        if (c == '[') return GDK_KEY_bracketleft;
        if (c == ']') return GDK_KEY_bracketright;
    }
    if (key.size() == 7 && key.starts_with("Numpad") && key[6] >= '0' && key[6] <= '9')
        return GDK_KEY_KP_0 + static_cast<guint>(key[6] - '0');
    if (key.size() >= 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9') {
        int n = 0;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9') return 0;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 24) return GDK_KEY_F1 + static_cast<guint>(n - 1);
        return 0;
    }
    for (const auto& [name, keyval] : kNamedKeyvals)
        if (name == key) return keyval;
    return 0;
}

Result<KeyCombo> keyComboOf(const std::string& text) {
    auto parsed = parseAccelerator(text);
    if (!parsed) return std::unexpected(parsed.error());
    KeyCombo combo;
    combo.key = keyvalOf(parsed->key);
    if (combo.key == 0) return fail("invalid accelerator `" + text + "`: unknown key `" + parsed->key + "`");
    unsigned mods = 0;
    if (parsed->shift) mods |= GDK_SHIFT_MASK;
    if (parsed->control) mods |= GDK_CONTROL_MASK;
    if (parsed->alt) mods |= GDK_MOD1_MASK;
    if (parsed->super) mods |= GDK_SUPER_MASK;
    combo.mods = GdkModifierType(mods);
    return combo;
}

// The shortcut an item of the kind shows beside its text: the page's
// accelerator, or for the editing items the keys the web view itself
// answers (shown only; the web view handles them).
std::optional<KeyCombo> shownShortcut(const MenuNodeState& state, const std::optional<KeyCombo>& own) {
    if (own) return own;
    if (state.kind != MenuNodeKind::Predefined || !state.predefined) return std::nullopt;
    switch (*state.predefined) {
        case PredefinedMenuItem::Copy: return KeyCombo{GDK_KEY_c, GDK_CONTROL_MASK};
        case PredefinedMenuItem::Cut: return KeyCombo{GDK_KEY_x, GDK_CONTROL_MASK};
        case PredefinedMenuItem::Paste: return KeyCombo{GDK_KEY_v, GDK_CONTROL_MASK};
        case PredefinedMenuItem::SelectAll: return KeyCombo{GDK_KEY_a, GDK_CONTROL_MASK};
        case PredefinedMenuItem::Undo: return KeyCombo{GDK_KEY_z, GDK_CONTROL_MASK};
        case PredefinedMenuItem::Redo: return KeyCombo{GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)};
        default: return std::nullopt;
    }
}

// ---- images ------------------------------------------------------------------------

// A pixbuf of the icon no larger than `size` on either side (full
// reference), or nullptr when the pixel data does not match the size.
GdkPixbuf* pixbufOf(const context::Icon& icon, int size) {
    if (icon.width == 0 || icon.height == 0 || icon.width > 4096 || icon.height > 4096) return nullptr;
    if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return nullptr;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    g_bytes_unref(bytes);
    if (!pixbuf) return nullptr;
    const auto longest = static_cast<int>(std::max(icon.width, icon.height));
    if (longest <= size) return pixbuf;
    const double scale = static_cast<double>(size) / longest;
    const int w = std::max(1, static_cast<int>(std::lround(icon.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(icon.height * scale)));
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, w, h, GDK_INTERP_BILINEAR);
    g_object_unref(pixbuf);
    return scaled;
}

// The first web view inside a widget.
WebKitWebView* findWebView(GtkWidget* widget) {
    if (!widget) return nullptr;
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    WebKitWebView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* it = children; it && !found; it = it->next) found = findWebView(GTK_WIDGET(it->data));
    g_list_free(children);
    return found;
}

void showAbout(const AboutMetadata& about, GtkWindow* parent) {
    GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(gtk_about_dialog_new());
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    }
    if (about.name) gtk_about_dialog_set_program_name(dialog, about.name->c_str());
    if (about.version || about.shortVersion)
        gtk_about_dialog_set_version(dialog, (about.version ? *about.version : *about.shortVersion).c_str());
    if (about.comments) gtk_about_dialog_set_comments(dialog, about.comments->c_str());
    if (about.copyright) gtk_about_dialog_set_copyright(dialog, about.copyright->c_str());
    if (about.license) {
        gtk_about_dialog_set_license(dialog, about.license->c_str());
        gtk_about_dialog_set_wrap_license(dialog, TRUE);
    }
    if (about.website) gtk_about_dialog_set_website(dialog, about.website->c_str());
    if (about.websiteLabel) gtk_about_dialog_set_website_label(dialog, about.websiteLabel->c_str());
    if (!about.authors.empty()) {
        std::vector<const gchar*> authors;
        for (const auto& author : about.authors) authors.push_back(author.c_str());
        authors.push_back(nullptr);
        gtk_about_dialog_set_authors(dialog, authors.data());
    }
    if (about.credits) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        const std::string& text = *about.credits;
        for (std::size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || text[i] == '\n') {
                if (i > start) lines.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        std::vector<const gchar*> people;
        for (const auto& line : lines) people.push_back(line.c_str());
        people.push_back(nullptr);
        if (!lines.empty()) gtk_about_dialog_add_credit_section(dialog, "Credits", people.data());
    }
    if (about.icon)
        if (GdkPixbuf* logo = pixbufOf(*about.icon, 128)) {
            gtk_about_dialog_set_logo(dialog, logo);
            g_object_unref(logo);
        }
    g_signal_connect(dialog, "response",
                     G_CALLBACK(+[](GtkDialog* d, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(d)); }), nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}

// ---- the mirrored menus ------------------------------------------------------------

struct View;

// One place where a node shows: its widget in one menu bar or menu.
struct Placement {
    MenuNodeId node = 0;
    bool live = true;  // false: the node is gone (or never was)
    View* view = nullptr;
    GtkWidget* item = nullptr;   // the menu item; nullptr at the root of a view
    GtkWidget* shell = nullptr;  // menus and submenus: the menu shell holding the children
    GtkWidget* image = nullptr;
    GtkWidget* label = nullptr;
    gulong activateHandler = 0;
    std::optional<KeyCombo> bound;  // the shortcut in the view's accel group
    std::vector<std::unique_ptr<Placement>> children;
};

// A menu bar of one window, or a context menu while it is up.
struct View {
    enum class Kind { Bar, Popup };
    Kind kind = Kind::Bar;
    std::uint64_t serial = 0;
    std::string windowLabel;
    GtkWindow* window = nullptr;
    MenuNodeId menu = 0;
    GtkWidget* widget = nullptr;       // GtkMenuBar or GtkMenu; one reference is ours
    GtkAccelGroup* accel = nullptr;    // bars: the shortcuts of their items
    gulong destroyHandler = 0;        // bars: the bar's "destroy"
    gulong windowDestroyHandler = 0;  // popups: the window's "destroy"
    std::unique_ptr<Placement> root;
};

using Tree = MenuTree<KeyCombo, Placement>;
using Node = Tree::Node;

// Items without an equivalent on this desktop are kept out of sight.
bool isHiddenPredefined(const MenuNodeState& state) {
    if (state.kind != MenuNodeKind::Predefined || !state.predefined) return false;
    switch (*state.predefined) {
        case PredefinedMenuItem::HideOthers:
        case PredefinedMenuItem::ShowAll:
        case PredefinedMenuItem::Services: return true;
        default: return false;
    }
}

class GtkMenuHostImpl final : public GtkMenuHost {
public:
    explicit GtkMenuHostImpl(GtkMenuHooks hooks) : hooks_(std::move(hooks)), tree_(keyComboOf) {}
    ~GtkMenuHostImpl() override;

    void setActivationHandler(ActivationHandler handler) override { handler_ = std::move(handler); }
    Result<void> create(MenuNodeId node, const MenuNodeState& state) override;
    Result<void> update(MenuNodeId node, const MenuNodeState& state) override;
    Result<void> insert(MenuNodeId parent, std::size_t position, MenuNodeId child) override;
    Result<void> remove(MenuNodeId parent, std::size_t position) override;
    void destroy(MenuNodeId node) override;
    Result<void> popup(MenuNodeId menu, Window& window, std::optional<PhysicalPosition> at) override;
    Result<void> setAppMenu(std::optional<MenuNodeId> menu) override;
    Result<void> setWindowMenu(Window& window, std::optional<MenuNodeId> menu) override;
    void windowCreated(Window& window) override;

private:
    Node* find(MenuNodeId id) { return tree_.find(id); }
    Window* windowByLabel(const std::string& label);

    std::unique_ptr<Placement> build(MenuNodeId id, View* view, GtkWidget* shell, std::size_t position);
    void applyState(Placement& p, const Node& node);
    void forget(Placement& p);  // drops the records of a placement and all below it

    View* addView(View::Kind kind, MenuNodeId menu, GtkWidget* widget, GtkWindow* window, std::string label);
    // Drops a view's records and our reference to its widgets; destroys its
    // menu bar or menu unless GTK is destroying it already.
    void dropView(View* view, bool destroyWidget = true);
    View* barOf(const std::string& label);
    Result<void> refreshBar(Window& window);
    void removeBar(View* view, Window* window);
    void refreshAllBars();
    void releasePopup(View* view);

    void activated(GtkWidget* item);
    void runPredefined(PredefinedMenuItem item, const std::string& windowLabel, const std::optional<AboutMetadata>& about);

    static void onActivate(GtkMenuItem* item, gpointer self);
    static void onBarDestroy(GtkWidget* bar, gpointer self);
    static void onPopupDeactivate(GtkMenuShell* menu, gpointer self);
    static void onPopupWindowDestroy(GtkWidget* window, gpointer self);

    GtkMenuHooks hooks_;
    ActivationHandler handler_;
    Tree tree_;
    std::vector<std::unique_ptr<View>> views_;
    std::unordered_map<GtkWidget*, Placement*> byWidget_;
    std::optional<MenuNodeId> appMenu_;
    std::map<std::string, MenuNodeId> ownMenus_;  // by window label
    std::uint64_t nextSerial_ = 1;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

GtkMenuHostImpl::~GtkMenuHostImpl() {
    alive_.reset();
    for (auto& [widget, placement] : byWidget_) g_signal_handlers_disconnect_by_data(widget, this);
    byWidget_.clear();
    for (auto& view : views_) {
        g_signal_handlers_disconnect_by_data(view->widget, this);
        if (view->kind == View::Kind::Popup) {
            if (view->windowDestroyHandler) g_signal_handler_disconnect(view->window, view->windowDestroyHandler);
            gtk_widget_destroy(view->widget);
        }
        // A bar stays in its window, inert.
        g_object_unref(view->widget);
        if (view->accel) g_object_unref(view->accel);
    }
}

Window* GtkMenuHostImpl::windowByLabel(const std::string& label) {
    if (!hooks_.windows) return nullptr;
    for (Window* window : hooks_.windows())
        if (window && window->label() == label) return window;
    return nullptr;
}

// ---- nodes -----------------------------------------------------------------------------

Result<void> GtkMenuHostImpl::create(MenuNodeId id, const MenuNodeState& state) {
    return tree_.create(id, state);
}

Result<void> GtkMenuHostImpl::update(MenuNodeId id, const MenuNodeState& state) {
    auto node = tree_.update(id, state);
    if (!node) return std::unexpected(node.error());
    for (Placement* p : std::vector<Placement*>((*node)->placements)) applyState(*p, **node);
    return {};
}

Result<void> GtkMenuHostImpl::insert(MenuNodeId parentId, std::size_t position, MenuNodeId childId) {
    auto parent = tree_.insert(parentId, position, childId);
    if (!parent) return std::unexpected(parent.error());
    for (Placement* p : std::vector<Placement*>((*parent)->placements))
        p->children.insert(p->children.begin() + static_cast<std::ptrdiff_t>(position),
                           build(childId, p->view, p->shell, position));
    return {};
}

Result<void> GtkMenuHostImpl::remove(MenuNodeId parentId, std::size_t position) {
    auto parent = tree_.remove(parentId, position);
    if (!parent) return std::unexpected(parent.error());
    for (Placement* p : std::vector<Placement*>((*parent)->placements)) {
        if (position >= p->children.size()) continue;
        std::unique_ptr<Placement> gone = std::move(p->children[position]);
        p->children.erase(p->children.begin() + static_cast<std::ptrdiff_t>(position));
        forget(*gone);
        gtk_widget_destroy(gone->item);
    }
    return {};
}

void GtkMenuHostImpl::destroy(MenuNodeId id) {
    if (!find(id)) return;
    // Menus still shown from this node go with it.
    bool bars = false;
    if (appMenu_ == id) {
        appMenu_.reset();
        bars = true;
    }
    bars |= std::erase_if(ownMenus_, [&](const auto& entry) { return entry.second == id; }) > 0;
    for (;;) {
        auto it = std::find_if(views_.begin(), views_.end(), [&](const auto& v) {
            return v->kind == View::Kind::Popup && v->menu == id;
        });
        if (it == views_.end()) break;
        releasePopup(it->get());
    }
    if (bars) refreshAllBars();
    // Places still holding the node (its menus should have let go first)
    // keep their widgets until those menus change.
    if (Node* node = find(id))
        for (Placement* p : node->placements) p->live = false;
    tree_.erase(id);
}

// ---- widgets -----------------------------------------------------------------------------

std::unique_ptr<Placement> GtkMenuHostImpl::build(MenuNodeId id, View* view, GtkWidget* shell, std::size_t position) {
    auto p = std::make_unique<Placement>();
    p->node = id;
    p->view = view;
    Node* node = find(id);
    const MenuNodeKind kind = node ? node->state.kind : MenuNodeKind::Menu;
    const bool separator = node && kind == MenuNodeKind::Predefined &&
                           node->state.predefined == PredefinedMenuItem::Separator;
    if (!node || kind == MenuNodeKind::Menu || separator) {
        // A separator; or, for a node that is gone, a hidden stand-in that
        // keeps the positions of the widgets in step with the children.
        p->item = gtk_separator_menu_item_new();
        if (!separator) {
            p->live = false;
            gtk_widget_set_no_show_all(p->item, TRUE);
        }
    } else {
        p->item = kind == MenuNodeKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        p->image = gtk_image_new();
        gtk_widget_set_no_show_all(p->image, TRUE);
        p->label = gtk_accel_label_new("");
        gtk_label_set_xalign(GTK_LABEL(p->label), 0.0f);
        gtk_widget_set_hexpand(p->label, TRUE);
        gtk_label_set_use_underline(GTK_LABEL(p->label), TRUE);
        gtk_label_set_mnemonic_widget(GTK_LABEL(p->label), p->item);
        gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(p->label), p->item);
        gtk_box_pack_start(GTK_BOX(box), p->image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), p->label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(p->item), box);
        gtk_widget_show(p->label);
        gtk_widget_show(box);
        if (kind == MenuNodeKind::Submenu) {
            p->shell = gtk_menu_new();
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(p->item), p->shell);
        } else {
            p->activateHandler = g_signal_connect(p->item, "activate", G_CALLBACK(onActivate), this);
        }
    }
    byWidget_[p->item] = p.get();
    if (node) {
        node->placements.push_back(p.get());
        applyState(*p, *node);
    }
    gtk_menu_shell_insert(GTK_MENU_SHELL(shell), p->item, static_cast<gint>(position));
    if (node && kind == MenuNodeKind::Submenu)
        for (std::size_t i = 0; i < node->children.size(); ++i)
            p->children.push_back(build(node->children[i], view, p->shell, i));
    return p;
}

void GtkMenuHostImpl::applyState(Placement& p, const Node& node) {
    if (!p.item || !p.label) return;  // the root of a view, a separator or a stand-in
    const MenuNodeState& state = node.state;
    if (isHiddenPredefined(state)) {
        gtk_widget_set_no_show_all(p.item, TRUE);
        gtk_widget_hide(p.item);
        return;
    }
    const std::string text = ampersandToUnderscore(state.text);
    gtk_label_set_text_with_mnemonic(GTK_LABEL(p.label), text.c_str());
    gtk_widget_set_sensitive(p.item, state.enabled);

    if (state.kind == MenuNodeKind::Check && p.activateHandler) {
        g_signal_handler_block(p.item, p.activateHandler);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(p.item), state.checked);
        g_signal_handler_unblock(p.item, p.activateHandler);
    }

    GdkPixbuf* icon = nullptr;
    if ((state.kind == MenuNodeKind::Icon || state.kind == MenuNodeKind::Submenu) && state.icon) {
        gint w = 16, h = 16;
        gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &w, &h);
        icon = pixbufOf(*state.icon, std::max(w, h));
    }
    if (icon) {
        gtk_image_set_from_pixbuf(GTK_IMAGE(p.image), icon);
        g_object_unref(icon);
        gtk_widget_show(p.image);
    } else {
        gtk_image_clear(GTK_IMAGE(p.image));
        gtk_widget_hide(p.image);
    }

    const std::optional<KeyCombo> shown = shownShortcut(state, node.shortcut);
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(p.label), shown ? shown->key : 0,
                              shown ? shown->mods : GdkModifierType(0));
    // Shortcuts act through the bars of the windows; a context menu only
    // shows them.
    const std::optional<KeyCombo> wanted = p.view->accel ? node.shortcut : std::nullopt;
    if (p.bound != wanted) {
        if (p.bound) gtk_widget_remove_accelerator(p.item, p.view->accel, p.bound->key, p.bound->mods);
        if (wanted) gtk_widget_add_accelerator(p.item, "activate", p.view->accel, wanted->key, wanted->mods,
                                               GTK_ACCEL_VISIBLE);
        p.bound = wanted;
    }
    gtk_widget_show(p.item);
}

void GtkMenuHostImpl::forget(Placement& p) {
    for (auto& child : p.children) forget(*child);
    if (p.item) byWidget_.erase(p.item);
    if (Node* node = p.live ? find(p.node) : nullptr) std::erase(node->placements, &p);
}

// ---- views ---------------------------------------------------------------------------------

View* GtkMenuHostImpl::addView(View::Kind kind, MenuNodeId menu, GtkWidget* widget, GtkWindow* window,
                               std::string label) {
    auto view = std::make_unique<View>();
    view->kind = kind;
    view->serial = nextSerial_++;
    view->menu = menu;
    view->widget = GTK_WIDGET(g_object_ref_sink(widget));
    view->window = window;
    view->windowLabel = std::move(label);
    if (kind == View::Kind::Bar) {
        view->accel = gtk_accel_group_new();
        gtk_window_add_accel_group(window, view->accel);
    }
    View* raw = view.get();
    views_.push_back(std::move(view));
    raw->root = std::make_unique<Placement>();
    raw->root->node = menu;
    raw->root->view = raw;
    raw->root->shell = widget;
    Node* node = find(menu);
    node->placements.push_back(raw->root.get());
    for (std::size_t i = 0; i < node->children.size(); ++i)
        raw->root->children.push_back(build(node->children[i], raw, widget, i));
    return raw;
}

void GtkMenuHostImpl::dropView(View* view, bool destroyWidget) {
    auto it = std::find_if(views_.begin(), views_.end(), [&](const auto& v) { return v.get() == view; });
    if (it == views_.end()) return;
    std::unique_ptr<View> owned = std::move(*it);
    views_.erase(it);
    forget(*owned->root);
    if (destroyWidget) gtk_widget_destroy(owned->widget);
    g_object_unref(owned->widget);
    if (owned->accel) g_object_unref(owned->accel);
}

View* GtkMenuHostImpl::barOf(const std::string& label) {
    for (auto& view : views_)
        if (view->kind == View::Kind::Bar && view->windowLabel == label) return view.get();
    return nullptr;
}

Result<void> GtkMenuHostImpl::refreshBar(Window& window) {
    const std::string& label = window.label();
    std::optional<MenuNodeId> wanted = appMenu_;
    if (auto it = ownMenus_.find(label); it != ownMenus_.end()) wanted = it->second;
    GtkWindow* native = hooks_.nativeWindow ? hooks_.nativeWindow(window) : nullptr;
    View* current = barOf(label);
    if (current && wanted == current->menu && current->window == native) return {};
    if (current) removeBar(current, &window);
    if (!wanted) return {};
    if (!native || !hooks_.setMenuBar) return fail("the window has no native window");
    View* view = addView(View::Kind::Bar, *wanted, gtk_menu_bar_new(), native, label);
    view->destroyHandler = g_signal_connect(view->widget, "destroy", G_CALLBACK(onBarDestroy), this);
    gtk_widget_show(view->widget);
    hooks_.setMenuBar(window, view->widget);
    return {};
}

void GtkMenuHostImpl::removeBar(View* view, Window* window) {
    g_signal_handler_disconnect(view->widget, view->destroyHandler);
    if (window && hooks_.setMenuBar) hooks_.setMenuBar(*window, nullptr);
    gtk_window_remove_accel_group(view->window, view->accel);
    dropView(view);
}

void GtkMenuHostImpl::refreshAllBars() {
    if (!hooks_.windows) return;
    for (Window* window : hooks_.windows())
        if (window) (void)refreshBar(*window);
}

void GtkMenuHostImpl::releasePopup(View* view) {
    g_signal_handlers_disconnect_by_data(view->widget, this);
    if (view->windowDestroyHandler) g_signal_handler_disconnect(view->window, view->windowDestroyHandler);
    dropView(view);
}

Result<void> GtkMenuHostImpl::setAppMenu(std::optional<MenuNodeId> menu) {
    if (menu) {
        Node* node = find(*menu);
        if (!node || node->state.kind != MenuNodeKind::Menu) return fail("no such menu");
    }
    appMenu_ = menu;
    refreshAllBars();
    return {};
}

Result<void> GtkMenuHostImpl::setWindowMenu(Window& window, std::optional<MenuNodeId> menu) {
    if (menu) {
        Node* node = find(*menu);
        if (!node || node->state.kind != MenuNodeKind::Menu) return fail("no such menu");
        ownMenus_[window.label()] = *menu;
    } else {
        ownMenus_.erase(window.label());
    }
    return refreshBar(window);
}

void GtkMenuHostImpl::windowCreated(Window& window) {
    // A new window has no menu of its own, whatever an earlier window of
    // the same label had.
    ownMenus_.erase(window.label());
    (void)refreshBar(window);
}

Result<void> GtkMenuHostImpl::popup(MenuNodeId menu, Window& window, std::optional<PhysicalPosition> at) {
    Node* node = find(menu);
    if (!node || !isMenuContainer(node->state.kind)) return fail("no such menu");
    GtkWindow* native = hooks_.nativeWindow ? hooks_.nativeWindow(window) : nullptr;
    GdkWindow* surface = native ? gtk_widget_get_window(GTK_WIDGET(native)) : nullptr;
    if (!surface || !gtk_widget_get_mapped(GTK_WIDGET(native))) return fail("the window is not shown");

    // The point: a point of the page (the client area below any menu bar),
    // or the mouse cursor; in the window's logical pixels.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("there is no mouse pointer");
    GdkRectangle rect{0, 0, 1, 1};
    if (at) {
        const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(native)));
        const int x = static_cast<int>(std::floor(static_cast<double>(at->x) / scale));
        const int y = static_cast<int>(std::floor(static_cast<double>(at->y) / scale));
        rect.x = x;
        rect.y = y;
        if (WebKitWebView* page = findWebView(GTK_WIDGET(native)))
            if (!gtk_widget_translate_coordinates(GTK_WIDGET(page), GTK_WIDGET(native), x, y, &rect.x, &rect.y)) {
                rect.x = x;
                rect.y = y;
            }
    } else {
        gdk_window_get_device_position(surface, pointer, &rect.x, &rect.y, nullptr);
    }

    View* view = addView(View::Kind::Popup, menu, gtk_menu_new(), native, window.label());
    gtk_menu_attach_to_widget(GTK_MENU(view->widget), GTK_WIDGET(native), nullptr);
    g_signal_connect(view->widget, "deactivate", G_CALLBACK(onPopupDeactivate), this);
    view->windowDestroyHandler = g_signal_connect(native, "destroy", G_CALLBACK(onPopupWindowDestroy), this);
    // Pages ask from outside any input event; GTK wants one to take the
    // pointer and keyboard from.
    GdkEvent* trigger = gtk_get_current_event();
    if (!trigger) {
        trigger = gdk_event_new(GDK_BUTTON_RELEASE);
        trigger->button.window = GDK_WINDOW(g_object_ref(surface));
        trigger->button.send_event = TRUE;
        trigger->button.time = GDK_CURRENT_TIME;
        gdk_event_set_device(trigger, pointer);
    }
    gtk_menu_popup_at_rect(GTK_MENU(view->widget), surface, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           trigger);
    gdk_event_free(trigger);
    if (!gtk_widget_get_visible(view->widget)) {
        releasePopup(view);
        return fail("the menu could not be shown");
    }
    return {};
}

// ---- signals ---------------------------------------------------------------------------------

void GtkMenuHostImpl::onActivate(GtkMenuItem* item, gpointer self) {
    static_cast<GtkMenuHostImpl*>(self)->activated(GTK_WIDGET(item));
}

void GtkMenuHostImpl::activated(GtkWidget* item) {
    auto it = byWidget_.find(item);
    if (it == byWidget_.end()) return;
    Placement& p = *it->second;
    Node* node = p.live ? find(p.node) : nullptr;
    if (!node) return;
    // GTK has already flipped the mark of a check item; the mark shows the
    // core's state, which answers with update() once it has flipped it.
    if (node->state.kind == MenuNodeKind::Check && p.activateHandler) {
        g_signal_handler_block(p.item, p.activateHandler);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(p.item), node->state.checked);
        g_signal_handler_unblock(p.item, p.activateHandler);
    }
    const MenuNodeId id = p.node;
    const std::string windowLabel = p.view->windowLabel;
    const std::optional<PredefinedMenuItem> predefined =
        node->state.kind == MenuNodeKind::Predefined ? node->state.predefined : std::nullopt;
    const std::optional<AboutMetadata> about = predefined == PredefinedMenuItem::About
                                                   ? std::optional<AboutMetadata>(node->state.about.value_or(AboutMetadata{}))
                                                   : std::nullopt;
    // The handler may change the menus; nothing above is used after it.
    if (handler_) {
        ActivationHandler handler = handler_;
        handler(id);
    }
    if (predefined) runPredefined(*predefined, windowLabel, about);
}

void GtkMenuHostImpl::runPredefined(PredefinedMenuItem item, const std::string& windowLabel,
                                    const std::optional<AboutMetadata>& about) {
    using P = PredefinedMenuItem;
    if (item == P::Quit) {
        if (hooks_.quit) hooks_.quit();
        return;
    }
    Window* window = windowByLabel(windowLabel);
    GtkWindow* native = window && hooks_.nativeWindow ? hooks_.nativeWindow(*window) : nullptr;
    auto edit = [&](const char* command) {
        if (WebKitWebView* page = findWebView(GTK_WIDGET(native)))
            webkit_web_view_execute_editing_command(page, command);
    };
    switch (item) {
        case P::Copy: edit(WEBKIT_EDITING_COMMAND_COPY); return;
        case P::Cut: edit(WEBKIT_EDITING_COMMAND_CUT); return;
        case P::Paste: edit(WEBKIT_EDITING_COMMAND_PASTE); return;
        case P::SelectAll: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); return;
        case P::Undo: edit(WEBKIT_EDITING_COMMAND_UNDO); return;
        case P::Redo: edit(WEBKIT_EDITING_COMMAND_REDO); return;
        case P::About: showAbout(about.value_or(AboutMetadata{}), native); return;
        default: break;
    }
    if (!window) return;
    // The window's own operations, or GTK's where a window offers none.
    const auto state = native && gtk_widget_get_window(GTK_WIDGET(native))
                           ? gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(native)))
                           : GdkWindowState(0);
    switch (item) {
        case P::Minimize:
            if (!window->minimize() && native) gtk_window_iconify(native);
            break;
        case P::Maximize: {
            auto maximized = window->isMaximized();
            const bool on = maximized ? *maximized : (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
            if (on ? !window->unmaximize() : !window->maximize())
                if (native) on ? gtk_window_unmaximize(native) : gtk_window_maximize(native);
            break;
        }
        case P::Fullscreen: {
            auto fullscreen = window->isFullscreen();
            const bool on = fullscreen ? *fullscreen : (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
            if (!window->setFullscreen(!on) && native) on ? gtk_window_unfullscreen(native) : gtk_window_fullscreen(native);
            break;
        }
        case P::Hide:
            if (!window->hide() && native) gtk_widget_hide(GTK_WIDGET(native));
            break;
        case P::CloseWindow: window->close(); break;
        default: break;  // HideOthers, ShowAll, Services: not shown here
    }
}

void GtkMenuHostImpl::onBarDestroy(GtkWidget* bar, gpointer data) {
    // The window goes, and its bar with it.
    auto* self = static_cast<GtkMenuHostImpl*>(data);
    for (auto& view : self->views_)
        if (view->kind == View::Kind::Bar && view->widget == bar) {
            g_signal_handler_disconnect(bar, view->destroyHandler);
            self->dropView(view.get(), false);
            return;
        }
}

struct PopupRelease {
    std::weak_ptr<int> alive;
    GtkMenuHostImpl* host;
    std::uint64_t serial;
};

void GtkMenuHostImpl::onPopupDeactivate(GtkMenuShell* menu, gpointer data) {
    // The item chosen is activated after the menu has closed, so the menu
    // goes a moment later.
    auto* self = static_cast<GtkMenuHostImpl*>(data);
    for (auto& view : self->views_)
        if (view->widget == GTK_WIDGET(menu)) {
            auto* release = new PopupRelease{self->alive_, self, view->serial};
            g_idle_add_full(
                G_PRIORITY_DEFAULT_IDLE,
                +[](gpointer p) -> gboolean {
                    std::unique_ptr<PopupRelease> r(static_cast<PopupRelease*>(p));
                    if (r->alive.expired()) return G_SOURCE_REMOVE;
                    for (auto& v : r->host->views_)
                        if (v->serial == r->serial) {
                            r->host->releasePopup(v.get());
                            break;
                        }
                    return G_SOURCE_REMOVE;
                },
                release, nullptr);
            return;
        }
}

void GtkMenuHostImpl::onPopupWindowDestroy(GtkWidget* window, gpointer data) {
    auto* self = static_cast<GtkMenuHostImpl*>(data);
    for (;;) {
        auto it = std::find_if(self->views_.begin(), self->views_.end(), [&](const auto& v) {
            return v->kind == View::Kind::Popup && GTK_WIDGET(v->window) == window;
        });
        if (it == self->views_.end()) return;
        self->releasePopup(it->get());
    }
}

}  // namespace

std::unique_ptr<GtkMenuHost> createMenuHost(GtkMenuHooks hooks) {
    return std::make_unique<GtkMenuHostImpl>(std::move(hooks));
}

}  // namespace pelo::host::gtk
