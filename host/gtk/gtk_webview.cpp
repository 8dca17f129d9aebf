#include "host/gtk/gtk_webview.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "base/url.hpp"
#include "context/color.hpp"
#include "context/window_settings.hpp"
#include "host/common/body_reader.hpp"
#include "host/common/profile.hpp"
#include "host/gtk/gtk_page_setup.hpp"
#include "host/gtk/gtk_permissions.hpp"
#include "host/common/webview_options.hpp"

namespace pelo::host::gtk {

namespace {

constexpr const char* kWebViewKey = "pelo-webview";
constexpr const char* kSchemesKey = "pelo-schemes";

// Work for the UI thread from any thread, in the order it was handed over:
// one queue under one mutex (which the thread sanitizer sees), drained by
// one idle source at a time. A burst of answers from the worker threads
// costs one wake-up of the loop and one source, not one of each per answer.
// It is never destroyed: a worker may still hand work over while the
// program ends, and work the loop never ran is dropped with the process.
class UiQueue {
public:
    static UiQueue& instance() {
        static UiQueue* queue = new UiQueue;
        return *queue;
    }

    void post(std::move_only_function<void()> work) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(work));
        if (scheduled_) return;
        scheduled_ = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, drain, this, nullptr);
    }

private:
    // Runs what was queued when it began; work queued meanwhile schedules
    // the next pass, so that the loop's own events are not starved.
    static gboolean drain(gpointer data) {
        auto& self = *static_cast<UiQueue*>(data);
        std::vector<std::move_only_function<void()>> jobs;
        {
            std::lock_guard lock(self.mutex_);
            jobs.swap(self.jobs_);
            self.scheduled_ = false;
        }
        for (auto& job : jobs) job();
        return G_SOURCE_REMOVE;
    }

    std::mutex mutex_;
    std::vector<std::move_only_function<void()>> jobs_;
    bool scheduled_ = false;
};

// Runs `work` on the UI thread; any thread.
template <class F>
void onUi(F work) {
    UiQueue::instance().post(std::move(work));
}

// A scheme request waiting for its one response. The answer takes the
// request over; when every copy of the responder is gone without one, the
// request is failed, so that the engine does not wait for it forever.
struct PendingRequest {
    WebKitURISchemeRequest* request;  // null once the answer has taken it
    std::atomic<bool> answered{false};

    explicit PendingRequest(WebKitURISchemeRequest* r) : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))) {}
    ~PendingRequest() {
        WebKitURISchemeRequest* r = request;
        if (!r) return;
        onUi([r] {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "no answer");
            webkit_uri_scheme_request_finish_error(r, error);
            g_error_free(error);
            g_object_unref(r);
        });
    }
};

void finish(WebKitURISchemeRequest* request, HttpResponse response) {
    auto* body = new std::string(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(reply, value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply, headers);
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The request's body; its declared length, when there is one, sizes the
// string up front.
std::string readBody(WebKitURISchemeRequest* request, const Headers& headers) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return {};
    std::optional<unsigned long long> declared;
    if (const std::string* length = findHeader(headers, "Content-Length")) {
        unsigned long long value = 0;
        auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), value);
        if (ec == std::errc() && end == length->data() + length->size()) declared = value;
    }
    std::string body = readWholeBody(declared, [stream](char* data, std::size_t room) -> long long {
        return g_input_stream_read(stream, data, room, nullptr, nullptr);
    });
    g_object_unref(stream);
    return body;
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    const std::string scheme = static_cast<const char*>(data);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* impl = view ? static_cast<GtkWebViewImpl*>(g_object_get_data(G_OBJECT(view), kWebViewKey)) : nullptr;
    const SchemeHandler* handler = nullptr;
    if (impl)
        for (const auto& [name, h] : impl->setup().schemes)
            if (name == scheme) handler = &h;
    if (!handler) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "failed to acquire webview reference");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }

    HttpRequest http;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    http.method = method ? method : "GET";
    http.url = webkit_uri_scheme_request_get_uri(request);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer out) {
                static_cast<Headers*>(out)->emplace_back(name, value);
            },
            &http.headers);
    }
    http.body = readBody(request, http.headers);

    auto pending = std::make_shared<PendingRequest>(request);
    // An answer given on the UI thread (a refusal, a preflight) finishes the
    // request at once; one from a command's thread is handed over in one job
    // that also drops the request's reference.
    Responder responder = [pending](HttpResponse response) {
        if (pending->answered.exchange(true)) return;
        WebKitURISchemeRequest* r = std::exchange(pending->request, nullptr);
        auto answer = [r, response = std::move(response)]() mutable {
            finish(r, std::move(response));
            g_object_unref(r);
        };
        if (g_main_context_is_owner(g_main_context_default()))
            answer();
        else
            onUi(std::move(answer));
    };
    (*handler)(impl->label(), std::move(http), std::move(responder));
}

constexpr const char* kProxyKey = "pelo-proxy";
constexpr std::int64_t kMaxExtent = 32767;  // the largest window side X11 accepts

// Physical to logical pixels, rounded, within what a window can take.
int logicalPixels(std::int64_t physical, int scale) {
    const double logical = std::floor(static_cast<double>(physical) / std::max(scale, 1) + 0.5);
    return static_cast<int>(std::clamp<double>(logical, -kMaxExtent, kMaxExtent));
}

GdkAtom uriListAtom() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag that another program started and that carries a list of URIs.
bool outsideUriDrag(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context)) return false;
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
        if (GDK_POINTER_TO_ATOM(target->data) == uriListAtom()) return true;
    return false;
}

std::vector<std::string> filePaths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return paths;
    for (gchar** uri = uris; *uri; ++uri) {
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    return paths;
}

// Same scheme, host and port; URLs without a host are never the same origin.
bool sameOrigin(const std::string& a, const std::string& b) {
    auto x = parseUrl(a);
    auto y = parseUrl(b);
    return x && y && x->hasHost() && y->hasHost() && x->scheme == y->scheme && x->host == y->host &&
           x->port == y->port;
}

// The class of our web views: a WebKitWebView that can sit at a position and
// size of its own inside the area its container gives it.
struct PeloWebView {
    WebKitWebView parent;
};
struct PeloWebViewClass {
    WebKitWebViewClass parent;
};
GtkWidgetClass* webViewWidgetClass = nullptr;

}  // namespace

void allocateView(GtkWidget* widget, GtkAllocation* slot) {
    GtkAllocation allocation = *slot;
    if (auto* self = static_cast<GtkWebViewImpl*>(g_object_get_data(G_OBJECT(widget), kWebViewKey))) {
        const bool resized =
            self->haveSlot_ && (slot->width != self->slot_.width || slot->height != self->slot_.height);
        self->slot_ = *slot;
        self->haveSlot_ = true;
        if (resized && self->autoResize_) self->placed_ = false;  // fill the new area again
        if (self->placed_) {
            // Beyond the right and bottom edges the window clips the view; a
            // negative position is drawn at the edge instead, so that the view
            // never covers what the window shows above or left of its content.
            const int scale = self->scale();
            allocation.x = slot->x + std::max(0, logicalPixels(self->placedAt_.x, scale));
            allocation.y = slot->y + std::max(0, logicalPixels(self->placedAt_.y, scale));
            allocation.width = std::max(1, logicalPixels(self->placedSize_.width, scale));
            allocation.height = std::max(1, logicalPixels(self->placedSize_.height, scale));
        }
    }
    webViewWidgetClass->size_allocate(widget, &allocation);
}

namespace {

GType webViewType() {
    static GType type = 0;
    if (!type) {
        type = g_type_register_static_simple(
            WEBKIT_TYPE_WEB_VIEW, "PeloWebView", sizeof(PeloWebViewClass),
            [](gpointer klass, gpointer) {
                webViewWidgetClass = GTK_WIDGET_CLASS(g_type_class_peek_parent(klass));
                GTK_WIDGET_CLASS(klass)->size_allocate = allocateView;
            },
            sizeof(PeloWebView), nullptr, GTypeFlags(0));
    }
    return type;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);  // new windows open nothing
        return TRUE;
    }
    return FALSE;
}

GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void onPageClose(WebKitWebView* view, gpointer) {
    // The page closed itself: the web view goes, the window stays.
    gtk_widget_destroy(GTK_WIDGET(view));
}

GtkWindow* toplevelOf(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    return gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// The page's full screen is the window's: an element going full screen
// takes the whole window to full screen, and back. WebKit's own handling
// goes on after this.
gboolean onEnterFullscreen(WebKitWebView* view, gpointer) {
    if (GtkWindow* window = toplevelOf(view)) gtk_window_fullscreen(window);
    return FALSE;
}

gboolean onLeaveFullscreen(WebKitWebView* view, gpointer) {
    if (GtkWindow* window = toplevelOf(view)) gtk_window_unfullscreen(window);
    return FALSE;
}

}  // namespace

// Signal handlers that reach the private state of a web view.
struct ViewSignals {
    static GtkWebViewImpl& of(gpointer data) { return *static_cast<GtkWebViewImpl*>(data); }

    static void emit(GtkWebViewImpl& self, const WindowEvent& event) {
        if (self.sink_) self.sink_(event);
    }

    static void destroyed(GtkWidget*, gpointer data) {
        auto& self = of(data);
        self.detach();
        if (!self.closedReported_) {
            self.closedReported_ = true;
            if (self.setup_.onClosed) self.setup_.onClosed(self.label_);
        }
    }

    // The address a posted message is credited to is that of the document
    // the web view has committed, taken here, never webkit_web_view_get_uri()
    // at the time of the message: that already names the address a pending
    // load was redirected to (or asked for by load_uri) while the old
    // document still runs and posts. A message and the commit of the next
    // document come from the one web process of the web view, in the order
    // they were sent (process swapping is off, see the runtime), so every
    // message of the old document reaches us before this commit.
    static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto& self = of(data);
        switch (event) {
            case WEBKIT_LOAD_STARTED: self.loading_ = true; break;
            case WEBKIT_LOAD_REDIRECTED: break;
            case WEBKIT_LOAD_COMMITTED: {
                self.loading_ = false;
                const char* uri = webkit_web_view_get_uri(view);
                self.documentUrl_ = uri ? uri : "";
                if (self.setup_.onDocumentCommitted) self.setup_.onDocumentCommitted(self.label_, self.documentUrl_);
                break;
            }
            case WEBKIT_LOAD_FINISHED: self.loading_ = false; break;
        }
    }

    // The engine shows a failed load's error page under the failing address:
    // under one of the view's own schemes that would be a document of that
    // scheme (the app origin: a local page) holding the host's scripts,
    // though neither the scheme nor the page made it. A failed load there
    // shows the host's own plain page instead, from about:blank; a failed
    // load of any other address keeps the engine's page under that address.
    // Loads that were merely stopped (another navigation, a policy decision)
    // show nothing, as the engine does.
    static gboolean loadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer data) {
        auto& self = of(data);
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
            g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
            return FALSE;
        const char* scheme = failingUri ? g_uri_peek_scheme(failingUri) : nullptr;
        if (!scheme) return FALSE;
        const bool caught = std::ranges::any_of(self.setup_.schemes, [scheme](const auto& entry) {
            return g_ascii_strcasecmp(entry.first.c_str(), scheme) == 0;
        });
        if (!caught) return FALSE;
        gchar* address = g_markup_escape_text(failingUri, -1);
        gchar* reason = g_markup_escape_text(error && error->message ? error->message : "", -1);
        gchar* page = g_strdup_printf(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Page not loaded</title></head>"
            "<body><p>The page %s could not be loaded.</p><p>%s</p></body></html>",
            address, reason);
        webkit_web_view_load_html(view, page, "about:blank");
        g_free(page);
        g_free(reason);
        g_free(address);
        return TRUE;
    }

    // Within a document the address changes without a load (history
    // pushState, a fragment): followed while no load is pending and the
    // origin stays the same, which is all such a change can do.
    static void uriChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
        auto& self = of(data);
        if (self.loading_) return;
        const char* uri = webkit_web_view_get_uri(view);
        if (uri && sameOrigin(self.documentUrl_, uri)) self.documentUrl_ = uri;
    }

    static void scriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto& self = of(data);
        if (!self.view_ || !self.setup_.onMessage) return;
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(value)) return;
        gchar* text = jsc_value_to_string(value);
        PageMessage message{text ? text : "", self.documentUrl_};
        g_free(text);
        self.setup_.onMessage(self.label_, std::move(message));
    }

    // One web view per window: the view holding focus is the window's focus.
    static gboolean focusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
        auto& self = of(data);
        if (!self.holdsFocus_) {
            self.holdsFocus_ = true;
            WindowEvent event(WindowEvent::Kind::Focused);
            event.focused = true;
            emit(self, event);
        }
        return FALSE;
    }

    static gboolean focusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
        auto& self = of(data);
        if (self.holdsFocus_) {
            self.holdsFocus_ = false;
            WindowEvent event(WindowEvent::Kind::Focused);
            event.focused = false;
            emit(self, event);
        }
        return FALSE;
    }

    static void zoomBy(GtkWebViewImpl& self, int direction) {
        const double current = webkit_web_view_get_zoom_level(self.view_);
        webkit_web_view_set_zoom_level(self.view_, zoomStep(current, direction));
    }

    // Ctrl+plus / Ctrl+minus / Ctrl+0, before the page sees the keys.
    static gboolean keyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
        const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
        if ((mods & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return FALSE;
        auto& self = of(data);
        switch (event->keyval) {
            case GDK_KEY_plus:
            case GDK_KEY_equal:
            case GDK_KEY_KP_Add: zoomBy(self, 1); return TRUE;
            case GDK_KEY_minus:
            case GDK_KEY_underscore:
            case GDK_KEY_KP_Subtract: zoomBy(self, -1); return TRUE;
            case GDK_KEY_0:
            case GDK_KEY_KP_0: webkit_web_view_set_zoom_level(self.view_, 1.0); return TRUE;
            default: return FALSE;
        }
    }

    // Ctrl+wheel: one zoom step per wheel notch.
    static gboolean scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
        const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
        if ((mods & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return FALSE;
        auto& self = of(data);
        switch (event->direction) {
            case GDK_SCROLL_UP: zoomBy(self, 1); return TRUE;
            case GDK_SCROLL_DOWN: zoomBy(self, -1); return TRUE;
            case GDK_SCROLL_SMOOTH:
                self.wheelZoom_ -= event->delta_y;
                for (; self.wheelZoom_ >= 1; self.wheelZoom_ -= 1) zoomBy(self, 1);
                for (; self.wheelZoom_ <= -1; self.wheelZoom_ += 1) zoomBy(self, -1);
                return TRUE;
            default: return FALSE;
        }
    }

    // ---- file drags from other programs --------------------------------------
    // Only drags that another program started and that carry a URI list are
    // taken over; the page keeps every other drag, its own included.

    // A client-area point, physical, from a point of the view (logical).
    static PhysicalPosition clientPoint(GtkWebViewImpl& self, int x, int y) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(GTK_WIDGET(self.view_), &allocation);
        if (self.haveSlot_) {
            x += allocation.x - self.slot_.x;
            y += allocation.y - self.slot_.y;
        }
        const int scale = self.scale();
        return {x * scale, y * scale};
    }

    // Starts following `context` when it is a new drag.
    static void follow(GtkWebViewImpl& self, GdkDragContext* context) {
        if (context == self.dragContext_) return;
        if (self.dragContext_) g_object_unref(self.dragContext_);
        self.dragContext_ = GDK_DRAG_CONTEXT(g_object_ref(context));
        GtkWebViewImpl* raw = &self;
        self.drag_ = FileDragTracker([raw](const WindowEvent& e) { emit(*raw, e); });
    }

    static gboolean motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
        if (!outsideUriDrag(context)) return FALSE;
        auto& self = of(data);
        follow(self, context);
        const auto reply = self.drag_.motion(clientPoint(self, x, y));
        gdk_drag_status(context, reply.accept ? GDK_ACTION_COPY : GdkDragAction(0), time);
        if (reply.requestData) gtk_drag_get_data(widget, context, uriListAtom(), time);
        return TRUE;
    }

    static gboolean confirmLeave(gpointer data) {
        auto& self = of(data);
        self.leaveSource_ = 0;
        self.drag_.confirmLeave();
        return G_SOURCE_REMOVE;
    }

    // GTK reports a leave just before a drop: the leave waits for the next
    // turn of the loop and a drop in between cancels it.
    static void leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
        if (!outsideUriDrag(context)) return;
        g_signal_stop_emission_by_name(widget, "drag-leave");
        auto& self = of(data);
        if (context != self.dragContext_) return;
        if (self.drag_.leave() && !self.leaveSource_) self.leaveSource_ = g_idle_add(confirmLeave, data);
    }

    static gboolean drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
        if (!outsideUriDrag(context)) return FALSE;
        auto& self = of(data);
        follow(self, context);
        self.dropTime_ = time;
        const auto reply = self.drag_.drop(clientPoint(self, x, y));
        if (reply.requestData)
            gtk_drag_get_data(widget, context, uriListAtom(), time);
        else
            gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }

    static void received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                         guint, gpointer data) {
        if (!outsideUriDrag(context)) return;
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        auto& self = of(data);
        if (context != self.dragContext_) return;
        switch (self.drag_.data(filePaths(selection))) {
            case FileDragTracker::DataOutcome::DropAccepted:
                gtk_drag_finish(context, TRUE, FALSE, self.dropTime_);
                break;
            case FileDragTracker::DataOutcome::DropRefused:
                gtk_drag_finish(context, FALSE, FALSE, self.dropTime_);
                break;
            default: break;
        }
    }
};

void registerScheme(WebKitWebContext* context, const std::string& scheme) {
    auto* registered = static_cast<std::set<std::string>*>(g_object_get_data(G_OBJECT(context), kSchemesKey));
    if (!registered) {
        registered = new std::set<std::string>();
        g_object_set_data_full(G_OBJECT(context), kSchemesKey, registered,
                               [](gpointer p) { delete static_cast<std::set<std::string>*>(p); });
    }
    if (!registered->insert(scheme).second) return;
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), onSchemeRequest, g_strdup(scheme.c_str()), g_free);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void openPrintDialog(WebKitWebView* view) {
    // The dialog runs its own loop until it closes; the caller does not wait
    // for it. A view destroyed meanwhile has no parent and prints nothing.
    g_object_ref(view);
    onUi([view] {
        if (gtk_widget_get_parent(GTK_WIDGET(view))) {
            WebKitPrintOperation* operation = webkit_print_operation_new(view);
            webkit_print_operation_run_dialog(operation, toplevelOf(view));
            g_object_unref(operation);
        }
        g_object_unref(view);
    });
}

// ---- web view ------------------------------------------------------------------

GtkWebViewImpl::GtkWebViewImpl(std::string label, WebViewSetup setup, WindowEventSink sink)
    : label_(std::move(label)),
      setup_(std::move(setup)),
      sink_(std::move(sink)),
      drag_([this](const WindowEvent& e) { ViewSignals::emit(*this, e); }) {}

GtkWebViewImpl::~GtkWebViewImpl() { detach(); }

void GtkWebViewImpl::attach(WebKitWebView* view, const context::WindowSettings& settings) {
    view_ = view;
    content_ = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(view)));
    g_object_set_data(G_OBJECT(view), kWebViewKey, this);
    g_signal_connect(view, "destroy", G_CALLBACK(ViewSignals::destroyed), this);
    g_signal_connect(content_, "script-message-received::ipc", G_CALLBACK(ViewSignals::scriptMessage), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(ViewSignals::loadChanged), this);
    g_signal_connect(view, "notify::uri", G_CALLBACK(ViewSignals::uriChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(ViewSignals::loadFailed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(onPageClose), nullptr);
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(onEnterFullscreen), nullptr);
    g_signal_connect(view, "leave-fullscreen", G_CALLBACK(onLeaveFullscreen), nullptr);
    g_signal_connect(view, "focus-in-event", G_CALLBACK(ViewSignals::focusIn), this);
    g_signal_connect(view, "focus-out-event", G_CALLBACK(ViewSignals::focusOut), this);
    if (settings.zoomHotkeysEnabled) {
        g_signal_connect(view, "key-press-event", G_CALLBACK(ViewSignals::keyPress), this);
        g_signal_connect(view, "scroll-event", G_CALLBACK(ViewSignals::scroll), this);
    }
    if (settings.dragDropEnabled) {
        // Connected before WebKit's own handlers, which then never see these drags.
        g_signal_connect(view, "drag-motion", G_CALLBACK(ViewSignals::motion), this);
        g_signal_connect(view, "drag-leave", G_CALLBACK(ViewSignals::leave), this);
        g_signal_connect(view, "drag-drop", G_CALLBACK(ViewSignals::drop), this);
        g_signal_connect(view, "drag-data-received", G_CALLBACK(ViewSignals::received), this);
    }
}

void GtkWebViewImpl::detach() {
    if (leaveSource_) {
        g_source_remove(leaveSource_);
        leaveSource_ = 0;
    }
    if (dragContext_) {
        g_object_unref(dragContext_);
        dragContext_ = nullptr;
    }
    if (content_) {
        g_signal_handlers_disconnect_by_data(content_, this);
        g_object_unref(content_);
        content_ = nullptr;
    }
    if (view_) {
        g_signal_handlers_disconnect_by_data(view_, this);
        g_object_set_data(G_OBJECT(view_), kWebViewKey, nullptr);
        view_ = nullptr;
    }
}

int GtkWebViewImpl::scale() const { return view_ ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view_))) : 1; }

Result<void> GtkWebViewImpl::requireView() const {
    if (!view_) return fail("the web view is closed");
    return {};
}

void GtkWebViewImpl::evaluateScript(std::string script) {
    std::weak_ptr<GtkWebViewImpl> weak = weak_from_this();
    onUi([weak, script = std::move(script)] {
        auto self = weak.lock();
        if (!self || !self->view_) return;
        webkit_web_view_evaluate_javascript(self->view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    });
}

std::string GtkWebViewImpl::url() const {
    if (!view_) return {};
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
}

Result<PhysicalPosition> GtkWebViewImpl::position() const {
    if (auto ok = requireView(); !ok) return std::unexpected(ok.error());
    if (placed_) return placedAt_;
    return PhysicalPosition{};
}

Result<PhysicalSize> GtkWebViewImpl::size() const {
    if (auto ok = requireView(); !ok) return std::unexpected(ok.error());
    if (placed_) return placedSize_;
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(view_), &allocation);
    const auto s = static_cast<std::uint32_t>(scale());
    return PhysicalSize{static_cast<std::uint32_t>(std::max(allocation.width, 0)) * s,
                        static_cast<std::uint32_t>(std::max(allocation.height, 0)) * s};
}

Result<void> GtkWebViewImpl::setPosition(PhysicalPosition position) {
    if (auto ok = requireView(); !ok) return ok;
    if (!placed_) {
        placedSize_ = *size();
        placed_ = true;
    }
    placedAt_ = position;
    gtk_widget_queue_resize(GTK_WIDGET(view_));
    return {};
}

Result<void> GtkWebViewImpl::setSize(PhysicalSize size) {
    if (auto ok = requireView(); !ok) return ok;
    if (!placed_) {
        placedAt_ = {};
        placed_ = true;
    }
    placedSize_ = size;
    gtk_widget_queue_resize(GTK_WIDGET(view_));
    return {};
}

Result<void> GtkWebViewImpl::setAutoResize(bool on) {
    if (auto ok = requireView(); !ok) return ok;
    autoResize_ = on;
    return {};
}

Result<void> GtkWebViewImpl::setZoom(double factor) {
    if (auto ok = requireView(); !ok) return ok;
    if (!std::isfinite(factor) || factor <= 0) return fail("the zoom factor must be a positive number");
    webkit_web_view_set_zoom_level(view_, factor);
    return {};
}

Result<void> GtkWebViewImpl::setBackgroundColor(const context::Color* color) {
    if (auto ok = requireView(); !ok) return ok;
    GdkRGBA rgba{1, 1, 1, 1};  // WebKit's default: opaque white
    if (color) {
        const context::Color drawn = webviewBackground(*color);
        rgba = {drawn.red / 255.0, drawn.green / 255.0, drawn.blue / 255.0, drawn.alpha / 255.0};
    }
    webkit_web_view_set_background_color(view_, &rgba);
    return {};
}

Result<void> GtkWebViewImpl::setFocus() {
    if (auto ok = requireView(); !ok) return ok;
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    return {};
}

Result<void> GtkWebViewImpl::show() {
    if (auto ok = requireView(); !ok) return ok;
    gtk_widget_show(GTK_WIDGET(view_));
    return {};
}

Result<void> GtkWebViewImpl::hide() {
    if (auto ok = requireView(); !ok) return ok;
    gtk_widget_hide(GTK_WIDGET(view_));
    return {};
}

Result<void> GtkWebViewImpl::close() {
    if (auto ok = requireView(); !ok) return ok;
    // Like the page's window.close(): the web view goes, the window stays.
    gtk_widget_destroy(GTK_WIDGET(view_));
    return {};
}

Result<void> GtkWebViewImpl::print() {
    if (auto ok = requireView(); !ok) return ok;
    openPrintDialog(view_);
    return {};
}

Result<void> GtkWebViewImpl::clearAllBrowsingData() {
    if (auto ok = requireView(); !ok) return ok;
    // Clears the whole profile (every web view that shares it) in the background.
    WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(view_);
    forgetPermissionAnswers(view_);
    webkit_website_data_manager_clear(
        data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
            if (error) g_error_free(error);
        },
        nullptr);
    return {};
}

Result<std::shared_ptr<GtkWebViewImpl>> GtkWebViewImpl::create(WindowTable& table,
                                                               const context::WindowSettings& settings,
                                                               WebViewSetup setup, WindowEventSink sink) {
    // The profile folder: the record's own, else the per-user one.
    std::optional<std::string> folder = settings.dataDirectory;
    if (!folder) folder = linuxProfileFolder(table.identifier(), processEnv);
    if (folder) {
        std::error_code error;
        std::filesystem::create_directories(*folder, error);
        if (error) return fail(error.message());
    }

    // The proxy belongs to the profile's data manager, so every web view of
    // one profile goes through the same proxy (or none): the first web view
    // of the profile fixes it, and a later one asking for another fails.
    std::string proxy;
    if (settings.proxyUrl) {
        auto server = readProxyUrl(*settings.proxyUrl);
        if (!server) return std::unexpected(server.error());
        proxy = server->uri();
    }
    WebKitWebContext* context = table.webContextFor(folder, settings.incognito);
    if (!context) return fail("failed to create webview: no web context for the profile");
    // Ours until the view holds it; it goes with the last view of its profile.
    std::unique_ptr<WebKitWebContext, decltype(&g_object_unref)> contextRef(context, g_object_unref);
    if (auto* fixed = static_cast<const char*>(g_object_get_data(G_OBJECT(context), kProxyKey))) {
        if (proxy != fixed)
            return fail("failed to create webview: the profile folder is already in use with other proxy settings");
    } else {
        if (!proxy.empty()) {
            WebKitNetworkProxySettings* proxySettings = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
            webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                                   WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxySettings);
            webkit_network_proxy_settings_free(proxySettings);
        }
        g_object_set_data_full(G_OBJECT(context), kProxyKey, g_strdup(proxy.c_str()), g_free);
    }
    for (const auto& [scheme, _] : setup.schemes) registerScheme(context, scheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto addScript = [content](const std::string& source) {
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    };
    addScript(table.forms().hostChannelBootstrap);
    for (const auto& script : setup.scripts) addScript(script.source);
    webkit_user_content_manager_register_script_message_handler(content, "ipc");

    // Media may start without a user gesture.
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(webViewType(), "web-context", context, "user-content-manager",
                                                       content, "website-policies", policies, nullptr));
    g_object_unref(policies);
    g_object_unref(content);

    WebKitSettings* web = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(web, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(web, FALSE);
    enablePageFeatures(web);
    if (settings.userAgent) webkit_settings_set_user_agent(web, settings.userAgent->c_str());
    // Page scripts off; the shell's own scripts and evaluations keep working.
    if (settings.javascriptDisabled) webkit_settings_set_enable_javascript_markup(web, FALSE);
    if (settings.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    } else if (settings.backgroundColor) {
        const context::Color drawn = webviewBackground(*settings.backgroundColor);
        const GdkRGBA rgba{drawn.red / 255.0, drawn.green / 255.0, drawn.blue / 255.0, drawn.alpha / 255.0};
        webkit_web_view_set_background_color(view, &rgba);
    }

    std::shared_ptr<GtkWebViewImpl> self(new GtkWebViewImpl(settings.label, std::move(setup), std::move(sink)));
    self->attach(view, settings);
    return self;
}

void GtkWebViewImpl::load() {
    if (!view_) return;
    const std::string& address = setup_.url;
    if (!address.empty() && address != "about:blank") webkit_web_view_load_uri(view_, address.c_str());
}

}  // namespace pelo::host::gtk
