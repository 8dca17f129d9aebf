// The bare WebKitGTK window of the start-up benchmark: GTK, one web view in
// its own web context, the start-up page from its custom scheme. It prints
// what watchStartup prints and ends once the memory has been read.
//
//   pelo_bench_bare [settle-ms [width height]]
//
// The benchmark gives it the size of the shell's main window, so that both
// draw (and hold buffers for) the same area.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bare_webview.hpp"

int main(int argc, char** argv) {
    using namespace pelo::bench;
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const int settleMs = argc > 1 ? std::atoi(argv[1]) : 500;
    watchStartup(settleMs, [] { gtk_main_quit(); });
    BareWebViewOptions options;
    options.title = "bare start-up";
    if (argc > 3) {
        options.width = std::atoi(argv[2]);
        options.height = std::atoi(argv[3]);
    }
    options.page = [](const std::string& path) -> std::optional<std::string> {
        if (path == "startup.html") return std::string(kStartupPage);
        return std::nullopt;
    };
    BareWebView bare(std::move(options));
    bare.load("startup.html");
    gtk_main();
    return 0;
}
