// Large text and high DPI in the GTK host, with the real engine under a real
// display. gtk_scale_test.sh runs it at GDK_DPI_SCALE=1.5 (what the
// desktop's large-text setting does) and at GDK_SCALE=2: a window of logical
// 1280x800 (at least 800x600) opens at that size times the scale factor in
// device pixels, reports the factor, and its page sees 1280x800 CSS pixels.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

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

double envNumber(const char* name, double fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtod(text, nullptr) : fallback;
}

// The value of an expression in the page of `view`, as text.
std::string evaluate(WebKitWebView* view, const std::string& expression) {
    auto out = gtktest::startPageScript(view, "return (" + expression + ")");
    EXPECT_TRUE(pumpUntil([&] { return out->done; }));
    return out->text;
}

TEST(GtkScale, AWindowOpensAtItsLogicalSizeTimesTheScaleFactor) {
    // The factor expected: GDK's integer scale times the text scale.
    const double gdkScale = envNumber("GDK_SCALE", 1), textScale = envNumber("GDK_DPI_SCALE", 1);
    const double factor = gdkScale * textScale;

    auto runtime = host::gtk::createRuntime({"com.vantorel.pelo.test"});
    ASSERT_TRUE(runtime) << runtime.error().message;
    host::WebViewSetup setup;
    setup.url = "probe://localhost/page.html";
    setup.schemes.emplace_back("probe", [](const std::string&, host::HttpRequest, host::Responder respond) {
        respond(host::HttpResponse{200, {{"Content-Type", "text/html"}}, "<!doctype html><title>scaled</title>"});
    });
    Json record = Json::object();
    record["label"] = "scaled";
    record["title"] = "scaled";
    record["width"] = 1280;
    record["height"] = 800;
    record["minWidth"] = 800;
    record["minHeight"] = 600;
    auto settings = context::readWindowSettings(record);
    ASSERT_TRUE(settings);
    auto made = (*runtime)->createWindow(*settings, context::Icon{}, std::move(setup));
    ASSERT_TRUE(made) << made.error().message;
    host::Window* window = *made;
    std::vector<double> reported;
    window->addListener([&](const host::WindowEvent& e) {
        if (e.kind == host::WindowEvent::Kind::ScaleFactorChanged) reported.push_back(e.scaleFactor);
    });
    auto* native = static_cast<host::gtk::GtkWindowImpl*>(window)->native();
    auto* view = static_cast<host::gtk::GtkWebViewImpl*>(window->webview())->view();
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(native)) && !webkit_web_view_is_loading(view); }));

    const auto width = static_cast<std::uint32_t>(1280 * factor), height = static_cast<std::uint32_t>(800 * factor);
    EXPECT_DOUBLE_EQ(window->scaleFactor(), factor);
    EXPECT_EQ(window->innerSize(), (host::PhysicalSize{width, height}));
    // The window on the screen, in device pixels.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(native));
    const int deviceScale = gdk_window_get_scale_factor(gdk);
    EXPECT_EQ(gdk_window_get_width(gdk) * deviceScale, static_cast<int>(width));
    EXPECT_EQ(gdk_window_get_height(gdk) * deviceScale, static_cast<int>(height));
    auto limits = window->sizeConstraints();
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->minWidth, static_cast<std::uint32_t>(800 * factor));
    EXPECT_EQ(limits->minHeight, static_cast<std::uint32_t>(600 * factor));
    // The page: one logical pixel is one CSS pixel.
    EXPECT_EQ(evaluate(view, "innerWidth + 'x' + innerHeight"), "1280x800");
    if (textScale == 1) {
        EXPECT_EQ(evaluate(view, "String(devicePixelRatio)"), std::to_string(static_cast<int>(gdkScale)));
    }
    auto monitor = window->currentMonitor();
    ASSERT_TRUE(monitor && *monitor);
    EXPECT_DOUBLE_EQ((*monitor)->scaleFactor, factor);

    // The desktop's text scale changes while the window is open: nothing is
    // resized, the new factor is reported.
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(native));
    gdk_screen_set_resolution(screen, 96 * 2);
    EXPECT_TRUE(pumpUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(reported, std::vector<double>{gdkScale * 2});
    EXPECT_DOUBLE_EQ(window->scaleFactor(), gdkScale * 2);
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(window->innerSize(), (host::PhysicalSize{width, height}));
    EXPECT_EQ(gdk_window_get_width(gdk) * deviceScale, static_cast<int>(width));
    window->destroy();
    pumpUntil([] { return false; }, 100);
}

}  // namespace
}  // namespace pelo

int main(int argc, char** argv) {
    if (pelo::gtktest::useFreshXdgFolders("scale").empty()) return 1;
    return pelo::gtktest::runAllTests(argc, argv);
}
