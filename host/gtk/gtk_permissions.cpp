/*
 * Settles the permission requests of a web view, either at once from a book of kept answers or by
 * asking through an info bar. The book hangs on the web context as object data and is shared by
 * contexts with the same key; the bar's state hangs on the bar widget and is handed to the signal
 * handlers. A request that needs the person joins a queue whose front is the one shown, and leaves
 * it when it is answered. handlePermissions has to run on the context before requests arrive,
 * since without a book they are refused.
 */
#include "host/gtk/gtk_permissions.hpp"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/browser/permissions.hpp"

namespace pelo::host::gtk {

namespace {

constexpr const char* kBookKey = "pelo-permission-book";
constexpr const char* kPromptsKey = "pelo-permission-prompts";

// The books of the run, by profile: a private profile's answers last as long
// as the run, not only as long as its web context.
std::map<std::string, std::shared_ptr<PermissionBook>>& books() {
    // Allocated once and not freed, so no book is destroyed while the process exits.
    static auto* table = new std::map<std::string, std::shared_ptr<PermissionBook>>;
    return *table;
}

void reportOnce(const std::string& text) {
    static auto* said = new std::set<std::string>;
    // insert().second is true only for a text not yet in the set, so a failure that repeats with
    // the same message prints one line.
    if (said->insert(text).second) std::fprintf(stderr, "vantorel-pelo: %s\n", text.c_str());
}

// Gives a borrowed pointer, or null when the view's context has no book; callers have to check for
// that.
PermissionBook* bookOf(WebKitWebView* view) {
    WebKitWebContext* context = webkit_web_view_get_context(view);
    auto* book = context ? static_cast<std::shared_ptr<PermissionBook>*>(g_object_get_data(G_OBJECT(context), kBookKey))
                         : nullptr;
    return book ? book->get() : nullptr;
}

// Gives an empty string when there is no address or no origin text, which onPermissionRequest then
// puts to isPermissionOrigin before using it.
std::string originOf(const char* uri) {
    if (!uri) return {};
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    if (!origin) return {};
    gchar* text = webkit_security_origin_to_string(origin);
    std::string out = text ? text : "";
    g_free(text);
    webkit_security_origin_unref(origin);
    return out;
}

// One request waiting for the person.
struct Pending {
    // Taken in onPermissionRequest and given up in answer(). Nothing releases it when a Pending is
    // merely destroyed.
    WebKitPermissionRequest* request = nullptr;  // a reference
    std::string origin;
    std::vector<PermissionKind> kinds;
    // Filled for storage access with the domain that asks; empty for the other kinds.
    std::string site;
};

// The bar of one web view and its queue; the bar widget owns it.
struct Prompts {
    GtkWidget* bar = nullptr;
    GtkWidget* text = nullptr;
    GtkWidget* allow = nullptr;
    GtkWidget* block = nullptr;
    WebKitWebView* view = nullptr;  // until either goes
    std::deque<Pending> queue;
    // Tells showNext whether the bar is just appearing or moving on to its next request, which
    // decides who gets the focus.
    bool shown = false;
};

// Settles the request and drops its reference. The pointer is null afterwards, so a Pending can go
// through here once.
void answer(Pending& pending, bool granted) {
    if (granted) webkit_permission_request_allow(pending.request);
    else webkit_permission_request_deny(pending.request);
    g_object_unref(std::exchange(pending.request, nullptr));
}

void focusView(Prompts& p) {
    if (p.view && gtk_widget_get_toplevel(GTK_WIDGET(p.view)) == gtk_widget_get_toplevel(p.bar))
        gtk_widget_grab_focus(GTK_WIDGET(p.view));
}

// Shows the first request still waiting, answering from the book those a
// new answer has decided meanwhile; hides the bar when none is left.
void showNext(Prompts& p) {
    PermissionBook* book = p.view ? bookOf(p.view) : nullptr;
    // For example, a page asks for the camera twice: Allow on the first is remembered, so the
    // second reads Granted here and is answered without being shown. After a close nothing was
    // remembered, so the second still reads Prompt and the loop stops at it. Without a book every
    // state counts as Denied and the queue empties.
    while (!p.queue.empty()) {
        Pending& first = p.queue.front();
        const PermissionState state =
            book ? book->store().state(first.origin, first.kinds, first.site) : PermissionState::Denied;
        if (state == PermissionState::Prompt) break;
        answer(first, state == PermissionState::Granted);
        p.queue.pop_front();
    }
    GtkWidget* top = gtk_widget_get_toplevel(p.bar);
    // The focus is read before the bar is hidden, because hiding a widget that contains the focus
    // makes the window lose it.
    GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    const bool barHasFocus = focus && gtk_widget_is_ancestor(focus, p.bar);
    if (p.queue.empty()) {
        p.shown = false;
        gtk_widget_hide(p.bar);
        if (barHasFocus) focusView(p);
        return;
    }
    const Pending& first = p.queue.front();
    const std::string text = permissionPromptText(first.origin, first.kinds, first.site);
    gtk_label_set_text(GTK_LABEL(p.text), text.c_str());
    if (AtkObject* accessible = gtk_widget_get_accessible(p.bar)) atk_object_set_name(accessible, text.c_str());
    gtk_widget_show(p.bar);
    // The bar takes the keyboard when it appears (on Block: a key pressed by
    // mistake grants nothing), unless the person is elsewhere in the window.
    const bool viewHasFocus = !focus || focus == GTK_WIDGET(p.view);
    // A bar already up gets the focus again only if it had it. It then moves from Allow to Block,
    // so that pressing the same key twice does not also grant the next request.
    if (!p.shown || barHasFocus) {
        if (viewHasFocus || barHasFocus) gtk_widget_grab_focus(p.block);
    }
    p.shown = true;
}

// The person's answer to the request shown; kept unless `keep` is false
// (the bar closed).
void answerShown(Prompts& p, bool granted, bool keep) {
    if (p.queue.empty()) return;
    // Taken out of the queue first, so that showNext finds the following request at the front.
    Pending first = std::move(p.queue.front());
    p.queue.pop_front();
    if (keep)
        if (PermissionBook* book = p.view ? bookOf(p.view) : nullptr)
            if (auto kept = book->remember(first.origin, first.kinds, granted, first.site); !kept)
                reportOnce("cannot keep a permission answer: " + kept.error().message);
    // The page gets its answer even when remember() failed. showNext has to come after remember(),
    // as it reads the book to settle the other requests.
    answer(first, granted);
    showNext(p);
}

// Every request waiting is blocked, nothing kept: a new document, the view
// or the bar gone.
void blockAll(Prompts& p) {
    // The exchange empties the queue before the first answer goes out, so showNext below finds
    // nothing waiting and just hides the bar and returns the focus.
    for (auto& pending : std::exchange(p.queue, {})) answer(pending, false);
    if (p.bar && p.shown) showNext(p);
}

// Works out the kinds and the site, then refuses, answers from the book or queues. TRUE tells
// WebKit that the request is taken care of, also while it waits in the queue; FALSE passes it on
// to the default handling.
gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    auto& p = *static_cast<Prompts*>(data);
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    Pending pending;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
        pending.kinds = {PermissionKind::Geolocation};
    } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Sharing the screen is not offered.
        if (webkit_user_media_permission_is_for_display_device(media)) {
            webkit_permission_request_deny(request);
            return TRUE;
        }
        // One request can want both devices; it then carries two kinds that a single answer
        // settles. If it wants neither, the kinds stay empty and the check below refuses it.
        if (webkit_user_media_permission_is_for_video_device(media)) pending.kinds.push_back(PermissionKind::Camera);
        if (webkit_user_media_permission_is_for_audio_device(media)) pending.kinds.push_back(PermissionKind::Microphone);
    } else if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        pending.kinds = {PermissionKind::ClipboardRead};
    } else if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
        auto* access = WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request);
        const char* site = webkit_website_data_access_permission_request_get_requesting_domain(access);
        pending.kinds = {PermissionKind::StorageAccess};
        pending.site = site ? site : "";
    } else {
        return FALSE;  // the engine's own answer (a refusal)
    }
    // Answers are filed under the page shown in the view; for storage access the embedded site
    // that asks is told apart by `site`.
    pending.origin = originOf(webkit_web_view_get_uri(view));
    PermissionBook* book = bookOf(view);
    // What cannot be named to the person, or kept, is refused.
    if (!book || pending.kinds.empty() || !isPermissionOrigin(pending.origin) ||
        (!pending.site.empty() && !isPermissionSite(pending.site))) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    switch (book->store().state(pending.origin, pending.kinds, pending.site)) {
    case PermissionState::Granted: webkit_permission_request_allow(request); return TRUE;
    case PermissionState::Denied: webkit_permission_request_deny(request); return TRUE;
    case PermissionState::Prompt: break;
    }
    // The request outlives this handler, so the queue holds its own reference until answer().
    pending.request = WEBKIT_PERMISSION_REQUEST(g_object_ref(request));
    p.queue.push_back(std::move(pending));
    // With more than one waiting, the bar already shows the front request, and showNext reaches
    // this one in its turn.
    if (p.queue.size() == 1) showNext(p);
    return TRUE;
}

gboolean onPermissionQuery(WebKitWebView* view, WebKitPermissionStateQuery* query, gpointer) {
    const char* name = webkit_permission_state_query_get_name(query);
    // Matches onPermissionRequest, which refuses notifications without asking.
    if (g_strcmp0(name, "notifications") == 0) {
        webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
        return TRUE;
    }
    const auto kind = permissionKindFromName(name ? name : "");
    // Another site's data is asked for by the embedded site on a page of
    // another origin, which the query does not say: the engine answers it.
    if (!kind || *kind == PermissionKind::StorageAccess) return FALSE;
    WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
    gchar* text = origin ? webkit_security_origin_to_string(origin) : nullptr;
    const std::string asking = text ? text : "";
    // The text is our copy to free, whereas the origin belongs to the query and is not released
    // here.
    g_free(text);
    PermissionBook* book = bookOf(view);
    const PermissionState state = book ? book->store().state(PermissionKey{asking, *kind, ""}) : PermissionState::Prompt;
    webkit_permission_state_query_finish(query, state == PermissionState::Granted  ? WEBKIT_PERMISSION_STATE_GRANTED
                                                : state == PermissionState::Denied ? WEBKIT_PERMISSION_STATE_DENIED
                                                                                   : WEBKIT_PERMISSION_STATE_PROMPT);
    return TRUE;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Commit is the moment the new document replaces the old one. Earlier load events leave the
    // old page in place, and its questions with it.
    if (event == WEBKIT_LOAD_COMMITTED) blockAll(*static_cast<Prompts*>(data));
}

void onViewGone(GtkWidget*, gpointer data) {
    auto& p = *static_cast<Prompts*>(data);
    if (!p.view) return;
    // Removes all the handlers connected with this Prompts at once. The view is cleared before
    // blockAll, so that nothing there looks up a book or moves the focus through a view being
    // destroyed.
    g_signal_handlers_disconnect_by_data(p.view, &p);
    p.view = nullptr;
    blockAll(p);
}

void onBarGone(GtkWidget*, gpointer data) {
    auto& p = *static_cast<Prompts*>(data);
    if (p.view) {
        // The view may live longer than the bar, and Prompts is deleted with the bar: a handler
        // left connected would be called with a dangling pointer.
        g_signal_handlers_disconnect_by_data(p.view, &p);
        p.view = nullptr;
    }
    p.bar = nullptr;
    for (auto& pending : std::exchange(p.queue, {})) answer(pending, false);
}

GtkWidget* barButton(const char* label, const char* name, const char* tooltip) {
    GtkWidget* button = gtk_button_new_with_mnemonic(label);
    gtk_widget_set_name(button, name);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    gtk_widget_set_tooltip_text(button, tooltip);
    return button;
}

}  // namespace

void handlePermissions(WebKitWebContext* context, const std::optional<std::string>& folder, bool incognito) {
    std::optional<std::filesystem::path> file;
    std::string key;
    if (incognito || !folder) {
        // Keys for a folder "/p": "private:/p" when incognito, "stored:/p/permissions.json"
        // otherwise. With no folder they are "private:" and "memory:", and `file` stays empty, so
        // the book is given no file.
        key = std::string(incognito ? "private:" : "memory:") + folder.value_or("");
    } else {
        file = std::filesystem::path(*folder) / kPermissionFileName;
        key = "stored:" + file->string();
    }
    // A reference into the table: a new key yields a null pointer here, and the assignment below
    // fills that entry for later contexts.
    auto& book = books()[key];
    if (!book) {
        book = std::make_shared<PermissionBook>(file);
        if (book->loadProblem())
            reportOnce("the kept permission answers in " + file->string() + " are damaged (" + *book->loadProblem() +
                       "); starting with none kept, and every page asks again");
    }
    // The context holds its own shared_ptr on the heap, deleted along with it. The copy in the
    // table keeps the book, so a later context with the same key finds the answers again.
    g_object_set_data_full(G_OBJECT(context), kBookKey, new std::shared_ptr<PermissionBook>(book),
                           [](gpointer p) { delete static_cast<std::shared_ptr<PermissionBook>*>(p); });
}

void addPermissionBar(GtkBox* content, WebKitWebView* view) {
    auto* p = new Prompts;
    p->view = view;
    p->bar = gtk_info_bar_new();
    gtk_widget_set_name(p->bar, kPermissionBarName);
    gtk_info_bar_set_message_type(GTK_INFO_BAR(p->bar), GTK_MESSAGE_QUESTION);
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(p->bar), TRUE);
    // From here the bar owns the Prompts. It is freed when the bar is finalized, which comes after
    // "destroy" has run onBarGone.
    g_object_set_data_full(G_OBJECT(p->bar), kPromptsKey, p, [](gpointer data) { delete static_cast<Prompts*>(data); });

    p->text = gtk_label_new("");
    gtk_widget_set_name(p->text, kPermissionTextName);
    gtk_label_set_xalign(GTK_LABEL(p->text), 0);
    gtk_label_set_line_wrap(GTK_LABEL(p->text), TRUE);
    gtk_label_set_selectable(GTK_LABEL(p->text), FALSE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(p->bar))), p->text);
    p->allow = barButton("_Allow", kPermissionAllowName, "Let the page use it");
    p->block = barButton("_Block", kPermissionBlockName, "Refuse, now and when the page asks again");
    GtkWidget* actions = gtk_info_bar_get_action_area(GTK_INFO_BAR(p->bar));
    gtk_container_add(GTK_CONTAINER(actions), p->allow);
    gtk_container_add(GTK_CONTAINER(actions), p->block);
    // Both buttons answer through "clicked" and are added to the action area as plain widgets, so
    // the "response" handler below has only closing to deal with.
    g_signal_connect(p->allow, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         answerShown(*static_cast<Prompts*>(data), true, true);
                     }),
                     p);
    g_signal_connect(p->block, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         answerShown(*static_cast<Prompts*>(data), false, true);
                     }),
                     p);
    // The close button and Escape: blocked this once.
    g_signal_connect(p->bar, "response", G_CALLBACK(+[](GtkInfoBar*, gint response, gpointer data) {
                         if (response == GTK_RESPONSE_CLOSE) answerShown(*static_cast<Prompts*>(data), false, false);
                     }),
                     p);
    if (AtkObject* accessible = gtk_widget_get_accessible(p->bar)) atk_object_set_role(accessible, ATK_ROLE_ALERT);
    // Hidden while nothing is asked, also when the window shows its content.
    gtk_widget_show_all(p->bar);
    gtk_widget_hide(p->bar);
    // Set after show_all, which would otherwise skip the bar and leave its children hidden. With
    // the children visible, showNext needs to show just the bar itself.
    gtk_widget_set_no_show_all(p->bar, TRUE);
    g_signal_connect(p->bar, "destroy", G_CALLBACK(onBarGone), p);

    g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), p);
    g_signal_connect(view, "query-permission-state", G_CALLBACK(onPermissionQuery), p);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), p);
    g_signal_connect(view, "destroy", G_CALLBACK(onViewGone), p);

    // Above the part of the content that holds the view.
    GtkWidget* holder = GTK_WIDGET(view);
    while (holder && gtk_widget_get_parent(holder) != GTK_WIDGET(content)) holder = gtk_widget_get_parent(holder);
    gtk_box_pack_start(content, p->bar, FALSE, FALSE, 0);
    // Null when the view is not inside `content`; the bar then stays where it was packed, at the
    // end.
    if (holder) {
        GValue position = G_VALUE_INIT;
        g_value_init(&position, G_TYPE_INT);
        gtk_container_child_get_property(GTK_CONTAINER(content), holder, "position", &position);
        // Taking the holder's position pushes the holder down by one: with the holder at 1 of two
        // children, the bar moves from 2 to 1 and the holder ends at 2.
        gtk_box_reorder_child(content, p->bar, g_value_get_int(&position));
        g_value_unset(&position);
    }
}

// Clears the book itself, so the answers go for every context that shares it. Requests already
// waiting in a bar stay there for the person to answer.
void forgetPermissionAnswers(WebKitWebView* view) {
    if (PermissionBook* book = bookOf(view))
        if (auto cleared = book->clear(); !cleared) reportOnce("cannot forget the permission answers: " + cleared.error().message);
}

}  // namespace pelo::host::gtk
