// The GTK host under a real display, without the rest of the shell: what it
// tells the core about a web view's documents and its end, and its profiles
// (one per folder and mode, gone with their last web view). Run under Xvfb
// (gtk_menu_test.sh runs any such program).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "host/gtk/gtk_host.hpp"
#include "tests/e2e/gtk_test_loop.hpp"
#include "tests/e2e/loopback_server.hpp"

namespace pelo {
namespace {

using gtktest::pumpUntil;


void pump(int ms) { pumpUntil([] { return false; }, ms); }

// A page of the "probe" scheme that posts its own address when it has loaded.
constexpr const char* kPage =
    "<!doctype html><p>probe</p><script>addEventListener('load', () => window.ipc.postMessage('at ' + "
    "location.href))</script>";

struct Reports {
    std::vector<std::string> documents;  // "label url"
    std::vector<std::string> closes;     // labels
    std::vector<std::string> messages;   // "label url: text"
};

class GtkWebViewState : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = host::gtk::createRuntime({"com.vantorel.pelo.test"});
        ASSERT_TRUE(made) << made.error().message;
        runtime = std::move(*made);
    }

    host::WebViewSetup setup(const std::string& url) {
        host::WebViewSetup s;
        s.url = url;
        // probe://localhost/fail* fails the load: the responder goes unanswered.
        s.schemes.emplace_back("probe", [](const std::string&, host::HttpRequest request, host::Responder respond) {
            if (request.url.starts_with("probe://localhost/fail")) return;
            respond(host::HttpResponse{200, {{"Content-Type", "text/html"}}, kPage});
        });
        auto reports = reports_;
        s.onMessage = [reports](const std::string& label, host::PageMessage m) {
            reports->messages.push_back(label + " " + m.pageUrl + ": " + m.text);
        };
        s.onDocumentCommitted = [reports](const std::string& label, const std::string& url) {
            reports->documents.push_back(label + " " + url);
        };
        s.onClosed = [reports](const std::string& label) { reports->closes.push_back(label); };
        return s;
    }

    Result<host::Window*> create(const std::string& label, const std::string& record,
                                 const std::string& url = "about:blank") {
        Json json = Json::parse(record);
        json["label"] = label;
        json["title"] = label;
        auto settings = context::readWindowSettings(json);
        EXPECT_TRUE(settings) << record;
        return runtime->createWindow(*settings, context::Icon{}, setup(url));
    }

    std::string folder(const std::string& name) const { return std::string(tmp) + "/" + name; }

    std::unique_ptr<host::Runtime> runtime;
    std::shared_ptr<Reports> reports_ = std::make_shared<Reports>();
    const char* tmp = std::getenv("E2E_TMP") ? std::getenv("E2E_TMP") : "/tmp";
};

TEST_F(GtkWebViewState, ReportsEachCommittedDocumentAndTheEndOnce) {
    auto window = create("one", "{}", "probe://localhost/first.html");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE(pumpUntil([&] { return reports_->messages.size() == 1; }));
    EXPECT_EQ(reports_->documents, std::vector<std::string>{"one probe://localhost/first.html"});
    EXPECT_EQ(reports_->messages, std::vector<std::string>{"one probe://localhost/first.html: at probe://localhost/first.html"});

    // A navigation of the page, then a same-document change of its address.
    (*window)->webview()->evaluateScript("location.href = 'probe://localhost/second.html'");
    ASSERT_TRUE(pumpUntil([&] { return reports_->messages.size() == 2; }));
    EXPECT_EQ(reports_->documents.back(), "one probe://localhost/second.html");
    (*window)->webview()->evaluateScript("history.pushState(null, '', 'third.html'); window.ipc.postMessage('moved')");
    ASSERT_TRUE(pumpUntil([&] { return reports_->messages.size() == 3; }));
    EXPECT_EQ(reports_->messages.back(), "one probe://localhost/third.html: moved");
    EXPECT_EQ(reports_->documents.size(), 2u);

    // Closed by a command, then with its window: one report.
    EXPECT_TRUE((*window)->webview()->close());
    EXPECT_EQ(reports_->closes, std::vector<std::string>{"one"});
    (*window)->destroy();
    pump(100);
    EXPECT_EQ(reports_->closes, std::vector<std::string>{"one"});

    auto other = create("two", "{}");
    ASSERT_TRUE(other);
    (*other)->destroy();
    pump(100);
    EXPECT_EQ(reports_->closes, (std::vector<std::string>{"one", "two"}));
}

// A loopback http server standing in for a remote site: /page is a plain
// page, /redirect?to=U answers a redirect to any address.
class RemoteSite {
public:
    RemoteSite() : server_(soup_server_new(nullptr, nullptr)) { listen(); }
    ~RemoteSite() {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
    const std::string& base() const { return base_; }

    // The address of a port nobody listens on any more: its loads fail.
    static std::string closedAddress() {
        RemoteSite gone;
        return gone.base() + "/nothing.html";
    }

private:
    void listen() {
        soup_server_add_handler(
            server_, nullptr,
            [](SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer) {
                if (g_str_equal(path, "/redirect") && query && g_hash_table_lookup(query, "to")) {
                    soup_server_message_set_redirect(msg, 302, static_cast<const char*>(g_hash_table_lookup(query, "to")));
                    return;
                }
                static const char page[] = "<!doctype html><p>remote</p>";
                soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_STATIC, page, sizeof page - 1);
                soup_server_message_set_status(msg, 200, nullptr);
            },
            nullptr, nullptr);
        base_ = gtktest::listenOnLoopback(server_);
    }

    SoupServer* server_;
    std::string base_;
};

// The engine shows its own error page for a failed load under the failing
// address (and refuses every redirect of an http page to another scheme, so
// a redirect to the caught scheme always fails). Under the caught scheme
// that would be a document of the scheme: the host's scripts are in it and
// a message it posts would be credited to that address. The host shows its
// own error page there instead, from about:blank; a failed load of another
// address keeps the engine's page, credited to that failing address.
TEST_F(GtkWebViewState, AFailedLoadOfTheCaughtSchemeLeavesNoDocumentUnderIt) {
    RemoteSite site;
    ASSERT_FALSE(site.base().empty());
    const std::string closedPort = RemoteSite::closedAddress();
    struct Case {
        const char* what;
        std::string start;     // the page the web view shows first
        std::string navigate;  // where that page goes
        std::string shown;     // the address of the document shown then
    };
    const Case cases[] = {
        {"a page of the scheme goes to an address of it that fails", "probe://localhost/first.html",
         "probe://localhost/fail.html", "about:blank"},
        {"a remote page goes to an address of the scheme that fails", site.base() + "/page",
         "probe://localhost/fail-too.html", "about:blank"},
        {"a remote page is redirected to the scheme", site.base() + "/page",
         site.base() + "/redirect?to=probe%3A%2F%2Flocalhost%2Ffirst.html", "about:blank"},
        {"a remote page is redirected to a remote address that fails", site.base() + "/page",
         site.base() + "/redirect?to=" + closedPort, closedPort},
        {"a page of the scheme goes to a remote address that fails", "probe://localhost/first.html", closedPort,
         closedPort},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string label = "failing-" + std::to_string(n++);
        *reports_ = {};
        auto window = create(label, "{}", c.start);
        ASSERT_TRUE(window) << window.error().message;
        auto* view = (*window)->webview();
        ASSERT_TRUE(pumpUntil([&] { return reports_->documents.size() == 1; }));
        view->evaluateScript("location.href = '" + c.navigate + "'");
        ASSERT_TRUE(pumpUntil([&] { return reports_->documents.size() == 2; }));
        EXPECT_EQ(reports_->documents.back(), label + " " + c.shown);
        EXPECT_EQ(view->url(), c.shown);
        // What the page shown posts is credited to its address, and the
        // host's scripts are in it all the same.
        reports_->messages.clear();
        view->evaluateScript("window.webkit.messageHandlers.ipc.postMessage('shown, ' + typeof window.ipc)");
        ASSERT_TRUE(pumpUntil([&] { return !reports_->messages.empty(); }));
        EXPECT_EQ(reports_->messages, std::vector<std::string>{label + " " + c.shown + ": shown, object"});
        (*window)->destroy();
        pump(100);
    }
}

TEST_F(GtkWebViewState, ProfilesAreOnePerFolderAndModeAndGoWithTheirLastWebView) {
    const std::string x = folder("profile-x"), y = folder("profile-y");
    const std::string proxied = R"(, "proxyUrl": "http://127.0.0.1:3128")";
    const std::string refused = "failed to create webview: the profile folder is already in use with other proxy settings";
    auto record = [](const std::string& dir, bool incognito, const std::string& more = "") {
        return "{\"dataDirectory\": \"" + dir + "\", \"incognito\": " + (incognito ? "true" : "false") + more + "}";
    };

    // [label, record, created (else refused for the proxy)]
    struct Case {
        const char* label;
        std::string record;
        bool created;
    };
    const Case live[] = {
        {"private-x", record(x, true, proxied), true},
        {"private-y", record(y, true), true},        // another folder: a profile of its own
        {"stored-x", record(x, false), true},        // the stored profile of the folder
        {"private-x-again", record(x, true), false}, // the same private profile, another proxy
    };
    std::vector<host::Window*> windows;
    for (const auto& c : live) {
        auto window = create(c.label, c.record);
        EXPECT_EQ(window.has_value(), c.created) << c.label;
        if (window) windows.push_back(*window);
        else EXPECT_EQ(window.error().message, refused) << c.label;
    }

    // Once its last web view is gone the profile goes: it comes back with the
    // settings of the next web view.
    windows.front()->destroy();
    pump(200);
    auto again = create("private-x-later", record(x, true));
    EXPECT_TRUE(again) << (again ? "" : again.error().message);
}

}  // namespace
}  // namespace pelo

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
