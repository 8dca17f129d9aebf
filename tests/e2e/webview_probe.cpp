// The GTK host with one window and nothing of the shell around it, for the
// end-to-end tests of the web view. argv[1] is the window's settings record
// (JSON text); the window shows a test page served from the "probe" scheme.
// Window events and the page's messages are printed on stdout, one a line;
// stdin takes one command a line and answers on stdout:
//   position | size | webview         -> "position X,Y" | "size WxH" | "webview yes|no"
//   set_position X Y | set_size W H | auto_resize 0|1 | zoom F | background R G B A | background none
//   focus | show | hide | close | print | clear | eval SCRIPT -> "ok CMD" or "error CMD: TEXT"
//   quit
#include <gtk/gtk.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "context/color.hpp"
#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/gtk/gtk_host.hpp"

namespace {

using namespace pelo;
using Kind = host::WindowEvent::Kind;

// The page reports what it sees of drags, and its size, through the host channel.
constexpr const char* kPage = R"(<!doctype html>
<html><head><style>html, body { margin: 0; height: 100%; }</style></head>
<body>
<button id="fs" style="position: fixed; left: 0; top: 0; width: 100px; height: 40px">full</button>
<script>
const say = text => window.ipc.postMessage(text);
for (const type of ['dragenter', 'drop'])
  document.addEventListener(type, e => { e.preventDefault(); say('page-' + type); });
document.addEventListener('dragover', e => e.preventDefault());
document.getElementById('fs').onclick = () => document.documentElement.requestFullscreen();
addEventListener('load', () => say('loaded'));
</script>
</body></html>)";

void say(const std::string& line) {
    std::cout << line << std::endl;  // flushed: the test reads as we go
}

// Gives the stdout line for an event, or "" for a kind the tests do not follow; the listener in
// main prints only lines that are not empty, so an unlisted kind such as Destroyed stays silent.
std::string describe(const host::WindowEvent& e) {
    auto at = [&] { return std::to_string(e.position.x) + "," + std::to_string(e.position.y); };
    auto paths = [&] {
        std::string text;
        // The bar goes before each path but the first, so /a and /b come out as "/a|/b" and a
        // single path has no bar.
        for (std::size_t i = 0; i < e.paths.size(); ++i) text += (i ? "|" : "") + e.paths[i];
        return text;
    };
    switch (e.kind) {
        case Kind::Focused: return std::string("event focused ") + (e.focused ? "true" : "false");
        case Kind::DragEnter: return "event enter " + at() + " " + paths();
        case Kind::DragOver: return "event over " + at();
        case Kind::DragDrop: return "event drop " + at() + " " + paths();
        case Kind::DragLeave: return "event leave";
        case Kind::Resized:
            return "event resized " + std::to_string(e.size.width) + "x" + std::to_string(e.size.height);
        default: return "";
    }
}

// Reads only whether the result failed and its error text, never its value. That lets it take
// Result<void> as well as the results of position and size, which print their value themselves and
// come here only on failure.
template <class T>
std::string answer(const std::string& command, const Result<T>& result) {
    return result ? "ok " + command : "error " + command + ": " + result.error().message;
}

// What a command acts on. Neither pointer is owned: main keeps the runtime, and the window pointer
// is cleared by the listener when the window is destroyed.
struct Probe {
    host::Runtime* runtime = nullptr;
    host::Window* window = nullptr;

    // Runs one command line. The order of the checks matters: quit works without a window, webview
    // has an answer even when there is no view, and whatever follows may use the view without
    // testing it again.
    void run(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "quit") {
            // Prints no answer; the sign that it worked is that the loop ends and main returns 0.
            runtime->exit(0);
            return;
        }
        // Looked up anew for each command and not kept, since a close command or the end of the
        // window can take the view away between two lines.
        host::WebView* view = window ? window->webview() : nullptr;
        if (command == "webview") return say(std::string("webview ") + (view ? "yes" : "no"));
        if (!view) return say("error " + command + ": no web view");
        if (command == "position") {
            auto at = view->position();
            return say(at ? "position " + std::to_string(at->x) + "," + std::to_string(at->y) : answer(command, at));
        }
        if (command == "size") {
            auto size = view->size();
            return say(size ? "size " + std::to_string(size->width) + "x" + std::to_string(size->height)
                            : answer(command, size));
        }
        if (command == "set_position") {
            host::PhysicalPosition at;
            in >> at.x >> at.y;
            return say(answer(command, view->setPosition(at)));
        }
        if (command == "set_size") {
            host::PhysicalSize size;
            in >> size.width >> size.height;
            return say(answer(command, view->setSize(size)));
        }
        if (command == "auto_resize") {
            // When no number follows the command, the read fails before it touches the variable,
            // so the 1 stays and auto resize is switched on.
            int on = 1;
            in >> on;
            return say(answer(command, view->setAutoResize(on != 0)));
        }
        if (command == "zoom") {
            double factor = 1;
            in >> factor;
            return say(answer(command, view->setZoom(factor)));
        }
        if (command == "background") {
            // Read as text first, because this word is either "none" or the red component.
            std::string first;
            in >> first;
            if (first == "none") return say(answer(command, view->setBackgroundColor(nullptr)));
            // Alpha may be left out: "background 10 20 30" uses up the line at 30, the read of
            // alpha fails without changing it, and the colour is opaque with 255.
            int g = 0, b = 0, a = 255;
            in >> g >> b >> a;
            const context::Color color{static_cast<std::uint8_t>(std::stoi(first)), static_cast<std::uint8_t>(g),
                                       static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(a)};
            return say(answer(command, view->setBackgroundColor(&color)));
        }
        if (command == "eval") {
            std::string script;
            // Takes the rest of the line, spaces included, so a script may hold blanks but has to
            // fit on one line.
            std::getline(in, script);
            view->evaluateScript(script);
            // Says only that the script was handed over. What it yields shows up on stdout only if
            // the script posts a message itself.
            return say("ok eval");
        }
        using Action = Result<void> (host::WebView::*)();
        // Commands without arguments share one signature, so a table of member pointers serves
        // them; another of the kind needs just a row here.
        const std::pair<const char*, Action> actions[] = {
            {"focus", &host::WebView::setFocus}, {"show", &host::WebView::show},
            {"hide", &host::WebView::hide},      {"close", &host::WebView::close},
            {"print", &host::WebView::print},    {"clear", &host::WebView::clearAllBrowsingData},
        };
        for (const auto& [name, action] : actions)
            if (command == name) return say(answer(command, (view->*action)()));
        say("error " + command + ": unknown command");
    }
};

// Called by the GLib main loop when stdin has something to read, so commands run between other
// events of that loop and not beside them. It takes one line a call; lines left in the channel's
// buffer keep the watch ready, so several commands sent together run one after another.
gboolean onInput(GIOChannel* channel, GIOCondition, gpointer data) {
    gchar* text = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        g_free(text);
        return G_SOURCE_REMOVE;  // no more commands; the window stays
    }
    // The text is null when the read had no line to give yet; that becomes an empty line, which is
    // skipped while the watch stays.
    std::string line(text ? text : "");
    g_free(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) static_cast<Probe*>(data)->run(line);
    return G_SOURCE_CONTINUE;
}

}  // namespace

// Returns 2 for bad arguments or settings, 1 when the runtime cannot be made or the loop fails,
// and otherwise the loop's own exit code.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: webview_probe SETTINGS_JSON\n";
        return 2;
    }
    auto settings = context::readWindowSettingsText(argv[1]);
    if (!settings) {
        std::cerr << "bad settings: " << settings.error().message << "\n";
        return 2;
    }
    auto runtime = host::gtk::createRuntime({"com.vantorel.pelo.probe"});
    if (!runtime) {
        std::cerr << runtime.error().message << "\n";
        return 1;
    }
    Probe probe;
    probe.runtime = runtime->get();

    // Handed to run() as its start-up step. The window, its listener and the stdin watch are set
    // up in that order, so no command can arrive before there is a window to take it.
    auto ready = [&]() -> Result<void> {
        host::WebViewSetup setup;
        setup.url = "probe://localhost/page";
        // The handler ignores the requested path: whatever is asked of this scheme gets the same
        // page with status 200.
        setup.schemes.emplace_back("probe", [](const std::string&, host::HttpRequest, host::Responder respond) {
            respond(host::HttpResponse{200, {{"Content-Type", "text/html"}}, kPage});
        });
        setup.onMessage = [](const std::string&, host::PageMessage message) { say("message " + message.text); };
        auto window = probe.runtime->createWindow(*settings, context::Icon{}, std::move(setup));
        if (!window) {
            say("error create: " + window.error().message);
            return std::unexpected(window.error());
        }
        probe.window = *window;
        probe.window->addListener([&probe](const host::WindowEvent& e) {
            // Without this, a command sent after the window has gone would use a dangling pointer;
            // with it, the command gets the "no web view" error.
            if (e.kind == Kind::Destroyed) probe.window = nullptr;
            if (auto line = describe(e); !line.empty()) say(line);
        });
        say("ready");
        GIOChannel* input = g_io_channel_unix_new(0);
        // G_IO_HUP also wakes the callback when the other end closes stdin; it then reads the end
        // of input and removes the watch.
        g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), onInput, &probe);
        // The watch holds its own reference to the channel, so this gives up only the one from its
        // creation.
        g_io_channel_unref(input);
        return {};
    };
    auto code = probe.runtime->run(ready);
    if (!code) return 1;
    return *code;
}
