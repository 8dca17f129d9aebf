/*
 * Runs a WebKitGTK view whose custom scheme is answered inside the process, and measures start-up
 * time, resident memory and CPU time. A request enters through onRequest or onEchoOnlyRequest, is
 * matched to an echo, a generated array or a page, and leaves through respond. Script messages
 * take another path: the echo channel evaluates a reply back into the page, the report channel
 * calls the owner's callback. The start-up watch keeps its state in one file-level pointer, which
 * watchStartup sets before it installs the signal hooks that read it. The memory and CPU figures
 * come from /proc, summed over the process tree below this program.
 */
#include "bare_webview.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace pelo::bench {

namespace {

// Drains the body in blocks of up to 64 KiB. A request without a body stream gives an empty
// string, so an echo of it answers with an empty body.
std::string readBody(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return body;
    char buffer[65536];
    for (;;) {
        // Zero means the end of the stream and a negative value an error; both end the loop, and
        // what was read so far is returned.
        const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) break;
        body.append(buffer, static_cast<std::size_t>(n));
    }
    // The getter hands over a reference to the stream, so it is released here.
    g_object_unref(stream);
    return body;
}

// Answers with `body`, which the response takes over without a copy.
void respond(WebKitURISchemeRequest* request, int status, std::string body, const char* contentType,
             bool cors = false) {
    // The string moves to the heap because the engine may read the body after this function has
    // returned. The GBytes points into its buffer, and the free function deletes the string when
    // the last reference to the bytes goes.
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(reply, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(reply, contentType);
    if (cors) {
        // The response takes ownership of these headers, so they are not released here.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
        soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
        webkit_uri_scheme_response_set_http_headers(reply, headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, reply);
    // These calls drop the local references; the request, the response and the stream hold their
    // own for as long as they still need the data.
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Gives an empty string for a message that is not a JavaScript string. The value belongs to the
// result and is not released, while the converted text is a fresh copy that must be freed.
std::string messageText(WebKitJavascriptResult* result) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return {};
    gchar* text = jsc_value_to_string(value);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

std::string contentTypeFor(const std::string& path) {
    if (path.ends_with(".js")) return "text/javascript";
    if (path.ends_with(".html")) return "text/html";
    return "application/octet-stream";
}

// The echo: the body back as it came, with the request's content type.
void answerEcho(WebKitURISchemeRequest* request, bool cors) {
    const char* type = nullptr;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
        type = soup_message_headers_get_one(headers, "Content-Type");
    // Copied into a string because the header text belongs to the request's headers; a request
    // without the header is answered as plain bytes.
    const std::string contentType = type ? type : "application/octet-stream";
    respond(request, 200, readBody(request), contentType.c_str(), cors);
}

// GET /array/<n>: a JSON array of n numbers 97 (what the shell answers
// for the rgba of an image of n bytes filled with 97); /bytes/<n>: the same
// n bytes raw. False for other paths.
bool answerArray(WebKitURISchemeRequest* request, const std::string& path, bool cors) {
    const bool json = path.starts_with("/array/");
    if (!json && !path.starts_with("/bytes/")) return false;
    // Both prefixes are seven characters long, so one offset finds the number for either. Text
    // that is not a number reads as 0 and gets the 400 below.
    const long n = std::atol(path.c_str() + 7);
    if (n <= 0) {
        respond(request, 400, "bad size", "text/plain", cors);
        // True means that the request has been answered, even with an error; the caller must not
        // answer it again.
        return true;
    }
    const auto count = static_cast<std::size_t>(n);
    if (!json) {
        respond(request, 200, std::string(count, 'a'), "application/octet-stream", cors);
        return true;
    }
    std::string text;
    // The exact final size, so the text is allocated once: for n = 3, "[97,97,97]" has 3 * 3 + 1 =
    // 10 characters.
    text.reserve(count * 3 + 1);
    text += '[';
    for (std::size_t i = 0; i < count; ++i) text.append(i ? ",97" : "97");
    text += ']';
    respond(request, 200, std::move(text), "application/json", cors);
    return true;
}

// Needs no object behind it, so it is registered without user data. OPTIONS is answered first, as
// a browser's preflight must succeed before the real cross-origin request is sent. Each answer,
// the 405 included, carries the CORS headers, without which the calling page could not read it.
void onEchoOnlyRequest(WebKitURISchemeRequest* request, gpointer) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const std::string_view verb = method ? method : "";
    if (verb == "OPTIONS") return respond(request, 200, {}, "text/plain", true);
    if (verb == "GET" && answerArray(request, webkit_uri_scheme_request_get_path(request), true)) return;
    if (verb != "POST") return respond(request, 405, "only POST", "text/plain", true);
    answerEcho(request, true);
}

}  // namespace

void registerEchoScheme(WebKitWebContext* context, const char* scheme) {
    webkit_web_context_register_uri_scheme(context, scheme, onEchoOnlyRequest, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

// The object's address is given to the scheme handler and the signals as user data, so it has to
// stay where it is while they can run.
BareWebView::BareWebView(BareWebViewOptions options) : options_(std::move(options)) {
    context_ = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context_, kFloorScheme, onRequest, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, kFloorScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kFloorScheme);

    content_ = webkit_user_content_manager_new();
    // The handlers are connected before the channel names are registered, so no message can arrive
    // without a receiver. The signal detail after "::" must equal the registered name.
    g_signal_connect(content_, "script-message-received::echo", G_CALLBACK(onEcho), this);
    g_signal_connect(content_, "script-message-received::report", G_CALLBACK(onReport), this);
    webkit_user_content_manager_register_script_message_handler(content_, "echo");
    webkit_user_content_manager_register_script_message_handler(content_, "report");

    // The context and the content manager are set at construction because a web view cannot change
    // them later.
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_, nullptr));
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
}

// Signals are disconnected first, so that no message reaches a half-destroyed object. Destroying
// the window takes the view inside it along; then the references from the constructor are dropped.
BareWebView::~BareWebView() {
    g_signal_handlers_disconnect_by_data(content_, this);
    if (window_) gtk_widget_destroy(window_);
    g_object_unref(content_);
    g_object_unref(context_);
}

void BareWebView::load(const std::string& path) {
    const std::string url = std::string(kFloorScheme) + "://localhost/" + path;
    webkit_web_view_load_uri(view_, url.c_str());
}

// The length is passed explicitly, and without a callback the script's result and errors are
// dropped.
void BareWebView::evaluate(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

// Tries the echo first, then the generated answers, then the pages, so a page under /array/ or
// /bytes/ is never asked for.
void BareWebView::onRequest(WebKitURISchemeRequest* request, gpointer data) {
    auto& self = *static_cast<BareWebView*>(data);
    const std::string path = webkit_uri_scheme_request_get_path(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method && std::string_view(method) == "POST" && path == "/echo") return answerEcho(request, false);
    if (answerArray(request, path, false)) return;
    // Page names carry no leading slash: "/startup.html" is looked up as "startup.html".
    const std::string name = path.starts_with("/") ? path.substr(1) : path;
    if (auto page = self.options_.page ? self.options_.page(name) : std::nullopt) {
        respond(request, 200, std::move(*page), contentTypeFor(name).c_str());
        return;
    }
    respond(request, 404, "not found", "text/plain");
}

// The message is JSON text; it goes back as a script literal, which the
// page's engine reads as it runs the script.
void BareWebView::onEcho(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto& self = *static_cast<BareWebView*>(data);
    std::string text = messageText(result);
    std::string script;
    // The wrapper adds 13 characters, so 16 spare ones keep large messages to one allocation.
    script.reserve(text.size() + 16);
    script += "__echoReply(";
    script += text;
    script += ")";
    self.evaluate(script);
}

void BareWebView::onReport(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto& self = *static_cast<BareWebView*>(data);
    if (self.options_.report) self.options_.report(messageText(result));
}

// ---- start-up and memory ----------------------------------------------------------------

namespace {

// Skips the six characters of "VmRSS:" and lets atol pass the blanks, so "VmRSS:   5120 kB" gives
// 5120. A process that has ended counts as 0.
long statusKiB(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
    return 0;
}

// Every process's parent, from /proc/<pid>/stat.
std::multimap<long, long> parentsToChildren() {
    std::multimap<long, long> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Keeps entries that are entirely a positive number, which are the processes; "self" or
        // "meminfo" stop the parse early.
        if (!end || *end || pid <= 0) continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
        std::string stat;
        std::getline(in, stat);
        // pid (comm) state ppid ...: the name may hold spaces and parentheses.
        const auto close = stat.rfind(')');
        // A process that ended after the directory was read leaves an empty line and is passed
        // over.
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long ppid = 0;
        rest >> state >> ppid;
        children.emplace(ppid, pid);
    }
    closedir(proc);
    return children;
}

struct Startup {
    int settleMs = 0;
    std::function<void()> done;
    bool mapped = false;
    bool loaded = false;
};

// Shared by both hooks and the timer, which get no user data.
Startup* startup = nullptr;

// Returning TRUE keeps the hook installed; the flag makes it print once. Widgets that are not
// top-level windows are passed over.
gboolean onMapEvent(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    if (count < 1 || startup->mapped) return TRUE;
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&params[0]));
    if (!GTK_IS_WINDOW(widget) || !gtk_widget_is_toplevel(widget)) return TRUE;
    startup->mapped = true;
    std::printf("mapped %lld\n", static_cast<long long>(g_get_monotonic_time()));
    std::fflush(stdout);
    return TRUE;
}

// The first parameter is the view, the second the load event; earlier stages of the load are
// ignored.
gboolean onLoadChanged(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    if (count < 2 || startup->loaded) return TRUE;
    if (g_value_get_enum(&params[1]) != WEBKIT_LOAD_FINISHED) return TRUE;
    startup->loaded = true;
    std::printf("loaded %lld\n", static_cast<long long>(g_get_monotonic_time()));
    // Output to a pipe is buffered, so without the flush a reader would get the line late.
    std::fflush(stdout);
    g_timeout_add(static_cast<guint>(startup->settleMs), [](gpointer) -> gboolean {
        const ResidentMemory rss = residentMemory();
        std::printf("rss %ld %ld\n", rss.selfKiB, rss.childrenKiB);
        std::fflush(stdout);
        // Called after the figures are printed, since it may end the main loop.
        if (startup->done) startup->done();
        return G_SOURCE_REMOVE;
    }, nullptr);
    return TRUE;
}

}  // namespace

namespace {

// The processes below this one (the engine's web and network processes).
std::vector<long> descendants() {
    // Walks the tree with a stack over one snapshot of /proc. If 10 has children 11 and 12, and 12
    // has 13, then 10 gives 11, 12, 13; the starting process is not included.
    std::vector<long> found;
    const auto children = parentsToChildren();
    std::vector<long> todo{static_cast<long>(getpid())};
    while (!todo.empty()) {
        const long parent = todo.back();
        todo.pop_back();
        auto [from, to] = children.equal_range(parent);
        for (auto it = from; it != to; ++it) {
            found.push_back(it->second);
            todo.push_back(it->second);
        }
    }
    return found;
}

// User and system CPU time of a process in ms, from /proc/<pid>/stat.
double cpuMs(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat;
    std::getline(in, stat);
    // After the name: state, parent, ... utime and stime are the 12th and 13th fields.
    const auto close = stat.rfind(')');
    unsigned long long user = 0, system = 0;
    if (close == std::string::npos ||
        std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) != 2)
        return 0;
    // Clock ticks become milliseconds: 150 user and 50 system ticks at 100 ticks per second give
    // 2000.
    return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

// Resident pages shared between processes are counted in each of them, so the children's sum can
// exceed the memory really in use.
ResidentMemory residentMemory() {
    ResidentMemory rss;
    rss.selfKiB = statusKiB("self");
    for (const long pid : descendants()) rss.childrenKiB += statusKiB(std::to_string(pid));
    return rss;
}

CpuTimes cpuTimes() {
    CpuTimes cpu;
    cpu.selfMs = cpuMs("self");
    for (const long pid : descendants()) cpu.childrenMs += cpuMs(std::to_string(pid));
    return cpu;
}

void watchStartup(int settleMs, std::function<void()> done) {
    startup = new Startup{settleMs, std::move(done)};
    // GObject registers signals when a class is initialised, so both classes are loaded here; the
    // lookups below would otherwise find nothing before the first window or view exists.
    g_type_class_ref(GTK_TYPE_WINDOW);
    g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
    g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, onMapEvent, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, onLoadChanged, nullptr,
                               nullptr);
}

}  // namespace pelo::bench
