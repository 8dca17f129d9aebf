// A window with the WebView2 web view, driven at the host seam without the
// page bridge: what no page of the shipped program may ask for (its access
// table grants it to none) is asked here directly. Prints one line for the
// operation named by its argument, then ends.
//
//   pelo_webview2_probe clear-data   clears the profile's browsing data
#include <cstdio>
#include <string>

#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/win32/win32_host.hpp"

int main(int argc, char** argv) {
    using namespace pelo;
    const std::string operation = argc > 1 ? argv[1] : "";
    host::win32::Win32Options options;
    options.identifier = "com.vantorel.pelo";
    auto runtime = host::win32::createRuntime(std::move(options));
    if (!runtime) {
        std::printf("runtime error: %s\n", runtime.error().message.c_str());
        return 2;
    }
    context::Icon icon;
    icon.width = 1;
    icon.height = 1;
    icon.rgba.assign(4, 0xff);
    host::Runtime& loop = **runtime;
    auto status = loop.run([&]() -> Result<void> {
        context::WindowSettings settings;
        settings.label = "main";
        settings.title = "Vantorel Pelo";
        settings.url = {context::WebviewUrl::Kind::External, "https://erp.example.com/pelo"};
        host::WebViewSetup setup;
        setup.url = settings.url.text;
        auto window = loop.createWindow(settings, icon, std::move(setup));
        if (!window) return std::unexpected(window.error());
        // After the window's set-up, from the loop, as a command would.
        return loop.post([&loop, window = *window, operation] {
            host::WebView* view = window->webview();
            if (operation == "clear-data" && view) {
                auto cleared = view->clearAllBrowsingData();
                if (cleared) std::printf("clear-data ok\n");
                else std::printf("clear-data error: %s\n", cleared.error().message.c_str());
            } else {
                std::printf("unknown operation or no web view: %s\n", operation.c_str());
            }
            std::fflush(stdout);
            loop.exit(0);
        });
    });
    if (!status) {
        std::printf("setup error: %s\n", status.error().message.c_str());
        return 101;
    }
    return *status;
}
