#pragma once
// A bare WebKitGTK web view with nothing of the shell in between: its own web
// context, one custom scheme whose handler serves pages and answers an echo
// POST itself, and two script-message channels ("echo" answers by
// evaluating a script back into the page; "report" hands text to the
// program). The end-to-end benchmark measures the engine's own cost with it,
// and the start-up benchmark's bare window is one of these.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace pelo::bench {

// The scheme of the bare web view: pages at floor://localhost/<name>, the
// echo at floor://localhost/echo (POST; the body comes back as it came,
// with the request's content type), and large answers at
// floor://localhost/array/<n> (GET: a JSON array of n numbers 97) and
// floor://localhost/bytes/<n> (GET: n raw bytes).
inline constexpr const char* kFloorScheme = "floor";

// The page both start-up benchmarks load: the bare window serves it under
// its scheme, the shell from its app origin (bench/pages/startup.html holds
// the same text).
inline constexpr const char* kStartupPage =
    "<!DOCTYPE html>\n<html>\n<head>\n  <meta charset=\"UTF-8\">\n  <title>start-up</title>\n</head>\n"
    "<body>\n  <p>start-up</p>\n</body>\n</html>\n";

// Registers on `context` (another web context: the shell's) a scheme
// `scheme` whose handler answers every POST as the bare view's echo does,
// and the large-answer GETs as the bare view does, with CORS headers for
// pages of another origin, and a CORS preflight.
// It serves no pages.
void registerEchoScheme(WebKitWebContext* context, const char* scheme);

struct BareWebViewOptions {
    std::string title = "bare web view";
    int width = 800;
    int height = 600;
    // The page under a path ("index.html"); nullopt: 404.
    std::function<std::optional<std::string>(const std::string& path)> page;
    // Text the page posted on window.webkit.messageHandlers.report.
    std::function<void(std::string)> report;
};

class BareWebView {
public:
    explicit BareWebView(BareWebViewOptions options);
    ~BareWebView();
    BareWebView(const BareWebView&) = delete;
    BareWebView& operator=(const BareWebView&) = delete;

    void load(const std::string& path);  // floor://localhost/<path>
    void evaluate(const std::string& script);
    WebKitWebView* view() const { return view_; }
    GtkWidget* window() const { return window_; }

private:
    static void onRequest(WebKitURISchemeRequest* request, gpointer self);
    static void onEcho(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void onReport(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);

    BareWebViewOptions options_;
    WebKitWebContext* context_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
};

// Resident memory in KiB of this process (VmRSS), and of every process below
// it (the engine's web and network processes).
struct ResidentMemory {
    long selfKiB = 0;
    long childrenKiB = 0;
};
ResidentMemory residentMemory();

// CPU time (user + system) in ms of this process (its UI thread, the shell's
// worker pool, the engine's threads in it), and of every process below it.
struct CpuTimes {
    double selfMs = 0;
    double childrenMs = 0;
};
CpuTimes cpuTimes();

// Prints "mapped <us>" when the first top-level window is mapped and
// "loaded <us>" when the first web view has loaded its page (monotonic
// clock, microseconds) on standard output, then after `settleMs` the
// resident memory ("rss <self KiB> <children KiB>") and calls `done`. GTK
// must be initialised.
void watchStartup(int settleMs, std::function<void()> done);

}  // namespace pelo::bench
