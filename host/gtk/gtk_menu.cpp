/*
 * Draws a menu tree as GTK 3 widgets, in the menu bars of windows and in context menus, and turns
 * a chosen item back into an activation. Each node gets one Placement per bar or menu showing it:
 * makePlace builds the widget and enters it in byWidget_, applyState copies the node's state onto
 * it, and activated() uses that map to get from the widget back to the node. A bar is made by
 * makeBar, then put in its window by attachBar, and its accel group makes shortcuts act. A popup
 * is made by showPopup and released from an idle callback after it closes. Signals carry a raw
 * pointer to the host, so handlers must be off before the host or a view goes.
 */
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
#include "host/common/accelerator.hpp"

namespace pelo::host::gtk {

namespace {

// ---- keys ------------------------------------------------------------------------

struct KeyCombo {
    // A GDK keyval, in lower case for letters even when Shift is among the modifiers. The value 0
    // stands for no key.
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    // applyState compares the bound shortcut with the wanted one through this, so an unchanged
    // shortcut is not bound again.
    bool operator==(const KeyCombo&) const = default;
};

// Names are matched whole and by case. Letters, digits, brackets, numpad digits and function keys
// are absent because keyvalOf computes them. The array size has to grow with the list, or a new
// entry does not compile.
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

// The GDK key of a canonical key name (host/common/accelerator.hpp); 0 when none.
guint keyvalOf(std::string_view key) {
    // Only capital letters count here: "a" finds no entry further down either and ends as 0. Other
    // single characters, such as "," or "+", fall through to the table.
    if (key.size() == 1) {
        const char c = key[0];
        // The capital becomes the lower case keyval, the form GTK keeps accelerators in: "C" gives
        // GDK_KEY_a + 2, which is GDK_KEY_c.
        if (c >= 'A' && c <= 'Z') return GDK_KEY_a + static_cast<guint>(c - 'A');
        if (c >= '0' && c <= '9') return GDK_KEY_0 + static_cast<guint>(c - '0');
        if (c == '[') return GDK_KEY_bracketleft;
        if (c == ']') return GDK_KEY_bracketright;
    }
    // "Numpad7" has exactly seven characters; longer names such as "NumpadAdd" go on to the table.
    if (key.size() == 7 && key.starts_with("Numpad") && key[6] >= '0' && key[6] <= '9')
        return GDK_KEY_KP_0 + static_cast<guint>(key[6] - '0');
    // The first digit may not be 0, so "F05" is no function key and ends as 0. A plain "F" was
    // already taken as a letter above.
    if (key.size() >= 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9') {
        int n = 0;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9') return 0;
            n = n * 10 + (c - '0');
        }
        // The function keyvals are consecutive, so "F12" gives n = 12 and GDK_KEY_F1 + 11. "F25"
        // is refused here.
        if (n >= 1 && n <= 24) return GDK_KEY_F1 + static_cast<guint>(n - 1);
        return 0;
    }
    for (const auto& [name, keyval] : kNamedKeyvals)
        if (name == key) return keyval;
    return 0;
}

// The keys of an accelerator whose key GDK knows (see checkShortcut).
KeyCombo comboOf(const Accelerator& accelerator) {
    // Ctrl+Shift+Z becomes GDK_KEY_z with the control and shift masks. A key that keyvalOf does
    // not know would give a combo with key 0, hence the need for checkShortcut first.
    KeyCombo combo;
    combo.key = keyvalOf(accelerator.key);
    unsigned mods = 0;
    if (accelerator.shift) mods |= GDK_SHIFT_MASK;
    if (accelerator.control) mods |= GDK_CONTROL_MASK;
    // GDK reports the Alt key as the first modifier, MOD1.
    if (accelerator.alt) mods |= GDK_MOD1_MASK;
    if (accelerator.super) mods |= GDK_SUPER_MASK;
    combo.mods = GdkModifierType(mods);
    return combo;
}

// Keeps "no shortcut" as an empty optional instead of a combo with key 0, so applyState can tell
// whether there is anything to bind.
std::optional<KeyCombo> comboOf(const std::optional<Accelerator>& accelerator) {
    if (!accelerator) return std::nullopt;
    return comboOf(*accelerator);
}

// The shortcut an item of the kind shows beside its text: the page's
// accelerator, or for the editing items the keys the web view itself
// answers (shown only; the web view handles them).
std::optional<KeyCombo> shownShortcut(const MenuNodeState& state, const std::optional<KeyCombo>& own) {
    // The page's own accelerator wins over the web view's key, even on an editing item.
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
    // The limit comes before the arithmetic: at 4096 by 4096 a row is 16384 bytes and the whole
    // image 67108864, so the casts to int below cannot overflow.
    if (icon.width == 0 || icon.height == 0 || icon.width > 4096 || icon.height > 4096) return nullptr;
    // GdkPixbuf trusts the sizes it is told and would read past the end of shorter data. The first
    // factor is a size_t, so the whole product is computed in that type.
    if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return nullptr;
    // g_bytes_new copies the pixels, so the pixbuf does not depend on the icon's lifetime. The
    // pixbuf then holds its own reference to the bytes, and ours can go right after.
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    g_bytes_unref(bytes);
    if (!pixbuf) return nullptr;
    const auto longest = static_cast<int>(std::max(icon.width, icon.height));
    // Small icons keep their size; nothing is enlarged.
    if (longest <= size) return pixbuf;
    // Both sides shrink by one factor, which keeps the proportions: 64 by 32 with size 16 gives
    // 0.25 and so 16 by 8. For 200 by 1 the factor is 0.08 and the height rounds to 0, so it is
    // raised to 1, the least a pixbuf can have.
    const double scale = static_cast<double>(size) / longest;
    const int w = std::max(1, static_cast<int>(std::lround(icon.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(icon.height * scale)));
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, w, h, GDK_INTERP_BILINEAR);
    g_object_unref(pixbuf);
    return scaled;
}

// The first web view inside a widget.
WebKitWebView* findWebView(GtkWidget* widget) {
    // Null is accepted, so callers can pass a window that may not exist. The search goes depth
    // first and stops at the first hit; the returned view is borrowed, not referenced.
    if (!widget) return nullptr;
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    WebKitWebView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* it = children; it && !found; it = it->next) found = findWebView(GTK_WIDGET(it->data));
    // Frees the list only; the children still belong to the container.
    g_list_free(children);
    return found;
}

// Shows the dialog without waiting for it. Fields the metadata lacks are not set, so GTK's
// defaults stand for them.
void showAboutDialog(const AboutMetadata& about, GtkWindow* parent) {
    GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(gtk_about_dialog_new());
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    }
    if (about.name) gtk_about_dialog_set_program_name(dialog, about.name->c_str());
    // The full version is preferred; the short one is used only when there is no full one.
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
        // GTK wants an array ended by nullptr and copies the strings, so these borrowed pointers
        // need to last only for the call.
        std::vector<const gchar*> authors;
        for (const auto& author : about.authors) authors.push_back(author.c_str());
        authors.push_back(nullptr);
        gtk_about_dialog_set_authors(dialog, authors.data());
    }
    if (about.credits) {
        // This vector owns the text and `people` below points into it. It must be complete before
        // the first pointer is taken, since a growing vector moves its strings.
        std::vector<std::string> lines;
        std::size_t start = 0;
        const std::string& text = *about.credits;
        // The index runs one past the last character so that a last line without a newline is
        // taken too. In "ab\n\ncd" it cuts "ab" at 2, skips the empty line at 3 and cuts "cd" at
        // 6.
        for (std::size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || text[i] == '\n') {
                if (i > start) lines.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        std::vector<const gchar*> people;
        for (const auto& line : lines) people.push_back(line.c_str());
        people.push_back(nullptr);
        // Text made of nothing but newlines leaves no lines, and then no empty section is added.
        if (!lines.empty()) gtk_about_dialog_add_credit_section(dialog, "Credits", people.data());
    }
    if (about.icon)
        if (GdkPixbuf* logo = pixbufOf(*about.icon, 128)) {
            // The dialog takes its own reference to the logo, so the one from pixbufOf is given
            // back.
            gtk_about_dialog_set_logo(dialog, logo);
            g_object_unref(logo);
        }
    // No dialog loop is run, so the response has to destroy the dialog; otherwise it would stay on
    // the screen.
    g_signal_connect(dialog, "response",
                     G_CALLBACK(+[](GtkDialog* d, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(d)); }), nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}

// ---- the mirrored menus ------------------------------------------------------------

// One place where a node shows: its widget in one menu bar or menu.
struct Placement : MenuPlace {
    GtkWidget* item = nullptr;   // the menu item; nullptr at the root of a view
    GtkWidget* shell = nullptr;  // menus and submenus: the menu shell holding the children
    GtkWidget* image = nullptr;
    GtkWidget* label = nullptr;
    // 0 where choosing means nothing, such as submenus and separators. It is kept so the handler
    // can be blocked while code sets a check mark.
    gulong activateHandler = 0;
    // Needed to take the old shortcut out again, since removal asks for the exact key and
    // modifiers.
    std::optional<KeyCombo> bound;  // the shortcut in the view's accel group
};

// A menu bar of one window, or a context menu while it is up.
struct View : MenuView {
    // Borrowed. It stays usable because the \"destroy\" handlers drop the view while the window is
    // still being taken down.
    GtkWindow* window = nullptr;
    GtkWidget* widget = nullptr;      // GtkMenuBar or GtkMenu; one reference is ours
    // Null for popups, which is how applyState knows not to bind shortcuts there.
    GtkAccelGroup* accel = nullptr;   // bars: the shortcuts of their items
    gulong destroyHandler = 0;        // bars: the bar's "destroy"
    gulong windowDestroyHandler = 0;  // popups: the window's "destroy"
    // Set by onBarDestroy so that closeView does not destroy the bar a second time.
    bool widgetGone = false;          // GTK is destroying the widget already
};

// The downcasts here and in viewOf hold because makePlace and newView create nothing but Placement
// and View objects.
Placement& placementOf(MenuPlace& place) { return static_cast<Placement&>(place); }
View& viewOf(MenuView& view) { return static_cast<View&>(view); }

class GtkMenuHostImpl final : public GtkMenuHost {
public:
    // The base is initialised before hooks_, so it copies its two hooks while `hooks` is still
    // whole; only then is the rest moved.
    explicit GtkMenuHostImpl(GtkMenuHooks hooks) : GtkMenuHost({hooks.windows, hooks.quit}), hooks_(std::move(hooks)) {}
    ~GtkMenuHostImpl() override;

private:
    Result<void> checkShortcut(const Accelerator& accelerator, const std::string& text) override;
    std::unique_ptr<MenuPlace> makePlace(const Node* node, MenuPlace& parent, std::size_t index) override;
    void applyState(MenuPlace& place, const Node& node) override;
    bool holdsChildren(const MenuPlace& place) const override {
        return static_cast<const Placement&>(place).shell != nullptr;
    }
    void unplace(MenuPlace& parent, MenuPlace& gone) override;
    void releasePlace(MenuPlace& place) override;
    void closeView(MenuView& view) override;
    bool barShows(const MenuView& bar, Window& window) override;
    Result<std::unique_ptr<MenuView>> makeBar(Window& window) override;
    void attachBar(Window& window, MenuView& bar) override;
    void detachBar(MenuView& bar, Window* window) override;
    Result<void> showPopup(MenuNodeId menu, Window& window, std::optional<PhysicalPosition> at) override;
    void closePopupsOf(MenuNodeId menu) override;
    void runEditItem(PredefinedMenuItem item, Window* window) override;
    void showAbout(const AboutMetadata& about, Window* window) override;
    bool nativeWindowState(Window& window, PredefinedMenuItem item) override;
    void nativeWindowItem(Window& window, PredefinedMenuItem item, bool on) override;

    // Gives nullptr for a null window and for an unset hook, so callers need to test only the
    // result.
    GtkWindow* nativeOf(Window* window) { return window && hooks_.nativeWindow ? hooks_.nativeWindow(*window) : nullptr; }
    std::unique_ptr<View> newView(GtkWidget* widget, GtkWindow* window);
    void releasePopup(View& view);
    void activated(GtkWidget* item);

    static void onActivate(GtkMenuItem* item, gpointer self);
    static void onBarDestroy(GtkWidget* bar, gpointer self);
    static void onPopupDeactivate(GtkMenuShell* menu, gpointer self);
    static void onPopupWindowDestroy(GtkWidget* window, gpointer self);

    GtkMenuHooks hooks_;
    // Borrowed pointers, entered by makePlace and erased by releasePlace. View roots are not in
    // it, as they have no item.
    std::unordered_map<GtkWidget*, Placement*> byWidget_;
    // A life token: idle callbacks hold it weakly and find it expired once the host is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

GtkMenuHostImpl::~GtkMenuHostImpl() {
    // A popup release may still be queued in the main loop; with the token gone it returns without
    // touching the host.
    alive_.reset();
    // Bars outlive the host in their windows, so a later click on one of their items would
    // otherwise call into freed memory.
    for (auto& [widget, placement] : byWidget_) g_signal_handlers_disconnect_by_data(widget, this);
    byWidget_.clear();
    for (const auto& each : views()) {
        View& view = viewOf(*each);
        g_signal_handlers_disconnect_by_data(view.widget, this);
        if (view.kind == View::Kind::Popup) {
            if (view.windowDestroyHandler) g_signal_handler_disconnect(view.window, view.windowDestroyHandler);
            gtk_widget_destroy(view.widget);
        }
        // A bar stays in its window, inert.
        g_object_unref(view.widget);
        if (view.accel) g_object_unref(view.accel);
    }
}

Result<void> GtkMenuHostImpl::checkShortcut(const Accelerator& accelerator, const std::string& text) {
    // Refuses the key before any item is bound to it, since comboOf has no way to report an
    // unknown one.
    if (keyvalOf(accelerator.key) == 0)
        return fail("invalid accelerator `" + text + "`: unknown key `" + accelerator.key + "`");
    return {};
}

// ---- widgets -----------------------------------------------------------------------------

std::unique_ptr<MenuPlace> GtkMenuHostImpl::makePlace(const Node* node, MenuPlace& parent, std::size_t index) {
    auto p = std::make_unique<Placement>();
    const MenuNodeKind kind = node ? node->state.kind : MenuNodeKind::Menu;
    const bool separator = node && kind == MenuNodeKind::Predefined &&
                           node->state.predefined == PredefinedMenuItem::Separator;
    if (!node || kind == MenuNodeKind::Menu || separator) {
        // A separator; or, for a node that is gone, a hidden stand-in that
        // keeps the positions of the widgets in step with the children.
        p->item = gtk_separator_menu_item_new();
        if (!separator) gtk_widget_set_no_show_all(p->item, TRUE);
    } else {
        p->item = kind == MenuNodeKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        p->image = gtk_image_new();
        // The image stays out of show_all and appears only when applyState has an icon for it.
        gtk_widget_set_no_show_all(p->image, TRUE);
        p->label = gtk_accel_label_new("");
        gtk_label_set_xalign(GTK_LABEL(p->label), 0.0f);
        gtk_widget_set_hexpand(p->label, TRUE);
        gtk_label_set_use_underline(GTK_LABEL(p->label), TRUE);
        // The label sits inside a box, so it has to be told which item its mnemonic and its
        // accelerator belong to.
        gtk_label_set_mnemonic_widget(GTK_LABEL(p->label), p->item);
        gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(p->label), p->item);
        gtk_box_pack_start(GTK_BOX(box), p->image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), p->label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(p->item), box);
        gtk_widget_show(p->label);
        gtk_widget_show(box);
        // A submenu gets a shell for its children but no \"activate\" handler, so opening it is
        // not taken for a choice.
        if (kind == MenuNodeKind::Submenu) {
            p->shell = gtk_menu_new();
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(p->item), p->shell);
        } else {
            p->activateHandler = g_signal_connect(p->item, "activate", G_CALLBACK(onActivate), this);
        }
    }
    byWidget_[p->item] = p.get();
    // The parent must have a shell, which holdsChildren tells. The child's index serves as the
    // widget's position because even a missing node has a widget.
    gtk_menu_shell_insert(GTK_MENU_SHELL(placementOf(parent).shell), p->item, static_cast<gint>(index));
    return p;
}

void GtkMenuHostImpl::applyState(MenuPlace& place, const Node& node) {
    Placement& p = placementOf(place);
    if (!p.item || !p.label) return;  // the root of a view, a separator or a stand-in
    const MenuNodeState& state = node.state;
    // Nothing else is updated for such an item; no_show_all keeps a later show_all from bringing
    // it back.
    if (isHiddenPredefined(state)) {
        gtk_widget_set_no_show_all(p.item, TRUE);
        gtk_widget_hide(p.item);
        return;
    }
    const std::string text = ampersandToUnderscore(state.text);
    gtk_label_set_text_with_mnemonic(GTK_LABEL(p.label), text.c_str());
    gtk_widget_set_sensitive(p.item, state.enabled);

    if (state.kind == MenuNodeKind::Check && p.activateHandler) {
        // Setting a different mark makes GTK emit \"activate\", just as a click does. Unblocked, a
        // mere state update would come back as a choice by the user.
        g_signal_handler_block(p.item, p.activateHandler);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(p.item), state.checked);
        g_signal_handler_unblock(p.item, p.activateHandler);
    }

    GdkPixbuf* icon = nullptr;
    if ((state.kind == MenuNodeKind::Icon || state.kind == MenuNodeKind::Submenu) && state.icon) {
        // The 16s remain if GTK does not know the size. The larger side is used because pixbufOf
        // fits the icon's longest side to it.
        gint w = 16, h = 16;
        gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &w, &h);
        icon = pixbufOf(*state.icon, std::max(w, h));
    }
    // Pixel data that pixbufOf refuses counts as no icon, and the branch below also clears an icon
    // set earlier.
    if (icon) {
        gtk_image_set_from_pixbuf(GTK_IMAGE(p.image), icon);
        g_object_unref(icon);
        gtk_widget_show(p.image);
    } else {
        gtk_image_clear(GTK_IMAGE(p.image));
        gtk_widget_hide(p.image);
    }

    const std::optional<KeyCombo> own = comboOf(node.shortcut);
    const std::optional<KeyCombo> shown = shownShortcut(state, own);
    // This only draws the keys. A Copy item without its own accelerator shows Ctrl+C here, but
    // `own` is empty, so nothing is bound below and the web view still receives the key.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(p.label), shown ? shown->key : 0,
                              shown ? shown->mods : GdkModifierType(0));
    // Shortcuts act through the bars of the windows; a context menu only
    // shows them.
    View& view = viewOf(*p.view);
    const std::optional<KeyCombo> wanted = view.accel ? own : std::nullopt;
    // The old shortcut goes before the new one is added, or both would trigger the item.
    if (p.bound != wanted) {
        if (p.bound) gtk_widget_remove_accelerator(p.item, view.accel, p.bound->key, p.bound->mods);
        if (wanted) gtk_widget_add_accelerator(p.item, "activate", view.accel, wanted->key, wanted->mods,
                                               GTK_ACCEL_VISIBLE);
        p.bound = wanted;
    }
    // Also brings back an item that an earlier state had hidden.
    gtk_widget_show(p.item);
}

// Removes just the widget; its entry in byWidget_ is releasePlace's work.
void GtkMenuHostImpl::unplace(MenuPlace&, MenuPlace& gone) { gtk_widget_destroy(placementOf(gone).item); }

void GtkMenuHostImpl::releasePlace(MenuPlace& place) {
    // The pointer serves only as a map key, so this works even when the widget has already been
    // destroyed.
    if (GtkWidget* item = placementOf(place).item) byWidget_.erase(item);
}

// ---- views ---------------------------------------------------------------------------------

std::unique_ptr<View> GtkMenuHostImpl::newView(GtkWidget* widget, GtkWindow* window) {
    auto view = std::make_unique<View>();
    // Sinks the floating reference and makes it ours, so the pointer stays valid even after GTK
    // destroys the widget, until closeView gives it up.
    view->widget = GTK_WIDGET(g_object_ref_sink(widget));
    view->window = window;
    // The root has a shell and no item; top-level items are inserted into that shell like the
    // children of a submenu.
    auto root = std::make_unique<Placement>();
    root->shell = widget;
    view->root = std::move(root);
    return view;
}

void GtkMenuHostImpl::closeView(MenuView& closing) {
    // The view's own signal handlers must be off by now: destroying a bar with onBarDestroy still
    // connected would start a second drop from within this one.
    View& view = viewOf(closing);
    if (!view.widgetGone) gtk_widget_destroy(view.widget);
    g_object_unref(view.widget);
    if (view.accel) g_object_unref(view.accel);
}

bool GtkMenuHostImpl::barShows(const MenuView& bar, Window& window) {
    return static_cast<const View&>(bar).window == nativeOf(&window);
}

Result<std::unique_ptr<MenuView>> GtkMenuHostImpl::makeBar(Window& window) {
    GtkWindow* native = nativeOf(&window);
    // A window that cannot hold a bar is no error: the result succeeds with a null view.
    if (!native || !hooks_.setMenuBar) return std::unique_ptr<MenuView>();
    std::unique_ptr<View> view = newView(gtk_menu_bar_new(), native);
    // The group has to exist before applyState runs on the bar's items, since without it their
    // shortcuts are shown but not bound.
    view->accel = gtk_accel_group_new();
    gtk_window_add_accel_group(native, view->accel);
    return std::unique_ptr<MenuView>(std::move(view));
}

void GtkMenuHostImpl::attachBar(Window& window, MenuView& bar) {
    View& view = viewOf(bar);
    view.destroyHandler = g_signal_connect(view.widget, "destroy", G_CALLBACK(onBarDestroy), this);
    gtk_widget_show(view.widget);
    hooks_.setMenuBar(window, view.widget);
}

void GtkMenuHostImpl::detachBar(MenuView& bar, Window* window) {
    View& view = viewOf(bar);
    // Comes before the hook takes the bar out: if the bar is destroyed on the way, onBarDestroy
    // must not drop the view in the middle of this.
    g_signal_handler_disconnect(view.widget, view.destroyHandler);
    if (window && hooks_.setMenuBar) hooks_.setMenuBar(*window, nullptr);
    gtk_window_remove_accel_group(view.window, view.accel);
}

// Handlers go first, so destroying the menu or its window cannot lead back here. `view` must not
// be used after the call.
void GtkMenuHostImpl::releasePopup(View& view) {
    g_signal_handlers_disconnect_by_data(view.widget, this);
    if (view.windowDestroyHandler) g_signal_handler_disconnect(view.window, view.windowDestroyHandler);
    dropView(view);
}

void GtkMenuHostImpl::closePopupsOf(MenuNodeId menu) {
    // Dropping a view changes views() and spoils the iterator, so the search starts over each time
    // until no popup of this menu is left.
    for (;;) {
        auto it = std::find_if(views().begin(), views().end(),
                               [&](const auto& v) { return v->kind == View::Kind::Popup && v->menu == menu; });
        if (it == views().end()) return;
        releasePopup(viewOf(**it));
    }
}

Result<void> GtkMenuHostImpl::showPopup(MenuNodeId menu, Window& window, std::optional<PhysicalPosition> at) {
    GtkWindow* native = nativeOf(&window);
    GdkWindow* surface = native ? gtk_widget_get_window(GTK_WIDGET(native)) : nullptr;
    // A menu needs a window on the screen to be placed against and to take input through.
    if (!surface || !gtk_widget_get_mapped(GTK_WIDGET(native))) return fail("the window is not shown");

    // The point: a point of the page (the client area below any menu bar),
    // or the mouse cursor; in the window's logical pixels.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("there is no mouse pointer");
    GdkRectangle rect{0, 0, 1, 1};
    if (at) {
        // Physical to logical pixels: x = 301 at scale 2 gives 150.5 and so 150. floor rounds
        // negative values the same way, -3 giving -2 and not -1.
        const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(native)));
        const int x = static_cast<int>(std::floor(static_cast<double>(at->x) / scale));
        const int y = static_cast<int>(std::floor(static_cast<double>(at->y) / scale));
        rect.x = x;
        rect.y = y;
        // Moves the point from the web view's corner to the window's: under a bar 30 pixels high,
        // y = 150 becomes 180. Without a common place to translate in, the point is taken as the
        // window's own.
        if (WebKitWebView* page = findWebView(GTK_WIDGET(native)))
            if (!gtk_widget_translate_coordinates(GTK_WIDGET(page), GTK_WIDGET(native), x, y, &rect.x, &rect.y)) {
                rect.x = x;
                rect.y = y;
            }
    } else {
        // GDK already answers in logical pixels relative to this window, so nothing is scaled or
        // translated.
        gdk_window_get_device_position(surface, pointer, &rect.x, &rect.y, nullptr);
    }

    // The view is registered before the menu pops up, so that onPopupDeactivate can find it
    // however early the menu closes.
    View& view = viewOf(addView(newView(gtk_menu_new(), native), View::Kind::Popup, menu, window.label()));
    gtk_menu_attach_to_widget(GTK_MENU(view.widget), GTK_WIDGET(native), nullptr);
    g_signal_connect(view.widget, "deactivate", G_CALLBACK(onPopupDeactivate), this);
    view.windowDestroyHandler = g_signal_connect(native, "destroy", G_CALLBACK(onPopupWindowDestroy), this);
    // Pages ask from outside any input event; GTK wants one to take the
    // pointer and keyboard from.
    GdkEvent* trigger = gtk_get_current_event();
    if (!trigger) {
        trigger = gdk_event_new(GDK_BUTTON_RELEASE);
        // The event owns its window and gdk_event_free drops that reference, so one has to be
        // added here.
        trigger->button.window = GDK_WINDOW(g_object_ref(surface));
        trigger->button.send_event = TRUE;
        trigger->button.time = GDK_CURRENT_TIME;
        gdk_event_set_device(trigger, pointer);
    }
    gtk_menu_popup_at_rect(GTK_MENU(view.widget), surface, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           trigger);
    gdk_event_free(trigger);
    // The popup call returns nothing, so visibility is the test for failure. The view is released
    // at once; should a deactivation have queued a release as well, that one no longer finds the
    // serial.
    if (!gtk_widget_get_visible(view.widget)) {
        releasePopup(view);
        return fail("the menu could not be shown");
    }
    return {};
}

// ---- items the platform supplies ------------------------------------------------------------

void GtkMenuHostImpl::runEditItem(PredefinedMenuItem item, Window* window) {
    // A missing window, or one without a web view, makes the command do nothing.
    WebKitWebView* page = findWebView(GTK_WIDGET(nativeOf(window)));
    if (!page) return;
    switch (item) {
        case PredefinedMenuItem::Copy: webkit_web_view_execute_editing_command(page, WEBKIT_EDITING_COMMAND_COPY); break;
        case PredefinedMenuItem::Cut: webkit_web_view_execute_editing_command(page, WEBKIT_EDITING_COMMAND_CUT); break;
        case PredefinedMenuItem::Paste:
            webkit_web_view_execute_editing_command(page, WEBKIT_EDITING_COMMAND_PASTE);
            break;
        case PredefinedMenuItem::SelectAll:
            webkit_web_view_execute_editing_command(page, WEBKIT_EDITING_COMMAND_SELECT_ALL);
            break;
        case PredefinedMenuItem::Undo: webkit_web_view_execute_editing_command(page, WEBKIT_EDITING_COMMAND_UNDO); break;
        case PredefinedMenuItem::Redo: webkit_web_view_execute_editing_command(page, WEBKIT_EDITING_COMMAND_REDO); break;
        default: break;
    }
}

void GtkMenuHostImpl::showAbout(const AboutMetadata& about, Window* window) {
    showAboutDialog(about, nativeOf(window));
}

bool GtkMenuHostImpl::nativeWindowState(Window& window, PredefinedMenuItem item) {
    GtkWindow* native = nativeOf(&window);
    GdkWindow* surface = native ? gtk_widget_get_window(GTK_WIDGET(native)) : nullptr;
    // A window with no GDK window yet counts as neither maximized nor fullscreen.
    const GdkWindowState state = surface ? gdk_window_get_state(surface) : GdkWindowState(0);
    if (item == PredefinedMenuItem::Maximize) return (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    if (item == PredefinedMenuItem::Fullscreen) return (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return false;
}

void GtkMenuHostImpl::nativeWindowItem(Window& window, PredefinedMenuItem item, bool on) {
    GtkWindow* native = nativeOf(&window);
    if (!native) return;
    // `on` true takes the window out of the state and false puts it in: Maximize with `on` true
    // unmaximizes. Minimize and Hide ignore it.
    switch (item) {
        case PredefinedMenuItem::Minimize: gtk_window_iconify(native); break;
        case PredefinedMenuItem::Maximize: on ? gtk_window_unmaximize(native) : gtk_window_maximize(native); break;
        case PredefinedMenuItem::Fullscreen: on ? gtk_window_unfullscreen(native) : gtk_window_fullscreen(native); break;
        case PredefinedMenuItem::Hide: gtk_widget_hide(GTK_WIDGET(native)); break;
        default: break;
    }
}

// ---- signals ---------------------------------------------------------------------------------

void GtkMenuHostImpl::onActivate(GtkMenuItem* item, gpointer self) {
    static_cast<GtkMenuHostImpl*>(self)->activated(GTK_WIDGET(item));
}

void GtkMenuHostImpl::activated(GtkWidget* item) {
    auto it = byWidget_.find(item);
    if (it == byWidget_.end()) return;
    Placement& p = *it->second;
    // A place that is no longer live, or whose node cannot be found, makes the click do nothing.
    const Node* node = p.live ? find(p.node) : nullptr;
    if (!node) return;
    // GTK has already flipped the mark of a check item; the mark shows the
    // core's state, which answers with update() once it has flipped it.
    if (node->state.kind == MenuNodeKind::Check && p.activateHandler) {
        // Blocked because putting the mark back emits \"activate\" again, which would re-enter
        // this method.
        g_signal_handler_block(p.item, p.activateHandler);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(p.item), node->state.checked);
        g_signal_handler_unblock(p.item, p.activateHandler);
    }
    // The activation is worked out from the place first and carried out last; neither the place
    // nor the node is used after it.
    if (auto activation = activationOf(p)) activate(*activation);
}

void GtkMenuHostImpl::onBarDestroy(GtkWidget* bar, gpointer data) {
    // The window goes, and its bar with it.
    auto* self = static_cast<GtkMenuHostImpl*>(data);
    for (const auto& each : self->views())
        if (View& view = viewOf(*each); view.kind == View::Kind::Bar && view.widget == bar) {
            // The handler is removed while it runs, which GLib allows. The loop must end after the
            // drop, as views() has changed under it.
            g_signal_handler_disconnect(bar, view.destroyHandler);
            view.widgetGone = true;
            self->dropView(view);
            return;
        }
}

// What the delayed release needs. It holds a serial and not a pointer, because closePopupsOf or
// the window's end may drop the view before the callback runs.
struct PopupRelease {
    std::weak_ptr<int> alive;
    GtkMenuHostImpl* host;
    std::uint64_t serial;
};

void GtkMenuHostImpl::onPopupDeactivate(GtkMenuShell* menu, gpointer data) {
    // The item chosen is activated after the menu has closed, so the menu
    // goes a moment later.
    auto* self = static_cast<GtkMenuHostImpl*>(data);
    for (const auto& view : self->views())
        if (viewOf(*view).widget == GTK_WIDGET(menu)) {
            auto* release = new PopupRelease{self->alive_, self, view->serial};
            g_idle_add_full(
                G_PRIORITY_DEFAULT_IDLE,
                +[](gpointer p) -> gboolean {
                    // Takes ownership, so the data is freed on every return; the callback runs
                    // once.
                    std::unique_ptr<PopupRelease> r(static_cast<PopupRelease*>(p));
                    if (r->alive.expired()) return G_SOURCE_REMOVE;
                    // Finds nothing when the popup has been released by another path in the
                    // meantime, and then there is nothing left to do.
                    if (MenuView* v = r->host->viewBySerial(r->serial)) r->host->releasePopup(viewOf(*v));
                    return G_SOURCE_REMOVE;
                },
                release, nullptr);
            return;
        }
}

void GtkMenuHostImpl::onPopupWindowDestroy(GtkWidget* window, gpointer data) {
    auto* self = static_cast<GtkMenuHostImpl*>(data);
    // One window can have several popups, for example a closed one still waiting for its idle
    // release beside a new one, so the search repeats until none is left.
    for (;;) {
        auto it = std::find_if(self->views().begin(), self->views().end(), [&](const auto& v) {
            return v->kind == View::Kind::Popup && GTK_WIDGET(viewOf(*v).window) == window;
        });
        if (it == self->views().end()) return;
        self->releasePopup(viewOf(**it));
    }
}

}  // namespace

std::unique_ptr<GtkMenuHost> createMenuHost(GtkMenuHooks hooks) {
    return std::make_unique<GtkMenuHostImpl>(std::move(hooks));
}

}  // namespace pelo::host::gtk
