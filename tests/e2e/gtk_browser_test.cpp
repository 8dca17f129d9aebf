// What a person gets from the Linux web view that a browser gives: keys
// pressed as a person presses them (xdotool, under Xvfb with a window
// manager), the find bar, print, reload and history, the shell's pages for
// a server that is down or untrusted, the bar over a page that stopped
// answering, and the context menu. The GTK host alone, with pages from a
// loopback server of the test's own. Run by gtk_runtime_test.sh.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/gtk/gtk_browser.hpp"
#include "host/gtk/gtk_host.hpp"
#include "host/gtk/gtk_window.hpp"
#include "tests/e2e/gtk_page_script.hpp"
#include "tests/e2e/gtk_test_loop.hpp"

// From gdk/gdkx.h, whose X11 macros would clash with the names of the
// shell's headers.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace pelo {
namespace {

using gtktest::pumpUntil;

void pump(int ms) { pumpUntil([] { return false; }, ms); }

// A throw-away self-signed certificate for 127.0.0.1: no engine trusts it.
constexpr const char* kUntrusted = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUSi+vHn0xdRH0/ag4tImsM/T7sUMwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxODA4MDA1OVoYDzIxMjYxMTI0
MDgwMDU5WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAS0X5Gu5eBHcqJtlIIXbu1QuxsMKSDOiJH68RmapoM7aGvWSRtAZGf6
vnAsQ67xxIfsC3alaAyuy2vbS82cz5hQo2QwYjAdBgNVHQ4EFgQUsB591hWHQ6A8
jL5HyQfbwcIx1DcwHwYDVR0jBBgwFoAUsB591hWHQ6A8jL5HyQfbwcIx1DcwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IERHmdfbhsFjzIqaICg7XZ9PVAaJZqQPGQGiwIx/110iAiEA8hLJh9uHiceckPCG
hYv4xudh20N+oZKyrq5sGOJ28Js=
-----END CERTIFICATE-----
-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgedHi6zJiRlo/Sytg
7CKgh/KAeuwDhezlZURZyCyx+l+hRANCAAS0X5Gu5eBHcqJtlIIXbu1QuxsMKSDO
iJH68RmapoM7aGvWSRtAZGf6vnAsQ67xxIfsC3alaAyuy2vbS82cz5hQ
-----END PRIVATE KEY-----
)";

// The pages of the loopback server. Each records the keys it sees; the find
// page holds three matches of "alpha" in one paragraph (at 0, 11 and 23)
// and a focused field; the stuck page blocks its process when asked.
constexpr const char* kPage = R"(<!doctype html><meta charset="utf-8"><title>%s</title>
<body><p id="text">alpha beta Alpha gamma ALPHA</p><input id="field" autofocus>
<a id="link" href="/b">a link</a>
<script>
window.seen = [];
addEventListener('keydown', (e) => {
  seen.push(e.key);
  if (window.keepFind && e.ctrlKey && e.key === 'f') e.preventDefault();
});
window.block = (ms) => setTimeout(() => { const end = Date.now() + ms; while (Date.now() < end) {} }, 0);
</script>)";

// The loopback server: every path is a page titled by its path; it counts
// what it was asked and notes the requests that bypass the cache.
struct Server {
    SoupServer* soup = nullptr;
    std::string base;
    int port = 0;
    int hits = 0;
    std::vector<std::string> paths;
    std::vector<bool> bypassed;  // per hit: Cache-Control / Pragma no-cache

    explicit Server(GTlsCertificate* certificate = nullptr) {
        soup = certificate ? soup_server_new("tls-certificate", certificate, nullptr) : soup_server_new(nullptr, nullptr);
        soup_server_add_handler(soup, nullptr, handle, this, nullptr);
    }
    ~Server() {
        soup_server_disconnect(soup);
        g_object_unref(soup);
    }

    bool listen(int onPort = 0, bool https = false) {
        GError* error = nullptr;
        const auto options = static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                                  (https ? SOUP_SERVER_LISTEN_HTTPS : 0));
        if (!soup_server_listen_local(soup, static_cast<guint>(onPort), options, &error)) {
            ADD_FAILURE() << "cannot listen: " << error->message;
            g_error_free(error);
            return false;
        }
        GSList* uris = soup_server_get_uris(soup);
        port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        base = std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
        return true;
    }
    void stop() { soup_server_disconnect(soup); }

    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        auto& self = *static_cast<Server*>(data);
        ++self.hits;
        self.paths.emplace_back(path);
        SoupMessageHeaders* in = soup_server_message_get_request_headers(message);
        const char* cache = soup_message_headers_get_one(in, "Cache-Control");
        const char* pragma = soup_message_headers_get_one(in, "Pragma");
        self.bypassed.push_back((cache && std::string(cache).find("no-cache") != std::string::npos) ||
                                (pragma && std::string(pragma).find("no-cache") != std::string::npos));
        gchar* body = g_strdup_printf(kPage, path);
        soup_message_headers_append(soup_server_message_get_response_headers(message), "Cache-Control", "max-age=3600");
        soup_server_message_set_response(message, "text/html", SOUP_MEMORY_TAKE, body, strlen(body));
        soup_server_message_set_status(message, 200, nullptr);
    }
};

class GtkBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = host::gtk::createRuntime({"com.vantorel.pelo.test"});
        ASSERT_TRUE(made) << made.error().message;
        runtime = std::move(*made);
    }

    void TearDown() override {
        if (window) window->destroy();
        pump(200);
    }

    // The main window on `address`, focused.
    void open(const std::string& address) {
        host::WebViewSetup setup;
        setup.url = address;
        Json record = Json::object();
        record["label"] = "main";
        record["title"] = "browser";
        record["width"] = 900;
        record["height"] = 600;
        auto settings = context::readWindowSettings(record);
        ASSERT_TRUE(settings);
        auto made = runtime->createWindow(*settings, context::Icon{}, std::move(setup));
        ASSERT_TRUE(made) << made.error().message;
        window = *made;
        native = static_cast<host::gtk::GtkWindowImpl*>(window)->native();
        view = static_cast<host::gtk::GtkWebViewImpl*>(window->webview())->view();
        pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(native)); });
        xdotool({"windowactivate", std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(native))))});
        pumpUntil([&] { return gtk_window_is_active(native); }, 5000);
    }

    // Runs xdotool with these arguments and lets the window take the events.
    static void xdotool(std::vector<std::string> args) {
        std::vector<gchar*> argv{const_cast<gchar*>("xdotool")};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        gint status = 0;
        GError* error = nullptr;
        if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                          &status, &error)) {
            ADD_FAILURE() << "xdotool: " << error->message;
            g_error_free(error);
        }
        pump(150);
    }
    static void keys(const std::string& chord) { xdotool({"key", "--delay", "40", chord}); }
    static void type(const std::string& text) { xdotool({"type", "--delay", "40", text}); }

    // The value of an expression in the page, as text.
    std::string js(const std::string& expression) {
        auto out = gtktest::startPageScript(view, "return (" + expression + ")");
        pumpUntil([&] { return out->done; }, 5000);
        return out->text;
    }

    std::string title() {
        const char* t = webkit_web_view_get_title(view);
        return t ? t : "";
    }
    bool titled(const std::string& wanted, int ms = 10000) {
        return pumpUntil([&] { return title() == wanted && !webkit_web_view_is_loading(view); }, ms);
    }
    std::string uri() {
        const char* u = webkit_web_view_get_uri(view);
        return u ? u : "";
    }

    GtkWidget* part(const char* name) {
        auto found = gtktest::namedWidgets(GTK_WIDGET(native), name);
        return found.empty() ? nullptr : found.front();
    }
    bool shown(const char* name) {
        GtkWidget* w = part(name);
        return w && gtk_widget_get_visible(w);
    }

    // "id:offset:text" of the page's selection.
    std::string selection() {
        return js("(() => { const s = getSelection(); if (!s.rangeCount) return 'none';"
                  " const r = s.getRangeAt(0);"
                  " return r.startContainer.parentNode.id + ':' + r.startOffset + ':' + s.toString() })()");
    }

    std::unique_ptr<host::Runtime> runtime;
    host::Window* window = nullptr;
    GtkWindow* native = nullptr;
    WebKitWebView* view = nullptr;
};

TEST_F(GtkBrowser, CtrlFFindsInTheBarAndGivesTheKeysBackOnEscape) {
    Server server;
    ASSERT_TRUE(server.listen());
    open(server.base + "/find");
    ASSERT_TRUE(titled("/find"));
    // The page's field has the focus (autofocus, unless the window was not
    // active yet when the page loaded).
    js("document.getElementById('field').focus()");
    ASSERT_TRUE(pumpUntil([&] { return js("document.activeElement.id") == "field"; }, 3000));

    keys("ctrl+f");
    ASSERT_TRUE(pumpUntil([&] { return shown(host::gtk::kFindBarName); }, 3000)) << "Ctrl+F opens the find bar";
    GtkWidget* entry = part(host::gtk::kFindEntryName);
    EXPECT_TRUE(gtk_widget_has_focus(entry));
    type("alpha");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "alpha") << "the typed words reach the bar";
    EXPECT_EQ(js("document.getElementById('field').value"), "") << "and not the page";
    EXPECT_EQ(js("seen.filter(k => k.length == 1).join('')"), "f") << "the page saw only Ctrl+F's F";
    EXPECT_TRUE(pumpUntil([&] {
        return g_strcmp0(gtk_label_get_text(GTK_LABEL(part(host::gtk::kFindCountName))), "3 matches") == 0;
    }, 3000)) << gtk_label_get_text(GTK_LABEL(part(host::gtk::kFindCountName)));
    // Typing selects the first match (case-insensitive); Enter, F3 and
    // Ctrl+G go on, wrapping; Shift+Enter and Shift+F3 go back.
    EXPECT_EQ(selection(), "text:0:alpha");
    struct Step {
        const char* key;
        const char* selected;
    };
    for (const Step& step : {Step{"Return", "text:11:Alpha"}, Step{"F3", "text:23:ALPHA"}, Step{"ctrl+g", "text:0:alpha"},
                             Step{"shift+Return", "text:23:ALPHA"}, Step{"shift+F3", "text:11:Alpha"},
                             Step{"ctrl+shift+g", "text:0:alpha"}}) {
        keys(step.key);
        EXPECT_TRUE(pumpUntil([&] { return selection() == step.selected; }, 3000))
            << step.key << " gave " << selection();
    }

    // The bar is named for a screen reader, and Tab reaches its buttons.
    GtkWidget* bar = part(host::gtk::kFindBarName);
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(bar)), "Find in page");
    EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(bar)), ATK_ROLE_TOOL_BAR);
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(entry)), "Find in page");
    for (const char* name : {host::gtk::kFindPreviousName, host::gtk::kFindNextName, host::gtk::kFindCloseName})
        EXPECT_NE(std::string(atk_object_get_name(gtk_widget_get_accessible(part(name)))), "") << name;
    keys("Tab");
    EXPECT_TRUE(pumpUntil([&] { return gtk_widget_has_focus(part(host::gtk::kFindPreviousName)); }, 2000))
        << "Tab from the field reaches the previous-match button";
    keys("shift+Tab");
    EXPECT_TRUE(pumpUntil([&] { return gtk_widget_has_focus(entry); }, 2000));

    // Escape closes the bar and gives the keys back to the page (the
    // selection stays on the match, as in a browser).
    keys("Escape");
    EXPECT_TRUE(pumpUntil([&] { return !shown(host::gtk::kFindBarName); }, 3000));
    EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(view)));
    js("seen.length = 0");
    type("xy");
    EXPECT_TRUE(pumpUntil([&] { return js("seen.join('')") == "xy"; }, 3000)) << "keys after Escape: " << js("seen.join()");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "alpha");

    // With the bar closed, F3 looks for the last words again.
    js("getSelection().removeAllRanges()");
    keys("F3");
    EXPECT_FALSE(shown(host::gtk::kFindBarName));
    EXPECT_TRUE(pumpUntil([&] { return selection().ends_with(":alpha") || selection().ends_with(":Alpha"); }, 3000))
        << selection();

    // A page that cancels Ctrl+F keeps it.
    js("window.keepFind = true");
    keys("ctrl+f");
    pump(500);
    EXPECT_FALSE(shown(host::gtk::kFindBarName)) << "a page's preventDefault keeps Ctrl+F";
    js("window.keepFind = false");

    // A new document closes the bar.
    keys("ctrl+f");
    ASSERT_TRUE(pumpUntil([&] { return shown(host::gtk::kFindBarName); }, 3000));
    webkit_web_view_load_uri(view, (server.base + "/other").c_str());
    ASSERT_TRUE(titled("/other"));
    EXPECT_FALSE(shown(host::gtk::kFindBarName));
}

TEST_F(GtkBrowser, ReloadKeysReachTheServerAndHistoryKeysAndButtonsMove) {
    Server server;
    ASSERT_TRUE(server.listen());
    open(server.base + "/a");
    ASSERT_TRUE(titled("/a"));
    ASSERT_EQ(server.hits, 1);

    // F5 and Ctrl+R reload; Ctrl+Shift+R, Shift+F5 reload past the cache.
    struct Reload {
        const char* key;
        bool bypass;
    };
    for (const Reload& r : {Reload{"F5", false}, Reload{"ctrl+r", false}, Reload{"ctrl+shift+r", true},
                            Reload{"shift+F5", true}}) {
        const int before = server.hits;
        keys(r.key);
        EXPECT_TRUE(pumpUntil([&] { return server.hits == before + 1; }, 5000)) << r.key << " reached no server";
        titled("/a");
        if (server.hits == before + 1) {
            EXPECT_EQ(server.bypassed.back(), r.bypass) << r.key;
        }
    }

    webkit_web_view_load_uri(view, (server.base + "/b").c_str());
    ASSERT_TRUE(titled("/b"));
    keys("alt+Left");
    EXPECT_TRUE(titled("/a")) << "Alt+Left: " << uri();
    keys("alt+Right");
    EXPECT_TRUE(titled("/b")) << "Alt+Right: " << uri();
    const std::string xid = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(native))));
    xdotool({"mousemove", "--window", xid, "300", "300"});
    xdotool({"click", "8"});
    EXPECT_TRUE(titled("/a")) << "button 8: " << uri();
    xdotool({"click", "9"});
    EXPECT_TRUE(titled("/b")) << "button 9: " << uri();
}

TEST_F(GtkBrowser, CtrlPOpensThePrintDialog) {
    Server server;
    ASSERT_TRUE(server.listen());
    open(server.base + "/print");
    ASSERT_TRUE(titled("/print"));
    // The dialog runs a loop of its own: a timer inside it finds and cancels it.
    struct Seen {
        bool dialog = false;
    } seen;
    const guint timer = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            GList* tops = gtk_window_list_toplevels();
            for (GList* t = tops; t; t = t->next)
                if (g_strcmp0(G_OBJECT_TYPE_NAME(t->data), "GtkPrintUnixDialog") == 0 &&
                    gtk_widget_get_visible(GTK_WIDGET(t->data))) {
                    static_cast<Seen*>(data)->dialog = true;
                    gtk_dialog_response(GTK_DIALOG(t->data), GTK_RESPONSE_CANCEL);
                }
            g_list_free(tops);
            return G_SOURCE_CONTINUE;
        },
        &seen);
    keys("ctrl+p");
    EXPECT_TRUE(pumpUntil([&] { return seen.dialog; }, 8000)) << "Ctrl+P opened no print dialog";
    g_source_remove(timer);
    EXPECT_EQ(js("seen.includes('p')"), "true") << "the page saw the key first";
}

TEST_F(GtkBrowser, AServerThatIsDownGetsAPageThatTriesAgain) {
    Server server;
    ASSERT_TRUE(server.listen());
    const std::string address = server.base + "/pelo";
    const int port = server.port;
    server.stop();

    open(address);
    ASSERT_TRUE(titled("The server is not answering")) << title();
    EXPECT_EQ(uri(), address) << "the page stands under the failed address";
    const std::string text = js("document.body.innerText");
    EXPECT_NE(text.find(address), std::string::npos) << text;
    EXPECT_NE(text.find("refused"), std::string::npos) << text;
    EXPECT_EQ(js("document.activeElement.textContent"), "Try again");

    // The system's word that the network is back tries nothing for a refusal.
    g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
    pump(500);
    EXPECT_EQ(title(), "The server is not answering");

    // Once the server is back, F5 loads the page.
    ASSERT_TRUE(server.listen(port));
    keys("F5");
    EXPECT_TRUE(titled("/pelo")) << title();

    // And the page's button (focused: Enter presses it).
    server.stop();
    webkit_web_view_load_uri(view, (address + "?again").c_str());
    ASSERT_TRUE(titled("The server is not answering")) << title();
    ASSERT_TRUE(server.listen(port));
    keys("Return");
    EXPECT_TRUE(titled("/pelo")) << title();
    EXPECT_EQ(uri(), address + "?again");
}

TEST_F(GtkBrowser, AnUnknownServerIsTriedAgainWhenTheNetworkReturns) {
    open("http://pelo-test.invalid/pelo");
    ASSERT_TRUE(titled("The server could not be found", 20000)) << title();
    EXPECT_NE(js("document.body.innerText").find("pelo-test.invalid"), std::string::npos);
    int starts = 0;
    const gulong counter = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e,
                                                                                 gpointer data) {
                                                if (e == WEBKIT_LOAD_STARTED) ++*static_cast<int*>(data);
                                            }),
                                            &starts);
    g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", FALSE);
    pump(300);
    EXPECT_EQ(starts, 0) << "no network: nothing is tried";
    g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
    EXPECT_TRUE(pumpUntil([&] { return starts >= 1; }, 3000)) << "the network is back: the page is tried again";
    EXPECT_TRUE(titled("The server could not be found", 20000)) << title();
    g_signal_handler_disconnect(view, counter);
}

TEST_F(GtkBrowser, AnUntrustedCertificateLoadsNothingAndOffersNoWayPast) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(kUntrusted, -1, &error);
    ASSERT_TRUE(certificate) << error->message;
    Server server(certificate);
    g_object_unref(certificate);
    ASSERT_TRUE(server.listen(0, true));
    open(server.base + "/pelo");
    ASSERT_TRUE(titled("The server's identity could not be checked")) << title();
    const std::string text = js("document.body.innerText");
    EXPECT_NE(text.find("not trusted"), std::string::npos) << text;
    EXPECT_EQ(js("[...document.querySelectorAll('a,button')].map(e => e.textContent).join('|')"), "Try again");
    keys("F5");
    EXPECT_TRUE(titled("The server's identity could not be checked")) << title();
    EXPECT_EQ(server.hits, 0) << "nothing was asked of the untrusted server";
}

TEST_F(GtkBrowser, AStuckPageGetsABarThatWaitsOrReloads) {
    Server server;
    ASSERT_TRUE(server.listen());
    open(server.base + "/stuck");
    ASSERT_TRUE(titled("/stuck"));

    // Input the page cannot take is what shows the engine that it is stuck:
    // a click in the page (which needs no keyboard focus) and a key.
    const std::string xid = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(view))));
    auto nudge = [&] {
        pump(200);
        xdotool({"mousemove", "--window", xid, "400", "300", "click", "1"});
        keys("a");
    };

    // Stuck for a while, then answering again: the bar comes and goes by itself.
    js("block(12000)");
    nudge();
    EXPECT_TRUE(pumpUntil([&] { return shown(host::gtk::kUnresponsiveBarName); }, 12000))
        << "no bar for a stuck page (responsive: " << webkit_web_view_get_is_web_process_responsive(view) << ")";
    EXPECT_TRUE(pumpUntil([&] { return !shown(host::gtk::kUnresponsiveBarName); }, 20000)) << "the bar stayed";
    EXPECT_EQ(title(), "/stuck");

    // Stuck for good: Reload ends the process and loads the page anew (from
    // the cache, where the engine may).
    js("window.mark = 'old document', block(600000)");
    nudge();
    ASSERT_TRUE(pumpUntil([&] { return shown(host::gtk::kUnresponsiveBarName); }, 12000));
    gtk_button_clicked(GTK_BUTTON(part(host::gtk::kUnresponsiveReloadName)));
    EXPECT_TRUE(pumpUntil([&] { return js("typeof window.mark") == "undefined"; }, 10000))
        << "Reload brought no new document: " << js("window.mark");
    EXPECT_TRUE(titled("/stuck"));
    EXPECT_FALSE(shown(host::gtk::kUnresponsiveBarName));
}

// The web processes this program started (the engine names them so).
std::vector<int> webProcesses() {
    std::vector<int> found;
    GDir* proc = g_dir_open("/proc", 0, nullptr);
    if (!proc) return found;
    while (const char* entry = g_dir_read_name(proc)) {
        const int pid = std::atoi(entry);
        if (pid <= 0) continue;
        gchar* stat = nullptr;
        if (!g_file_get_contents(("/proc/" + std::string(entry) + "/stat").c_str(), &stat, nullptr, nullptr)) continue;
        // "pid (comm) state ppid ..."
        const std::string line = stat;
        g_free(stat);
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        const int parent = std::atoi(line.c_str() + close + 4);
        if (parent == getpid() && comm.starts_with("WebKitWebProces")) found.push_back(pid);
    }
    g_dir_close(proc);
    return found;
}

TEST_F(GtkBrowser, AKilledWebProcessShowsTheStoppedPageAndF5BringsThePageBack) {
    Server server;
    ASSERT_TRUE(server.listen());
    const std::string address = server.base + "/crash";
    open(address);
    ASSERT_TRUE(titled("/crash"));
    const auto processes = webProcesses();
    ASSERT_FALSE(processes.empty()) << "no web process found";
    for (int pid : processes) kill(pid, SIGKILL);
    ASSERT_TRUE(titled("This page stopped working")) << title();
    EXPECT_EQ(uri(), address);
    const std::string text = js("document.body.innerText");
    EXPECT_NE(text.find(address), std::string::npos) << text;
    EXPECT_EQ(js("document.activeElement.textContent"), "Reload");
    const int hits = server.hits;
    keys("F5");
    EXPECT_TRUE(titled("/crash")) << title();
    EXPECT_GT(server.hits, hits);
    EXPECT_EQ(js("document.getElementById('text').textContent.length"), "28") << "the page is alive";

    // Once more, with the page's own button.
    for (int pid : webProcesses()) kill(pid, SIGKILL);
    ASSERT_TRUE(titled("This page stopped working")) << title();
    keys("Return");
    EXPECT_TRUE(titled("/crash")) << title();
}

TEST_F(GtkBrowser, TheContextMenuOffersNothingThatOpensAWindow) {
    Server server;
    ASSERT_TRUE(server.listen());
    open(server.base + "/menu");
    ASSERT_TRUE(titled("/menu"));
    // What the menu holds once the shell has had its say; it is not shown.
    struct Menu {
        bool seen = false;
        std::vector<WebKitContextMenuAction> actions;
    } menu;
    const gulong handler = g_signal_connect(
        view, "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* m, GdkEvent*, WebKitHitTestResult*, gpointer data) -> gboolean {
            auto& menu = *static_cast<Menu*>(data);
            for (GList* i = webkit_context_menu_get_items(m); i; i = i->next)
                menu.actions.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(i->data)));
            menu.seen = true;
            return TRUE;
        }),
        &menu);
    const std::string rect = js("(() => { const r = document.getElementById('link').getBoundingClientRect();"
                                " return Math.round(r.x + 5) + ' ' + Math.round(r.y + r.height / 2) })()");
    const auto space = rect.find(' ');
    ASSERT_NE(space, std::string::npos) << rect;
    const std::string xid = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(view))));
    xdotool({"mousemove", "--window", xid, rect.substr(0, space), rect.substr(space + 1)});
    xdotool({"click", "3"});
    ASSERT_TRUE(pumpUntil([&] { return menu.seen; }, 5000));
    g_signal_handler_disconnect(view, handler);
    EXPECT_NE(std::ranges::find(menu.actions, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD), menu.actions.end())
        << "a link's menu";
    for (auto gone : {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT})
        EXPECT_EQ(std::ranges::find(menu.actions, gone), menu.actions.end()) << gone;
}

}  // namespace
}  // namespace pelo

int main(int argc, char** argv) { return pelo::gtktest::runAllTests(argc, argv); }
