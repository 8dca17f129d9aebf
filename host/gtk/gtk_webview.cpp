#include "host/gtk/gtk_webview.hpp"

#include <atomic>
#include <set>

#include "context/window_settings.hpp"
#include "host/profile.hpp"

namespace pelo::host::gtk {

namespace {

constexpr const char* kWebViewKey = "pelo-webview";
constexpr const char* kSchemesKey = "pelo-schemes";

template <class F>
void onUi(F work) {
    struct Box {
        F work;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            std::unique_ptr<Box> box(static_cast<Box*>(data));
            box->work();
            return G_SOURCE_REMOVE;
        },
        new Box{std::move(work)}, nullptr);
}

// A scheme request waiting for its one response. When every copy of the
// responder is gone without an answer the request is failed, so that the
// engine does not wait for it forever.
struct PendingRequest {
    WebKitURISchemeRequest* request;
    std::atomic<bool> answered{false};

    explicit PendingRequest(WebKitURISchemeRequest* r) : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))) {}
    ~PendingRequest() {
        WebKitURISchemeRequest* r = request;
        if (answered.load()) {
            onUi([r] { g_object_unref(r); });
            return;
        }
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

std::string readBody(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return body;
    char buffer[65536];
    for (;;) {
        gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) break;
        body.append(buffer, static_cast<size_t>(n));
    }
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
    http.body = readBody(request);

    auto pending = std::make_shared<PendingRequest>(request);
    Responder responder = [pending](HttpResponse response) {
        if (pending->answered.exchange(true)) return;
        auto r = pending->request;
        g_object_ref(r);
        onUi([r, response = std::move(response)]() mutable {
            finish(r, std::move(response));
            g_object_unref(r);
        });
    };
    (*handler)(impl->label(), std::move(http), std::move(responder));
}

void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    auto* impl = static_cast<GtkWebViewImpl*>(self);
    if (!impl->view() || !impl->setup().onMessage) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    gchar* text = jsc_value_to_string(value);
    PageMessage message{text ? text : "", impl->url()};
    g_free(text);
    impl->setup().onMessage(impl->label(), std::move(message));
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

void onViewDestroy(GtkWidget*, gpointer self) { static_cast<GtkWebViewImpl*>(self)->detach(); }

}  // namespace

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

// ---- web view ------------------------------------------------------------------

GtkWebViewImpl::~GtkWebViewImpl() {
    if (view_) g_object_set_data(G_OBJECT(view_), kWebViewKey, nullptr);
}

void GtkWebViewImpl::attach(WebKitWebView* view) {
    view_ = view;
    g_object_set_data(G_OBJECT(view), kWebViewKey, this);
    g_signal_connect(view, "destroy", G_CALLBACK(onViewDestroy), this);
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

Result<std::shared_ptr<GtkWebViewImpl>> GtkWebViewImpl::create(WindowTable& table,
                                                               const context::WindowSettings& settings,
                                                               WebViewSetup setup, WindowEventSink sink) {
    auto profile = linuxProfileFolder(table.identifier(), processEnv);
    WebKitWebContext* context = table.webContextFor(profile, false);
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

    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                       "user-content-manager", content, "website-policies", policies,
                                                       nullptr));
    g_object_unref(policies);
    g_object_unref(content);
    WebKitSettings* webSettings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(webSettings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(webSettings, FALSE);

    std::shared_ptr<GtkWebViewImpl> self(new GtkWebViewImpl(settings.label, std::move(setup), std::move(sink)));
    self->attach(view);
    g_signal_connect(webkit_web_view_get_user_content_manager(view), "script-message-received::ipc",
                     G_CALLBACK(onScriptMessage), self.get());
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(onPageClose), nullptr);
    return self;

}

void GtkWebViewImpl::load() {
    if (!view_) return;
    const std::string& address = setup_.url;
    if (!address.empty() && address != "about:blank") webkit_web_view_load_uri(view_, address.c_str());
}

}  // namespace pelo::host::gtk
