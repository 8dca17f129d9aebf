// What the GTK host turns on in the engine that a browser has on by itself,
// under a real display with the real engine: the Storage API and spell
// checking in the person's language (English here: main() sets the locale).
// Run under Xvfb (gtk_menu_test.sh).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/gtk/gtk_host.hpp"
#include "host/gtk/gtk_window.hpp"
#include "tests/e2e/gtk_page_script.hpp"
#include "tests/e2e/gtk_test_loop.hpp"

namespace pelo {
namespace {

using gtktest::pumpUntil;

void pump(int ms) { pumpUntil([] { return false; }, ms); }

class GtkPageFeatures : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = host::gtk::createRuntime({"com.vantorel.pelo.test"});
        ASSERT_TRUE(made) << made.error().message;
        runtime = std::move(*made);
    }
    void TearDown() override {
        for (auto* w : windows) w->destroy();
        pump(100);
    }

    // A window showing `page` at probe://localhost/ (a secure origin).
    host::Window* open(const std::string& label, std::string page) {
        host::WebViewSetup s;
        s.url = "probe://localhost/" + label + ".html";
        s.schemes.emplace_back("probe", [page](const std::string&, host::HttpRequest, host::Responder respond) {
            respond(host::HttpResponse{200, {{"Content-Type", "text/html"}}, page});
        });
        Json record = Json::object();
        record["label"] = label;
        record["title"] = label;
        record["width"] = 800;
        record["height"] = 600;
        auto settings = context::readWindowSettings(record);
        EXPECT_TRUE(settings);
        auto window = runtime->createWindow(*settings, context::Icon{}, std::move(s));
        EXPECT_TRUE(window) << window.error().message;
        if (!window) return nullptr;
        windows.push_back(*window);
        WebKitWebView* v = view(*window);
        EXPECT_TRUE(pumpUntil([&] { return !webkit_web_view_is_loading(v) && webkit_web_view_get_uri(v); }));
        return *window;
    }

    static WebKitWebView* view(host::Window* window) {
        return static_cast<host::gtk::GtkWebViewImpl*>(window->webview())->view();
    }

    // Runs the body of an async function in the page and gives what it
    // returns as JSON text ("error: ..." when it throws).
    static std::string call(host::Window* window, const std::string& body) {
        auto outcome = gtktest::startPageScript(
            view(window), "try { return JSON.stringify(await (async () => {" + body +
                              "})()); } catch (e) { return 'error: ' + e.name + ': ' + e.message; }");
        EXPECT_TRUE(pumpUntil([&] { return outcome->done; })) << body;
        return outcome->text;
    }

    std::unique_ptr<host::Runtime> runtime;
    std::vector<host::Window*> windows;
};

TEST_F(GtkPageFeatures, PagesHaveTheStorageApi) {
    auto* window = open("storage", "<!doctype html><title>storage</title>");
    ASSERT_TRUE(window);
    const Json estimate = Json::parse(call(window, R"(
        const e = await navigator.storage.estimate();
        return {usage: typeof e.usage, quota: typeof e.quota, positive: e.quota > 0};)"), nullptr, false);
    EXPECT_EQ(estimate, (Json{{"usage", "number"}, {"quota", "number"}, {"positive", true}})) << estimate.dump();
    // Whatever the engine decides, persist() and persisted() answer a boolean
    // without asking anyone.
    EXPECT_EQ(call(window, "return typeof await navigator.storage.persist();"), "\"boolean\"");
    EXPECT_EQ(call(window, "return typeof await navigator.storage.persisted();"), "\"boolean\"");
}

// The red marks the engine draws under misspelled words, counted in a
// rectangle of a snapshot of the view (CSS pixels; the view's scale is 1).
struct Rect {
    int x, y, width, height;
};

int redPixels(cairo_surface_t* surface, const Rect& r) {
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int count = 0;
    for (int y = std::max(0, r.y); y < std::min(h, r.y + r.height); ++y)
        for (int x = std::max(0, r.x); x < std::min(w, r.x + r.width); ++x) {
            const unsigned char* p = data + y * stride + x * 4;  // B, G, R, A
            if (p[2] > 160 && p[1] < 110 && p[0] < 110) ++count;
        }
    return count;
}

cairo_surface_t* snapshot(WebKitWebView* view) {
    struct Outcome {
        bool done = false;
        cairo_surface_t* surface = nullptr;
    } outcome;
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            out->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            out->done = true;
        },
        &outcome);
    EXPECT_TRUE(pumpUntil([&] { return outcome.done; }));
    return outcome.surface;
}

// Two fields with the same misspelled text, typed as a person types; one
// of them asks for no spell checking. Only the other one gets red marks.
TEST_F(GtkPageFeatures, MisspelledWordsAreMarkedInEnglish) {
    auto* window = open("spelling", R"(<!doctype html><title>spelling</title><style>
        body { margin: 0; background: white; }
        textarea { position: absolute; top: 20px; width: 300px; height: 80px; font: 20px sans-serif;
                   color: black; background: white; border: 1px solid #ccc; resize: none; caret-color: transparent; }
        #checked { left: 20px; } #unchecked { left: 400px; }
        </style><textarea id=checked></textarea><textarea id=unchecked spellcheck=false></textarea>)");
    ASSERT_TRUE(window);
    for (const char* id : {"checked", "unchecked"}) {
        const std::string body = std::string("const f = document.getElementById('") + id +
                                 "'); f.focus(); for (const word of ['Thiss ', 'sentense ', 'iss ', 'wrongg. '])"
                                 " document.execCommand('insertText', false, word); return f.value;";
        EXPECT_EQ(call(window, body), "\"Thiss sentense iss wrongg. \"");
    }
    const Rect checked{20, 20, 302, 82}, unchecked{400, 20, 302, 82};
    int marked = 0, unmarked = 0;
    // The engine checks a word when it is ended, in the background.
    EXPECT_TRUE(pumpUntil([&] {
        cairo_surface_t* picture = snapshot(view(window));
        if (!picture) return false;
        marked = redPixels(picture, checked);
        unmarked = redPixels(picture, unchecked);
        cairo_surface_destroy(picture);
        return marked > 20;
    })) << "red pixels under the checked field: " << marked;
    EXPECT_EQ(unmarked, 0);
}

}  // namespace
}  // namespace pelo

int main(int argc, char** argv) {
    // A locale that names no language: spelling falls back to English
    // (this machine may have no English locale, and GTK warns of a missing
    // one).
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANGUAGE");
    if (pelo::gtktest::useFreshXdgFolders("features").empty()) return 1;
    return pelo::gtktest::runAllTests(argc, argv);
}
