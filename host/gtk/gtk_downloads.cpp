#include "host/gtk/gtk_downloads.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "host/browser/downloads.hpp"
#include "host/gtk/gtk_style.hpp"

namespace pelo::host::gtk {

namespace {

constexpr const char* kAreaName = "pelo-download-area";
constexpr const char* kListKey = "pelo-download-list";
constexpr const char* kStateKey = "pelo-download-state";
constexpr const char* kRowKey = "pelo-download-row";
// Notices shown at once in a window; a new one sends the oldest away (its
// download goes on).
constexpr unsigned kMaxNotices = 4;

// The destinations of downloads still running: taken, though the engine may
// not have made their files yet.
std::set<std::string>& runningPaths() {
    static auto* paths = new std::set<std::string>;
    return *paths;
}

// What the shell keeps on a download (as its object data).
struct DownloadState {
    std::string reserved;  // the destination, while it is in runningPaths()
    std::string problem;   // why the shell stopped the download

    ~DownloadState() { release(); }
    void release() {
        if (!reserved.empty()) runningPaths().erase(std::exchange(reserved, {}));
    }
};

DownloadState& stateOf(WebKitDownload* download) {
    auto* state = static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
    if (!state) {
        state = new DownloadState;
        g_object_set_data_full(G_OBJECT(download), kStateKey, state,
                               [](gpointer p) { delete static_cast<DownloadState*>(p); });
    }
    return *state;
}

// A path no file, folder or link has (a dangling link counts as taken).
bool pathTaken(const std::string& path) {
    if (runningPaths().contains(path)) return true;
    struct stat info;
    return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// The download's file in the Downloads folder, as the engine wants it (a
// file URI); the engine still refuses to replace a file that appears
// meanwhile. The download is stopped, with the reason kept for its notice,
// when there is no such place.
gboolean decideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
    DownloadState& state = stateOf(download);
    auto stop = [&](std::string why) {
        state.problem = std::move(why);
        webkit_download_cancel(download);
        return TRUE;
    };
    const char* userDir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const char* home = g_get_home_dir();
    auto folder = downloadsFolder(userDir ? std::optional<std::string>(userDir) : std::nullopt, home ? home : "");
    if (!folder) return stop(folder.error().message);
    if (g_mkdir_with_parents(folder->c_str(), 0755) != 0) {
        const int code = errno;
        return stop("cannot make the folder " + *folder + ": " + g_strerror(code));
    }
    const std::string base = *folder == "/" ? "" : *folder;
    const std::string plain = plainDownloadName(suggested ? suggested : "");
    auto name = freeFileName(plain, [&](const std::string& candidate) { return pathTaken(base + "/" + candidate); });
    if (!name) return stop("no free name for " + plain + " in " + *folder);
    const std::string path = base + "/" + *name;
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        std::string why = error->message;
        g_error_free(error);
        return stop(why);
    }
    state.release();
    state.reserved = path;
    runningPaths().insert(path);
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

// A download that has ended has its file, or none: its name is free again
// unless the file is there.
void downloadFinished(WebKitDownload* download, gpointer) { stateOf(download).release(); }
void downloadFailed(WebKitDownload* download, GError*, gpointer) { stateOf(download).release(); }

// ---- notices ------------------------------------------------------------------

// One download's notice; the row widget owns it.
struct Notice {
    GtkWidget* row = nullptr;
    GtkWidget* name = nullptr;
    GtkWidget* status = nullptr;
    GtkWidget* progress = nullptr;
    GtkWidget* open = nullptr;
    WebKitDownload* download = nullptr;  // a reference, until the row goes
    std::string folder;                  // where the file is, once known
    bool ended = false;
};

Notice& noticeOf(gpointer data) { return *static_cast<Notice*>(data); }

std::string sizeText(guint64 bytes) {
    gchar* text = g_format_size(bytes);
    std::string out = text;
    g_free(text);
    return out;
}

void setText(GtkWidget* label, const std::string& text) {
    if (text != gtk_label_get_text(GTK_LABEL(label))) gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

void noticeDestination(WebKitDownload*, gchar* destination, gpointer data) {
    Notice& notice = noticeOf(data);
    gchar* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
    if (!path) return;
    gchar* name = g_path_get_basename(path);
    gchar* folder = g_path_get_dirname(path);
    gchar* shown = g_filename_display_name(name);
    setText(notice.name, shown);
    gtk_widget_set_tooltip_text(notice.name, path);
    notice.folder = folder;
    gtk_widget_set_sensitive(notice.open, TRUE);
    g_free(shown);
    g_free(folder);
    g_free(name);
    g_free(path);
}

void noticeProgress(WebKitDownload* download, guint64, gpointer data) {
    Notice& notice = noticeOf(data);
    if (notice.ended) return;
    const guint64 received = webkit_download_get_received_data_length(download);
    WebKitURIResponse* response = webkit_download_get_response(download);
    const guint64 total = response ? webkit_uri_response_get_content_length(response) : 0;
    setText(notice.status, total ? "Downloading: " + sizeText(received) + " of " + sizeText(total)
                                 : "Downloading: " + sizeText(received));
    if (total) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(notice.progress), webkit_download_get_estimated_progress(download));
    else gtk_progress_bar_pulse(GTK_PROGRESS_BAR(notice.progress));
}

void noticeFailed(WebKitDownload* download, GError* error, gpointer data) {
    Notice& notice = noticeOf(data);
    notice.ended = true;
    const std::string& problem = stateOf(download).problem;
    setText(notice.status, "Failed: " + (problem.empty() ? std::string(error ? error->message : "unknown error") : problem));
    gtk_widget_hide(notice.progress);
}

// Also after a failure, which came first.
void noticeFinished(WebKitDownload* download, gpointer data) {
    Notice& notice = noticeOf(data);
    if (notice.ended) return;
    notice.ended = true;
    setText(notice.status, "Saved: " + sizeText(webkit_download_get_received_data_length(download)));
    gtk_widget_hide(notice.progress);
}

void openFolder(GtkButton*, gpointer data) {
    Notice& notice = noticeOf(data);
    if (notice.folder.empty()) return;
    gchar* uri = g_filename_to_uri(notice.folder.c_str(), nullptr, nullptr);
    if (!uri) return;
    // Without a parent window: with one, GTK 3 leaks a small string it makes
    // for it (seen with LeakSanitizer). The folder opens on the default
    // display either way.
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(nullptr, uri, gtk_get_current_event_time(), &error)) {
        setText(notice.status, std::string("Cannot open the folder: ") + (error ? error->message : "unknown error"));
        if (error) g_error_free(error);
    }
    g_free(uri);
}

void noticeGone(GtkWidget*, gpointer data) {
    Notice& notice = noticeOf(data);
    if (!notice.download) return;
    g_signal_handlers_disconnect_by_data(notice.download, &notice);
    g_object_unref(std::exchange(notice.download, nullptr));
}

// The column of notices of the window that shows `view`; nullptr when the
// view is in none (gone, or never in a window).
GtkWidget* noticeListOf(WebKitWebView* view) {
    for (GtkWidget* w = view ? gtk_widget_get_parent(GTK_WIDGET(view)) : nullptr; w; w = gtk_widget_get_parent(w))
        if (GTK_IS_OVERLAY(w) && g_strcmp0(gtk_widget_get_name(w), kAreaName) == 0)
            return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(w), kListKey));
    return nullptr;
}

// A name for the notice before the download has its file: the last step of
// its address, unless that is a blob's or a data address's inner text.
std::string provisionalName(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!address || g_str_has_prefix(address, "blob:") || g_str_has_prefix(address, "data:"))
        return std::string(kFallbackDownloadName);
    std::string uri = address;
    return plainDownloadName(uri.substr(0, uri.find_first_of("?#")));
}

GtkWidget* namedLabel(const char* name, const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_widget_set_name(label, name);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
    gtk_label_set_width_chars(GTK_LABEL(label), 28);
    return label;
}

// Takes a notice away. When it held the window's focus (its Close button
// pressed from the keyboard), the focus goes back to the web view: GTK leaves
// a window whose focus widget is destroyed with no focus at all, and typed
// keys would go nowhere until a click.
void dismissNotice(GtkWidget* row) {
    GtkWidget* top = gtk_widget_get_toplevel(row);
    GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    const bool heldFocus = focus && (focus == row || gtk_widget_is_ancestor(focus, row));
    GtkWidget* view = nullptr;
    for (GtkWidget* w = gtk_widget_get_parent(row); w && heldFocus; w = gtk_widget_get_parent(w))
        if (GTK_IS_OVERLAY(w) && g_strcmp0(gtk_widget_get_name(w), kAreaName) == 0) view = gtk_bin_get_child(GTK_BIN(w));
    if (view) g_object_ref(view);
    gtk_widget_destroy(row);
    if (!view) return;
    if (gtk_widget_get_toplevel(view) == top) gtk_widget_grab_focus(view);
    g_object_unref(view);
}

void addNotice(GtkWidget* list, WebKitDownload* download) {
    GList* rows = gtk_container_get_children(GTK_CONTAINER(list));
    const unsigned count = g_list_length(rows);
    if (count >= kMaxNotices) dismissNotice(GTK_WIDGET(rows->data));
    g_list_free(rows);

    auto* notice = new Notice;
    notice->download = WEBKIT_DOWNLOAD(g_object_ref(download));
    notice->row = gtk_frame_new(nullptr);
    gtk_widget_set_name(notice->row, kDownloadRowName);
    g_object_set_data_full(G_OBJECT(notice->row), kRowKey, notice, [](gpointer p) { delete static_cast<Notice*>(p); });

    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    notice->name = namedLabel(kDownloadFileName, provisionalName(download));
    PangoAttrList* bold = pango_attr_list_new();
    pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(notice->name), bold);
    pango_attr_list_unref(bold);
    notice->status = namedLabel(kDownloadStatusName, "Starting");
    gtk_style_context_add_class(gtk_widget_get_style_context(notice->status), "dim-label");
    notice->progress = gtk_progress_bar_new();
    gtk_widget_set_name(notice->progress, kDownloadProgressName);
    gtk_box_pack_start(GTK_BOX(text), notice->name, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(text), notice->status, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(text), notice->progress, FALSE, FALSE, 0);

    notice->open = gtk_button_new_with_label("Open folder");
    gtk_widget_set_name(notice->open, kDownloadOpenName);
    gtk_widget_set_valign(notice->open, GTK_ALIGN_CENTER);
    gtk_widget_set_sensitive(notice->open, FALSE);
    gtk_widget_set_tooltip_text(notice->open, "Show the folder the file is saved in");
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
    gtk_widget_set_name(close, kDownloadCloseName);
    gtk_widget_set_valign(close, GTK_ALIGN_CENTER);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(close, "Close this notice (the download goes on)");

    gtk_box_pack_start(GTK_BOX(line), text, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(line), notice->open, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(line), close, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(notice->row), line);

    g_signal_connect(notice->open, "clicked", G_CALLBACK(openFolder), notice);
    g_signal_connect_swapped(close, "clicked", G_CALLBACK(dismissNotice), notice->row);
    g_signal_connect(notice->row, "destroy", G_CALLBACK(noticeGone), notice);
    g_signal_connect(download, "created-destination", G_CALLBACK(noticeDestination), notice);
    g_signal_connect(download, "received-data", G_CALLBACK(noticeProgress), notice);
    g_signal_connect(download, "failed", G_CALLBACK(noticeFailed), notice);
    g_signal_connect(download, "finished", G_CALLBACK(noticeFinished), notice);

    gtk_box_pack_start(GTK_BOX(list), notice->row, FALSE, FALSE, 0);
    gtk_widget_show_all(notice->row);
    gtk_widget_show(list);
}

void downloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    webkit_download_set_allow_overwrite(download, FALSE);
    g_signal_connect(download, "decide-destination", G_CALLBACK(decideDestination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(downloadFailed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(downloadFinished), nullptr);
    if (GtkWidget* list = noticeListOf(webkit_download_get_web_view(download))) addNotice(list, download);
}

// The notices' looks: a raised card over the page.
constexpr const char* kNoticeStyle =
    "frame#pelo-download {"
    "  background-color: @theme_bg_color;"
    "  border: 1px solid @borders;"
    "  border-radius: 6px;"
    "  box-shadow: 0 1px 3px alpha(black, 0.25);"
    "  padding: 8px 6px 8px 12px;"
    "}"
    "frame#pelo-download > border { border: none; }"
    "#pelo-download-progress progress, #pelo-download-progress trough { min-height: 4px; }";

void installStyle() { addScreenStyleOnce(kNoticeStyle); }

}  // namespace

void handleDownloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(downloadStarted), nullptr);
}

GtkWidget* downloadArea(GtkWidget* view) {
    installStyle();
    GtkWidget* area = gtk_overlay_new();
    gtk_widget_set_name(area, kAreaName);
    gtk_container_add(GTK_CONTAINER(area), view);
    GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_name(list, kDownloadListName);
    gtk_widget_set_halign(list, GTK_ALIGN_END);
    gtk_widget_set_valign(list, GTK_ALIGN_END);
    gtk_widget_set_margin_end(list, 12);
    gtk_widget_set_margin_bottom(list, 12);
    // Shown with its first notice, hidden again when the last one goes.
    gtk_widget_set_no_show_all(list, TRUE);
    g_signal_connect_after(list, "remove", G_CALLBACK(+[](GtkContainer* box, GtkWidget*, gpointer) {
                               GList* rows = gtk_container_get_children(box);
                               if (!rows) gtk_widget_hide(GTK_WIDGET(box));
                               g_list_free(rows);
                           }),
                           nullptr);
    gtk_overlay_add_overlay(GTK_OVERLAY(area), list);
    g_object_set_data(G_OBJECT(area), kListKey, list);
    return area;
}

}  // namespace pelo::host::gtk
