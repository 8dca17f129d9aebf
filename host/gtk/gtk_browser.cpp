#include "host/gtk/gtk_browser.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/browser/browser_keys.hpp"
#include "host/browser/shell_pages.hpp"
#include "host/gtk/gtk_style.hpp"
#include "host/gtk/gtk_webview.hpp"

namespace pelo::host::gtk {

namespace {

constexpr const char* kPartsKey = "pelo-browser-parts";

// The state of one web view's browser parts; it lives as long as the area
// the view fills.
struct BrowserParts {
    GtkWindow* window = nullptr;
    GtkWidget* area = nullptr;
    WebKitWebView* view = nullptr;  // null once the view is gone
    std::vector<std::string> ownSchemes;

    // The find bar.
    GtkWidget* findBar = nullptr;
    GtkWidget* findEntry = nullptr;
    GtkWidget* findCount = nullptr;
    std::string lastSearch;  // what F3 looks for again with the bar closed
    bool searching = false;  // the engine holds a search (search_next works)

    // The shell's own pages: one is loading, or is shown, for this address
    // after this failure (none for a stopped page).
    bool loadingShellPage = false;
    bool showingShellPage = false;
    std::string shellPageFor;
    std::optional<LoadFailure> failure;

    // A page that stopped answering.
    GtkWidget* stuckBar = nullptr;
    guint stuckTimer = 0;
    bool reloadAfterEnd = false;  // the shell ended the process to reload

    gulong windowKeys = 0;
    gulong network = 0;
};

// ---- keys --------------------------------------------------------------------

Key keyOf(guint keyval) {
    switch (gdk_keyval_to_lower(keyval)) {
        case GDK_KEY_f: return Key::F;
        case GDK_KEY_g: return Key::G;
        case GDK_KEY_p: return Key::P;
        case GDK_KEY_r: return Key::R;
        case GDK_KEY_F3: return Key::F3;
        case GDK_KEY_F5: return Key::F5;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left: return Key::Left;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right: return Key::Right;
        case GDK_KEY_Escape: return Key::Escape;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter: return Key::Enter;
        default: return Key::Other;
    }
}

// The key as a browser reads it: on a layout without Latin letters, Ctrl+F
// is the key that types "f" on the Latin layout (the first group that has a
// Latin letter on that key).
KeyChord chordOf(const GdkEventKey* event) {
    KeyChord chord;
    chord.key = keyOf(event->keyval);
    if (chord.key == Key::Other && gdk_keyval_to_unicode(event->keyval) > 0x7f) {
        GdkKeymapKey* keys = nullptr;
        guint* keyvals = nullptr;
        gint count = 0;
        GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
        if (gdk_keymap_get_entries_for_keycode(keymap, event->hardware_keycode, &keys, &keyvals, &count)) {
            for (gint i = 0; i < count; ++i) {
                const guint latin = gdk_keyval_to_lower(keyvals[i]);
                if (keys[i].level != 0 || latin < GDK_KEY_a || latin > GDK_KEY_z) continue;
                chord.key = keyOf(latin);
                break;
            }
            g_free(keys);
            g_free(keyvals);
        }
    }
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    chord.ctrl = mods & GDK_CONTROL_MASK;
    chord.shift = mods & GDK_SHIFT_MASK;
    chord.alt = mods & GDK_MOD1_MASK;
    chord.super = mods & (GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK);
    return chord;
}

// ---- find ----------------------------------------------------------------------

constexpr auto kFindOptions =
    static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);

WebKitFindController* finder(BrowserParts& p) { return webkit_web_view_get_find_controller(p.view); }

void showCount(BrowserParts& p, const std::string& text) { gtk_label_set_text(GTK_LABEL(p.findCount), text.c_str()); }

// Searches for the words of the bar, from the start of the page.
void searchTyped(BrowserParts& p) {
    if (!p.view) return;
    const std::string words = gtk_entry_get_text(GTK_ENTRY(p.findEntry));
    if (words.empty()) {
        webkit_find_controller_search_finish(finder(p));
        p.searching = false;
        showCount(p, {});
        return;
    }
    p.lastSearch = words;
    p.searching = true;
    webkit_find_controller_search(finder(p), words.c_str(), kFindOptions, kFindMatchLimit);
    webkit_find_controller_count_matches(finder(p), words.c_str(), kFindOptions, kFindMatchLimit);
}

void openFind(BrowserParts& p) {
    gtk_widget_show(p.findBar);
    gtk_widget_grab_focus(p.findEntry);
    gtk_editable_select_region(GTK_EDITABLE(p.findEntry), 0, -1);
    if (!p.searching && gtk_entry_get_text_length(GTK_ENTRY(p.findEntry)) > 0) searchTyped(p);
}

// Closes the bar; `giveBackKeys` moves the keyboard focus to the page.
void closeFind(BrowserParts& p, bool giveBackKeys) {
    if (p.view && p.searching) webkit_find_controller_search_finish(finder(p));
    p.searching = false;
    if (!gtk_widget_get_visible(p.findBar)) return;
    const bool hadFocus = gtk_widget_has_focus(p.findEntry);
    gtk_widget_hide(p.findBar);
    if (p.view && (giveBackKeys || hadFocus)) gtk_widget_grab_focus(GTK_WIDGET(p.view));
}

// The next or previous match of the last search; with none yet, the bar.
void findAgain(BrowserParts& p, bool forward) {
    if (!p.view) return;
    if (p.searching) {
        if (forward)
            webkit_find_controller_search_next(finder(p));
        else
            webkit_find_controller_search_previous(finder(p));
        return;
    }
    if (p.lastSearch.empty()) {
        openFind(p);
        return;
    }
    p.searching = true;
    const guint32 options = kFindOptions | (forward ? 0u : static_cast<guint32>(WEBKIT_FIND_OPTIONS_BACKWARDS));
    webkit_find_controller_search(finder(p), p.lastSearch.c_str(), options, kFindMatchLimit);
}

// ---- the actions ----------------------------------------------------------------

void reload(BrowserParts& p, bool fromServer) {
    if (!p.view) return;
    // A stopped page of one of the view's own schemes stands at about:blank:
    // a reload loads the page that stopped.
    const char* shown = webkit_web_view_get_uri(p.view);
    if (p.showingShellPage && !p.shellPageFor.empty() && g_strcmp0(shown, p.shellPageFor.c_str()) != 0) {
        webkit_web_view_load_uri(p.view, p.shellPageFor.c_str());
        return;
    }
    if (fromServer)
        webkit_web_view_reload_bypass_cache(p.view);
    else
        webkit_web_view_reload(p.view);
}

bool act(BrowserParts& p, BrowserAction action) {
    if (!p.view) return false;
    switch (action) {
        case BrowserAction::None: return false;
        case BrowserAction::Find: openFind(p); return true;
        case BrowserAction::FindNext: findAgain(p, true); return true;
        case BrowserAction::FindPrevious: findAgain(p, false); return true;
        case BrowserAction::Print: openPrintDialog(p.view); return true;
        case BrowserAction::Reload: reload(p, false); return true;
        case BrowserAction::ReloadFromServer: reload(p, true); return true;
        case BrowserAction::Back:
            if (webkit_web_view_can_go_back(p.view)) webkit_web_view_go_back(p.view);
            return true;
        case BrowserAction::Forward:
            if (webkit_web_view_can_go_forward(p.view)) webkit_web_view_go_forward(p.view);
            return true;
    }
    return false;
}

BrowserParts& partsOf(gpointer data) { return *static_cast<BrowserParts*>(data); }

// Keys nobody took: the page let them pass (WebKit hands a key back to the
// window only when the page's handlers did not cancel it), or a bar's field
// did not use them. Keys of other parts of the window (a menu bar) are theirs.
gboolean windowKey(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    auto& p = partsOf(data);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
    if (focus && focus != p.area && !gtk_widget_is_ancestor(focus, p.area)) return FALSE;
    const BrowserAction action = browserKeyAction(chordOf(event));
    return !actsBeforePage(action) && act(p, action);
}

// Keys that act before the page sees them.
gboolean viewKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    const BrowserAction action = browserKeyAction(chordOf(event));
    return actsBeforePage(action) && act(partsOf(data), action);
}

gboolean findKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto& p = partsOf(data);
    switch (findBarKeyAction(chordOf(event))) {
        case FindBarKey::None: return FALSE;
        case FindBarKey::Next: findAgain(p, true); return TRUE;
        case FindBarKey::Previous: findAgain(p, false); return TRUE;
        case FindBarKey::Close: closeFind(p, true); return TRUE;
        case FindBarKey::SelectAll: openFind(p); return TRUE;
    }
    return FALSE;
}

// The mouse's back and forward buttons.
gboolean viewButton(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->type != GDK_BUTTON_PRESS) return FALSE;
    const BrowserAction action = browserButtonAction(event->button);
    if (action == BrowserAction::None) return FALSE;
    return act(partsOf(data), action);
}

// ---- the shell's pages ------------------------------------------------------------

bool ownScheme(const BrowserParts& p, const char* uri) {
    const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
    return scheme && std::ranges::any_of(p.ownSchemes, [scheme](const std::string& own) {
               return g_ascii_strcasecmp(own.c_str(), scheme) == 0;
           });
}

// Shows a page of the shell for `address`. A page of one of the view's own
// schemes would be a document of that scheme made by neither: it stands at
// about:blank instead, and a reload loads `address`.
void showShellPage(BrowserParts& p, const ShellPage& page, const std::string& address,
                   std::optional<LoadFailure> failure) {
    p.loadingShellPage = true;
    p.shellPageFor = address;
    p.failure = failure;
    if (ownScheme(p, address.c_str()))
        webkit_web_view_load_html(p.view, page.html.c_str(), "about:blank");
    else
        webkit_web_view_load_alternate_html(p.view, page.html.c_str(), address.c_str(), nullptr);
}

LoadFailure failureOf(const GError* error) {
    if (error->domain == G_RESOLVER_ERROR) return LoadFailure::NotFound;
    if (error->domain == G_TLS_ERROR) return LoadFailure::Certificate;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CONNECTION_REFUSED: return LoadFailure::Refused;
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE: return LoadFailure::Unreachable;
            case G_IO_ERROR_TIMED_OUT: return LoadFailure::TimedOut;
            case G_IO_ERROR_CONNECTION_CLOSED:  // also a broken pipe
            case G_IO_ERROR_PARTIAL_INPUT: return LoadFailure::Reset;
            default: break;
        }
    }
    return LoadFailure::Other;
}

// A main-frame load of a web address that failed. Loads that were merely
// stopped show nothing; the view's own schemes keep the view's own page
// (its handler runs first and takes them).
gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto& p = partsOf(data);
    if (!p.view || !uri || !error) return FALSE;
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) ||
        g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD) ||
        g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
        return FALSE;
    const char* scheme = g_uri_peek_scheme(uri);
    if (!scheme || (g_ascii_strcasecmp(scheme, "http") != 0 && g_ascii_strcasecmp(scheme, "https") != 0))
        return FALSE;
    const LoadFailure failure = failureOf(error);
    showShellPage(p, loadFailedPage(failure, uri, error->message ? error->message : ""), uri, failure);
    return TRUE;
}

// A certificate the engine does not trust: the page says so and nothing of
// the server is loaded; no exception is ever made.
gboolean tlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
    auto& p = partsOf(data);
    if (!p.view || !uri) return FALSE;
    showShellPage(p, loadFailedPage(LoadFailure::Certificate, uri, {}), uri, LoadFailure::Certificate);
    return TRUE;
}

void hideStuck(BrowserParts& p) {
    if (p.stuckTimer) g_source_remove(std::exchange(p.stuckTimer, 0));
    gtk_widget_hide(p.stuckBar);
}

void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& p = partsOf(data);
    if (event == WEBKIT_LOAD_STARTED && !p.loadingShellPage) {
        p.showingShellPage = false;
        p.failure.reset();
    }
    if (event == WEBKIT_LOAD_COMMITTED) {
        // A new document: the find bar was the old one's.
        closeFind(p, false);
        if (p.loadingShellPage) {
            p.loadingShellPage = false;
            p.showingShellPage = true;
        }
    }
}

// The system has a network again: a page that failed for the lack of one
// is tried again.
void networkChanged(GNetworkMonitor*, gboolean available, gpointer data) {
    auto& p = partsOf(data);
    if (!available || !p.view || webkit_web_view_is_loading(p.view)) return;
    if (p.showingShellPage && p.failure && retriesWhenOnline(*p.failure)) reload(p, false);
}

void processEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& p = partsOf(data);
    hideStuck(p);
    closeFind(p, false);
    if (!p.view) return;
    const ProcessEnd end = reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API   ? ProcessEnd::ByHost
                           : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? ProcessEnd::OutOfMemory
                                                                                 : ProcessEnd::Crashed;
    if (!showsStoppedPage(end)) {
        // The engine takes a load only once it is done with the process.
        if (std::exchange(p.reloadAfterEnd, false))
            g_idle_add(
                [](gpointer data) -> gboolean {
                    auto* view = static_cast<WebKitWebView*>(data);
                    if (auto* parts = static_cast<BrowserParts*>(g_object_get_data(G_OBJECT(view), kPartsKey)))
                        reload(*parts, false);
                    g_object_unref(view);
                    return G_SOURCE_REMOVE;
                },
                g_object_ref(view));
        return;
    }
    // The address the person was at: the page that stopped, or the one a
    // shell page stood for.
    const char* shown = webkit_web_view_get_uri(view);
    std::string address = p.showingShellPage && !p.shellPageFor.empty() ? p.shellPageFor : (shown ? shown : "");
    if (address.empty() || address == "about:blank") return;
    showShellPage(p, stoppedPage(end, address), address, std::nullopt);
}

gboolean showStuck(gpointer data) {
    auto& p = partsOf(data);
    p.stuckTimer = 0;
    if (p.view && !webkit_web_view_get_is_web_process_responsive(p.view)) gtk_widget_show(p.stuckBar);
    return G_SOURCE_REMOVE;
}

void responsiveChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto& p = partsOf(data);
    if (webkit_web_view_get_is_web_process_responsive(view)) {
        hideStuck(p);
    } else if (!p.stuckTimer && !gtk_widget_get_visible(p.stuckBar)) {
        p.stuckTimer = g_timeout_add(kUnresponsiveDelayMs, showStuck, &p);
    }
}

// ---- the context menu -----------------------------------------------------------

// Items that open new windows (which open nothing here) or the inspector
// (developer tools stay off) go.
gboolean contextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* item = items; item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        switch (webkit_context_menu_item_get_stock_action(entry)) {
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
            case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: webkit_context_menu_remove(menu, entry); break;
            default: break;
        }
    }
    g_list_free(items);
    // A separator left first, last or twice in a row goes too.
    GList* left = webkit_context_menu_get_items(menu);
    WebKitContextMenuItem* previous = nullptr;
    std::vector<WebKitContextMenuItem*> extra;
    for (GList* item = left; item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        const bool separator = webkit_context_menu_item_is_separator(entry);
        if (separator && (!previous || webkit_context_menu_item_is_separator(previous) || !item->next))
            extra.push_back(entry);
        else
            previous = entry;
    }
    for (auto* entry : extra) webkit_context_menu_remove(menu, entry);
    return FALSE;
}

// ---- building ----------------------------------------------------------------------

// The bars' look, that of the download notices.
constexpr const char* kBarStyle =
    "#pelo-find-bar, #pelo-unresponsive {"
    "  background-color: @theme_bg_color;"
    "  border: 1px solid @borders;"
    "  border-radius: 6px;"
    "  box-shadow: 0 1px 3px alpha(black, 0.25);"
    "  padding: 6px 8px;"
    "}";

void nameFor(GtkWidget* widget, const char* accessible, AtkRole role) {
    AtkObject* a11y = gtk_widget_get_accessible(widget);
    atk_object_set_name(a11y, accessible);
    if (role != ATK_ROLE_INVALID) atk_object_set_role(a11y, role);
}

GtkWidget* iconButton(const char* name, const char* icon, const char* label) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_name(button, name);
    gtk_widget_set_tooltip_text(button, label);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    nameFor(button, label, ATK_ROLE_INVALID);
    return button;
}

void buildFindBar(BrowserParts& p) {
    p.findBar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_name(p.findBar, kFindBarName);
    nameFor(p.findBar, host::kFindBarName, ATK_ROLE_TOOL_BAR);
    gtk_widget_set_halign(p.findBar, GTK_ALIGN_END);
    gtk_widget_set_valign(p.findBar, GTK_ALIGN_START);
    gtk_widget_set_margin_top(p.findBar, 8);
    gtk_widget_set_margin_end(p.findBar, 16);

    p.findEntry = gtk_entry_new();
    gtk_widget_set_name(p.findEntry, kFindEntryName);
    gtk_entry_set_placeholder_text(GTK_ENTRY(p.findEntry), host::kFindBarName);
    gtk_entry_set_width_chars(GTK_ENTRY(p.findEntry), 24);
    nameFor(p.findEntry, host::kFindBarName, ATK_ROLE_INVALID);
    p.findCount = gtk_label_new("");
    gtk_widget_set_name(p.findCount, kFindCountName);
    gtk_label_set_width_chars(GTK_LABEL(p.findCount), 10);
    GtkWidget* previous = iconButton(kFindPreviousName, "go-up-symbolic", host::kFindPreviousName);
    GtkWidget* next = iconButton(kFindNextName, "go-down-symbolic", host::kFindNextName);
    GtkWidget* close = iconButton(kFindCloseName, "window-close-symbolic", host::kFindCloseName);
    for (GtkWidget* part : {p.findEntry, p.findCount, previous, next, close})
        gtk_box_pack_start(GTK_BOX(p.findBar), part, FALSE, FALSE, 0);

    g_signal_connect(p.findEntry, "changed", G_CALLBACK(+[](GtkEditable*, gpointer data) { searchTyped(partsOf(data)); }),
                     &p);
    g_signal_connect(p.findEntry, "key-press-event", G_CALLBACK(findKey), &p);
    g_signal_connect(previous, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) { findAgain(partsOf(data), false); }),
                     &p);
    g_signal_connect(next, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) { findAgain(partsOf(data), true); }), &p);
    g_signal_connect(close, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) { closeFind(partsOf(data), true); }), &p);

    gtk_widget_show_all(p.findBar);
    gtk_widget_hide(p.findBar);
    gtk_widget_set_no_show_all(p.findBar, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(p.area), p.findBar);
}

void buildStuckBar(BrowserParts& p) {
    p.stuckBar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_name(p.stuckBar, kUnresponsiveBarName);
    nameFor(p.stuckBar, kUnresponsiveText, ATK_ROLE_ALERT);
    gtk_widget_set_halign(p.stuckBar, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(p.stuckBar, GTK_ALIGN_START);
    gtk_widget_set_margin_top(p.stuckBar, 8);
    GtkWidget* text = gtk_label_new(kUnresponsiveText);
    GtkWidget* wait = gtk_button_new_with_label(kUnresponsiveWait);
    gtk_widget_set_name(wait, kUnresponsiveWaitName);
    GtkWidget* again = gtk_button_new_with_label(kUnresponsiveReload);
    gtk_widget_set_name(again, kUnresponsiveReloadName);
    for (GtkWidget* part : {text, wait, again}) gtk_box_pack_start(GTK_BOX(p.stuckBar), part, FALSE, FALSE, 0);
    // Waiting hides the bar until the page has answered and stopped again.
    g_signal_connect(wait, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         auto& p = partsOf(data);
                         gtk_widget_hide(p.stuckBar);
                         if (p.view) gtk_widget_grab_focus(GTK_WIDGET(p.view));
                     }),
                     &p);
    // Reloading ends the stuck process; a new one loads the page again.
    g_signal_connect(again, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         auto& p = partsOf(data);
                         hideStuck(p);
                         if (!p.view) return;
                         gtk_widget_grab_focus(GTK_WIDGET(p.view));
                         p.reloadAfterEnd = true;
                         webkit_web_view_terminate_web_process(p.view);
                     }),
                     &p);
    gtk_widget_show_all(p.stuckBar);
    gtk_widget_hide(p.stuckBar);
    gtk_widget_set_no_show_all(p.stuckBar, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(p.area), p.stuckBar);
}

void forgetView(BrowserParts& p) {
    if (!p.view) return;
    g_signal_handlers_disconnect_by_data(p.view, &p);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(p.view), &p);
    g_object_set_data(G_OBJECT(p.view), kPartsKey, nullptr);
    p.view = nullptr;
}

}  // namespace

void addBrowserParts(GtkWindow* window, GtkOverlay* area, WebKitWebView* view, std::vector<std::string> ownSchemes) {
    addScreenStyleOnce(kBarStyle);
    auto* parts = new BrowserParts;
    auto& p = *parts;
    p.window = window;
    p.area = GTK_WIDGET(area);
    p.view = view;
    p.ownSchemes = std::move(ownSchemes);
    buildFindBar(p);
    buildStuckBar(p);
    g_object_set_data(G_OBJECT(view), kPartsKey, parts);

    p.windowKeys = g_signal_connect_after(window, "key-press-event", G_CALLBACK(windowKey), parts);
    p.network = g_signal_connect(g_network_monitor_get_default(), "network-changed", G_CALLBACK(networkChanged), parts);
    g_signal_connect(view, "key-press-event", G_CALLBACK(viewKey), parts);
    g_signal_connect(view, "button-press-event", G_CALLBACK(viewButton), parts);
    g_signal_connect(view, "load-failed", G_CALLBACK(loadFailed), parts);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(tlsFailed), parts);
    g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), parts);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(processEnded), parts);
    g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(responsiveChanged), parts);
    g_signal_connect(view, "context-menu", G_CALLBACK(contextMenu), parts);

    WebKitFindController* find = webkit_web_view_get_find_controller(view);
    g_signal_connect(find, "counted-matches", G_CALLBACK(+[](WebKitFindController*, guint count, gpointer data) {
                         auto& p = partsOf(data);
                         showCount(p, findMatchText(true, count, kFindMatchLimit));
                     }),
                     parts);
    g_signal_connect(find, "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, gpointer data) {
                         auto& p = partsOf(data);
                         if (p.searching) showCount(p, findMatchText(true, 0, kFindMatchLimit));
                     }),
                     parts);

    // The view may go before its area (the page closed it): the parts stay
    // with nothing to act on.
    g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto& p = partsOf(data);
                         hideStuck(p);
                         closeFind(p, false);
                         forgetView(p);
                     }),
                     parts);
    g_signal_connect(area, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* p = static_cast<BrowserParts*>(data);
                         if (p->stuckTimer) g_source_remove(p->stuckTimer);
                         forgetView(*p);
                         g_signal_handler_disconnect(p->window, p->windowKeys);
                         g_signal_handler_disconnect(g_network_monitor_get_default(), p->network);
                         g_signal_handlers_disconnect_by_data(p->area, p);
                         delete p;
                     }),
                     parts);
}

}  // namespace pelo::host::gtk
