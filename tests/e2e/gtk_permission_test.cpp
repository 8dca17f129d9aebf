// What pages ask for, in the GTK host with the real engine under a real
// display: the bar above the page, its answers, the answers kept in the
// profile across a restart, forgotten by clearing the browsing data, and a
// damaged file of answers. gtk_permission_test.sh runs the program once per
// phase on one profile folder (PELO_TEST_PROFILE): First, Restart, Damaged.
// Camera and microphone are the engine's mock capture devices, turned on by
// this program in each web view's settings; positions come from a stand-in
// for the engine's location provider.
#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/browser/permissions.hpp"
#include "host/gtk/gtk_host.hpp"
#include "host/gtk/gtk_permissions.hpp"
#include "host/gtk/gtk_window.hpp"
#include "tests/e2e/gtk_page_script.hpp"
#include "tests/e2e/gtk_test_loop.hpp"

namespace fs = std::filesystem;

namespace pelo {
namespace {

using gtktest::pumpUntil;

void pump(int ms) { pumpUntil([] { return false; }, ms); }

fs::path profile() { return std::getenv("PELO_TEST_PROFILE"); }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A script started in the page; its outcome (JSON text, or "error: <name>")
// arrives later, once the page's promise settles.
using Call = gtktest::PageScript;

// Runs the xdotool command line (keys through the X server).
bool xdotool(const std::vector<std::string>& argv) {
    std::vector<gchar*> args{const_cast<gchar*>("xdotool")};
    for (const auto& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
    args.push_back(nullptr);
    gint status = -1;
    const bool ran = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                                  nullptr, &status, nullptr);
    pump(150);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

// What a page asks, as scripts returning what the page got.
constexpr const char* kLocation = R"(
    const p = await new Promise((ok, no) => navigator.geolocation.getCurrentPosition(ok, no, {timeout: 20000}));
    return {latitude: p.coords.latitude};)";
constexpr const char* kCameraAndMicrophone = R"(
    const s = await navigator.mediaDevices.getUserMedia({video: true, audio: true});
    const kinds = s.getTracks().map(t => t.kind).sort();
    s.getTracks().forEach(t => t.stop());
    return kinds;)";
constexpr const char* kClipboard = "return await navigator.clipboard.readText();";
constexpr const char* kQuery = R"(
    const out = {};
    for (const name of ['geolocation', 'camera', 'microphone'])
        out[name] = (await navigator.permissions.query({name})).state;
    return out;)";
constexpr const char* kNotification = "return await Notification.requestPermission();";

class GtkPermissions : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = host::gtk::createRuntime({"com.vantorel.pelo.test"});
        ASSERT_TRUE(made) << made.error().message;
        runtime = std::move(*made);
    }
    void TearDown() override {
        for (auto* w : windows) w->destroy();
        pump(200);
    }

    // A window on probe://<host>/ (a secure origin of its own per host),
    // in the test's profile folder or a private one.
    host::Window* open(const std::string& label, const std::string& host, bool incognito = false) {
        host::WebViewSetup s;
        s.url = "probe://" + host + "/page.html";
        s.schemes.emplace_back("probe", [](const std::string&, host::HttpRequest, host::Responder respond) {
            respond(host::HttpResponse{200, {{"Content-Type", "text/html"}}, "<!doctype html><title>asking</title>"});
        });
        Json record = Json::object();
        record["label"] = label;
        record["title"] = label;
        record["width"] = 800;
        record["height"] = 600;
        record["dataDirectory"] = profile().string();
        record["incognito"] = incognito;
        auto settings = context::readWindowSettings(record);
        EXPECT_TRUE(settings);
        auto window = runtime->createWindow(*settings, context::Icon{}, std::move(s));
        EXPECT_TRUE(window) << window.error().message;
        if (!window) return nullptr;
        windows.push_back(*window);
        WebKitWebView* v = view(*window);
        webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(v), TRUE);
        // The location provider: one fixed place, for whoever is allowed.
        WebKitGeolocationManager* geo = webkit_web_context_get_geolocation_manager(webkit_web_view_get_context(v));
        if (!g_object_get_data(G_OBJECT(geo), "pelo-test")) {
            g_object_set_data(G_OBJECT(geo), "pelo-test", geo);
            g_signal_connect(geo, "start", G_CALLBACK(+[](WebKitGeolocationManager* m, gpointer) -> gboolean {
                                 WebKitGeolocationPosition* at = webkit_geolocation_position_new(47.5, 8.5, 10);
                                 webkit_geolocation_manager_update_position(m, at);
                                 webkit_geolocation_position_free(at);
                                 return TRUE;
                             }),
                             nullptr);
        }
        EXPECT_TRUE(pumpUntil([&] { return !webkit_web_view_is_loading(v) && webkit_web_view_get_uri(v); }));
        return *window;
    }

    static WebKitWebView* view(host::Window* window) {
        return static_cast<host::gtk::GtkWebViewImpl*>(window->webview())->view();
    }

    static std::shared_ptr<Call> start(host::Window* window, const std::string& body) {
        return gtktest::startPageScript(view(window),
                                        "try { return JSON.stringify(await (async () => {" + body +
                                            "})()); } catch (e) { return JSON.stringify('error: ' + (e.name || "
                                            "e.constructor.name) + (e.code ? ' ' + e.code : '')); }");
    }

    static std::string finish(Call& call) {
        EXPECT_TRUE(pumpUntil([&] { return call.done; }, 20000)) << "the page got no answer";
        return call.text;
    }

    static std::string run(host::Window* window, const std::string& body) {
        auto call = start(window, body);
        return finish(*call);
    }

    // The window's bar: nullptr unless shown.
    static GtkWidget* find(GtkWidget* widget, const char* name) {
        if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) return widget;
        if (!GTK_IS_CONTAINER(widget)) return nullptr;
        GtkWidget* found = nullptr;
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c && !found; c = c->next) found = find(GTK_WIDGET(c->data), name);
        g_list_free(children);
        return found;
    }
    static GtkWidget* part(host::Window* window, const char* name) {
        return find(GTK_WIDGET(static_cast<host::gtk::GtkWindowImpl*>(window)->native()), name);
    }
    static bool barShown(host::Window* window) {
        GtkWidget* bar = part(window, host::gtk::kPermissionBarName);
        return bar && gtk_widget_get_visible(bar);
    }
    static std::string barText(host::Window* window) {
        GtkWidget* text = part(window, host::gtk::kPermissionTextName);
        return text ? gtk_label_get_text(GTK_LABEL(text)) : "";
    }
    // Waits for the bar to ask `text`, with the page still waiting.
    static bool asks(host::Window* window, const std::string& text, const Call& call) {
        const bool shown = pumpUntil([&] { return barShown(window) && barText(window) == text; });
        EXPECT_TRUE(shown) << "bar shown: " << barShown(window) << ", text: " << barText(window);
        pump(200);
        EXPECT_FALSE(call.done) << "the page did not wait: " << call.text;
        return shown && !call.done;
    }
    static void click(host::Window* window, const char* button) {
        gtk_button_clicked(GTK_BUTTON(part(window, button)));
    }
    static bool focusWindow(host::Window* window) {
        GtkWindow* native = static_cast<host::gtk::GtkWindowImpl*>(window)->native();
        if (!xdotool({"search", "--name", "^" + window->label() + "$", "windowfocus", "--sync", "%1"})) return false;
        return pumpUntil([&] { return gtk_window_is_active(native); });
    }
    static GtkWidget* focusOf(host::Window* window) {
        return gtk_window_get_focus(static_cast<host::gtk::GtkWindowImpl*>(window)->native());
    }

    std::unique_ptr<host::Runtime> runtime;
    std::vector<host::Window*> windows;
};

const fs::path kFile = "permissions.json";

TEST_F(GtkPermissions, First_ThePersonIsAskedAndTheAnswersAreKept) {
    auto* window = open("asking", "localhost");
    ASSERT_TRUE(window);
    EXPECT_FALSE(barShown(window));
    EXPECT_EQ(run(window, kQuery), R"({"geolocation":"prompt","camera":"prompt","microphone":"prompt"})");

    // Location: allowed with the mouse.
    auto location = start(window, kLocation);
    ASSERT_TRUE(asks(window, "probe://localhost wants to know your location", *location));
    // A screen reader finds the bar by its role and text, and its buttons by name.
    AtkObject* bar = gtk_widget_get_accessible(part(window, host::gtk::kPermissionBarName));
    EXPECT_EQ(atk_object_get_role(bar), ATK_ROLE_ALERT);
    EXPECT_STREQ(atk_object_get_name(bar), "probe://localhost wants to know your location");
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(part(window, host::gtk::kPermissionAllowName))), "Allow");
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(part(window, host::gtk::kPermissionBlockName))), "Block");
    click(window, host::gtk::kPermissionAllowName);
    EXPECT_EQ(finish(*location), R"({"latitude":47.5})");
    EXPECT_FALSE(barShown(window));

    // Camera and microphone in one request: blocked from the keyboard (the
    // bar has taken the focus, on Block).
    ASSERT_TRUE(focusWindow(window));
    auto media = start(window, kCameraAndMicrophone);
    ASSERT_TRUE(asks(window, "probe://localhost wants to use your camera and microphone", *media));
    EXPECT_EQ(focusOf(window), part(window, host::gtk::kPermissionBlockName));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(finish(*media), "\"error: NotAllowedError\"");
    // The focus is back in the page.
    EXPECT_EQ(focusOf(window), GTK_WIDGET(view(window)));

    // The clipboard: allowed from the keyboard (Shift+Tab to Allow, Space).
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, "copied elsewhere", -1);
    pump(100);
    auto paste = start(window, kClipboard);
    ASSERT_TRUE(asks(window, "probe://localhost wants to see text and images copied to the clipboard", *paste));
    ASSERT_TRUE(xdotool({"key", "shift+Tab"}));
    EXPECT_EQ(focusOf(window), part(window, host::gtk::kPermissionAllowName));
    ASSERT_TRUE(xdotool({"key", "space"}));
    EXPECT_EQ(finish(*paste), "\"copied elsewhere\"");

    // Notifications: refused, nobody asked.
    EXPECT_EQ(run(window, kNotification), "\"denied\"");
    EXPECT_FALSE(barShown(window));

    EXPECT_EQ(run(window, kQuery), R"({"geolocation":"granted","camera":"denied","microphone":"denied"})");
    // Asked again: answered from what is kept.
    EXPECT_EQ(run(window, kLocation), R"({"latitude":47.5})");
    EXPECT_EQ(run(window, kCameraAndMicrophone), "\"error: NotAllowedError\"");
    EXPECT_FALSE(barShown(window));

    // Several requests at once, from another origin: one bar after the
    // other. Closing the bar blocks that request, and a new document the
    // rest; neither is kept.
    auto* other = open("other", "other");
    ASSERT_TRUE(other);
    auto first = start(other, kLocation);
    ASSERT_TRUE(asks(other, "probe://other wants to know your location", *first));
    auto second = start(other, kClipboard);
    pump(300);
    auto third = start(other, kCameraAndMicrophone);
    pump(300);
    EXPECT_FALSE(second->done);
    EXPECT_FALSE(third->done);
    EXPECT_EQ(barText(other), "probe://other wants to know your location");
    gtk_info_bar_response(GTK_INFO_BAR(part(other, host::gtk::kPermissionBarName)), GTK_RESPONSE_CLOSE);
    ASSERT_TRUE(asks(other, "probe://other wants to see text and images copied to the clipboard", *second));
    click(other, host::gtk::kPermissionAllowName);
    EXPECT_EQ(finish(*second), "\"copied elsewhere\"");
    // (The engine holds the page while it waits for a clipboard answer: the
    // refusal of the location reaches the page only now.)
    EXPECT_EQ(finish(*first), "\"error: GeolocationPositionError 1\"");
    ASSERT_TRUE(asks(other, "probe://other wants to use your camera and microphone", *third));
    webkit_web_view_reload(view(other));
    EXPECT_TRUE(pumpUntil([&] { return !barShown(other); }));
    EXPECT_TRUE(pumpUntil([&] { return !webkit_web_view_is_loading(view(other)); }));
    // The page that asked is gone with its document, unanswered or refused.
    EXPECT_NE(finish(*third), R"(["audio","video"])");
    EXPECT_EQ(run(other, kQuery), R"({"geolocation":"prompt","camera":"prompt","microphone":"prompt"})");

    // A private window keeps its answers for the run, not in the file.
    auto* hidden = open("private", "hidden", true);
    ASSERT_TRUE(hidden);
    auto secret = start(hidden, kLocation);
    ASSERT_TRUE(asks(hidden, "probe://hidden wants to know your location", *secret));
    click(hidden, host::gtk::kPermissionAllowName);
    EXPECT_EQ(finish(*secret), R"({"latitude":47.5})");
    EXPECT_EQ(run(hidden, kQuery), R"({"geolocation":"granted","camera":"prompt","microphone":"prompt"})");

    const std::string kept = readFile(profile() / kFile);
    EXPECT_NE(kept.find("probe://localhost"), std::string::npos) << kept;
    EXPECT_NE(kept.find("probe://other"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("probe://hidden"), std::string::npos) << kept;
    auto store = host::PermissionStore::parse(kept);
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_EQ(store->size(), 5u) << kept;  // localhost: 4 kinds; other: the clipboard
    EXPECT_EQ(store->state({"probe://other", host::PermissionKind::ClipboardRead, ""}), host::PermissionState::Granted);
}

// The next run of the shell on the same profile.
TEST_F(GtkPermissions, Restart_KeptAnswersAreGivenWithoutABarUntilTheDataIsCleared) {
    auto* window = open("again", "localhost");
    ASSERT_TRUE(window);
    // The engine reports a blocked camera or microphone as "prompt" until it
    // has been refused in this run (so that a page cannot tell a refusal
    // from a person who was never asked): the kept refusal shows in the
    // request below, answered without a bar.
    EXPECT_EQ(run(window, kQuery), R"({"geolocation":"granted","camera":"prompt","microphone":"prompt"})");
    EXPECT_EQ(run(window, kLocation), R"({"latitude":47.5})");
    EXPECT_EQ(run(window, kCameraAndMicrophone), "\"error: NotAllowedError\"");
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "copied again", -1);
    pump(100);
    EXPECT_EQ(run(window, kClipboard), "\"copied again\"");
    EXPECT_FALSE(barShown(window));
    // The private window's answer was for its run only.
    auto* hidden = open("private", "hidden", true);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(run(hidden, kQuery), R"({"geolocation":"prompt","camera":"prompt","microphone":"prompt"})");

    ASSERT_TRUE(window->webview()->clearAllBrowsingData());
    EXPECT_FALSE(fs::exists(profile() / kFile));
    // A document keeps what it was granted (the engine remembers it for the
    // document's life): forgotten answers count from the next one.
    webkit_web_view_reload(view(window));
    ASSERT_TRUE(pumpUntil([&] { return !webkit_web_view_is_loading(view(window)); }));
    EXPECT_EQ(run(window, kQuery), R"({"geolocation":"prompt","camera":"prompt","microphone":"prompt"})");
    auto location = start(window, kLocation);
    ASSERT_TRUE(asks(window, "probe://localhost wants to know your location", *location));
    click(window, host::gtk::kPermissionBlockName);
    EXPECT_EQ(finish(*location), "\"error: GeolocationPositionError 1\"");
}

// A run on a damaged file (the script damages it and reads stderr): nothing
// is granted, every page asks again.
TEST_F(GtkPermissions, Damaged_NothingIsGrantedAndThePageAsksAgain) {
    auto* window = open("damaged", "localhost");
    ASSERT_TRUE(window);
    EXPECT_EQ(run(window, kQuery), R"({"geolocation":"prompt","camera":"prompt","microphone":"prompt"})");
    auto location = start(window, kLocation);
    ASSERT_TRUE(asks(window, "probe://localhost wants to know your location", *location));
    click(window, host::gtk::kPermissionBlockName);
    EXPECT_EQ(finish(*location), "\"error: GeolocationPositionError 1\"");
    auto media = start(window, kCameraAndMicrophone);
    ASSERT_TRUE(asks(window, "probe://localhost wants to use your camera and microphone", *media));
    gtk_info_bar_response(GTK_INFO_BAR(part(window, host::gtk::kPermissionBarName)), GTK_RESPONSE_CLOSE);
    EXPECT_EQ(finish(*media), "\"error: NotAllowedError\"");
}

}  // namespace
}  // namespace pelo

int main(int argc, char** argv) {
    if (!std::getenv("PELO_TEST_PROFILE")) {
        std::fprintf(stderr, "PELO_TEST_PROFILE names the profile folder (gtk_permission_test.sh sets it)\n");
        return 2;
    }
    return pelo::gtktest::runAllTests(argc, argv);
}
