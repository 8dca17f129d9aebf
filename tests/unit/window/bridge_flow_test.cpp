// A page call that travels the whole way: the custom-scheme request of the
// page, the call reader, authorisation against the real access data, the
// group registry, the window group on the worker pool, the UI thread and
// back as the HTTP response.
#include <gtest/gtest.h>

#include "bridge/authority.hpp"
#include "bridge/call_protocol.hpp"
#include "bridge/channel_group.hpp"
#include "bridge/worker_pool.hpp"
#include "commands/resource_table.hpp"
#include "commands/webview_group.hpp"
#include "commands/window_group.hpp"
#include "context/app_context.hpp"
#include "support/fake_host.hpp"

namespace pelo::testing {
namespace {

// The registry of the shell with the real window and web-view groups.
struct ShellFixture {
    ShellFixture() {
        ctx = std::make_shared<context::AppContext>(context::createContext("https://erp.example.com/pelo").value());
        services.runtime = &runtime;
        services.context = ctx;
        services.pool = std::make_shared<bridge::WorkerPool>(2);
        services.resources = std::make_shared<commands::ResourceTables>();
        groups = std::make_shared<bridge::CommandRegistry>();
        for (const char* name : {"path", "event"}) EXPECT_TRUE(groups->add(std::make_shared<Named>(name)));
        EXPECT_TRUE(groups->add(commands::makeWindowGroup(services, {})));
        EXPECT_TRUE(groups->add(commands::makeWebviewGroup(services, {})));
        for (const char* name : {"app", "resources", "image", "menu"})
            EXPECT_TRUE(groups->add(std::make_shared<Named>(name)));
        queue = std::make_shared<bridge::ChannelDataQueue>();
        EXPECT_TRUE(groups->add(std::make_shared<bridge::ChannelGroup>(queue)));
        authority = std::make_shared<bridge::Authority>(
            std::shared_ptr<const context::AccessData>(ctx, &ctx->access), groups,
            bridge::Authority::Options{key, "mirel://localhost", std::nullopt});
        pages = std::make_shared<bridge::Pages>(runtime);
        protocol = std::make_shared<bridge::CallProtocol>(authority, pages, queue);

        runtime.startLoop();
        // The configured main window: 1280 by 800 at scale 1.
        context::WindowSettings main = ctx->settings.windows.at(0);
        host::WebViewSetup setup;
        setup.url = "mirel://localhost/index.html";
        setup.schemes.emplace_back("ipc", protocol->schemeHandler());
        setup.onMessage = protocol->messageHandler();
        runtime.call([&] { (void)runtime.createWindow(main, ctx->defaultWindowIcon, std::move(setup)); }).value();
    }
    ~ShellFixture() {
        services.pool->shutdown();
        runtime.stop();
    }

    struct Named : bridge::CommandGroup {
        explicit Named(std::string n) : name_(std::move(n)) {}
        std::string_view name() const override { return name_; }
        bool handle(bridge::Invocation&) override { return false; }
        std::string name_;
    };

    // A call from a page with the given origin, as the web view would send it.
    host::HttpResponse send(const std::string& encodedCommand, const std::string& origin, std::string body = "{}") {
        host::HttpRequest r;
        r.method = "POST";
        r.url = "ipc://localhost/" + encodedCommand;
        r.headers = {{"Content-Type", "application/json"}, {"Mirel-Callback", "1"}, {"Mirel-Error", "2"},
                     {"Mirel-Invoke-Key", key}, {"Origin", origin}};
        r.body = std::move(body);
        auto* view = runtime.call([&] { return runtime.fakeWindow("main")->fakeWebview(); }).value();
        auto answer = view->request("ipc", std::move(r));
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        return answer.get();
    }

    const std::string key = "0123456789abcdefghij";
    FakeRuntime runtime;
    std::shared_ptr<context::AppContext> ctx;
    commands::ShellServices services;
    std::shared_ptr<bridge::CommandRegistry> groups;
    std::shared_ptr<bridge::ChannelDataQueue> queue;
    std::shared_ptr<bridge::Authority> authority;
    std::shared_ptr<bridge::Pages> pages;
    std::shared_ptr<bridge::CallProtocol> protocol;
};

std::string responseKind(const host::HttpResponse& r) {
    const std::string* v = host::findHeader(r.headers, "Mirel-Response");
    return v ? *v : "<absent>";
}

TEST(WindowBridge, AnAppPageInMainReachesTheWindowGroupAndTheErpPageDoesNot) {
    ShellFixture f;
    const std::string app = "mirel://localhost";
    const std::string erp = "https://erp.example.com";
    struct Case {
        const char* command;
        const std::string* origin;
        const char* kind;
        const char* body;
    };
    const Case cases[] = {
        {"plugin%3Awindow%7Cinner_size", &app, "ok", R"({"width":1280,"height":800})"},
        {"plugin%3Awindow%7Cinner_size", &erp, "error", R"("Command plugin:window|inner_size not allowed by ACL")"},
        {"plugin%3Awindow%7Ctitle", &app, "ok", R"("Vantorel Pelo")"},
        {"plugin%3Awindow%7Cget_all_windows", &app, "ok", R"(["main"])"},
        {"plugin%3Awebview%7Cget_all_webviews", &app, "ok", R"([{"window_label":"main","label":"main"}])"},
        {"plugin%3Awebview%7Cwebview_size", &app, "ok", R"({"width":1280,"height":800})"},
        // Granted, but a command the shell does not have.
        {"plugin%3Awebview%7Cinternal_toggle_devtools", &app, "error", R"("Command internal_toggle_devtools not found")"},
        // Not granted: refused before the group.
        {"plugin%3Awindow%7Cset_title", &app, "error", R"("Command plugin:window|set_title not allowed by ACL")"},
        {"plugin%3Awindow%7Cset_badge_label", &app, "error",
         R"("Command plugin:window|set_badge_label not allowed by ACL")"},
    };
    for (const auto& c : cases) {
        auto r = f.send(c.command, *c.origin);
        EXPECT_EQ(r.status, 200) << c.command;
        EXPECT_EQ(responseKind(r), c.kind) << c.command << " from " << *c.origin;
        EXPECT_EQ(r.body, c.body) << c.command << " from " << *c.origin;
    }

    // The drag-region double click: granted, and it acts on the calling window.
    auto r = f.send("plugin%3Awindow%7Cinternal_toggle_maximize", app);
    EXPECT_EQ(r.body, "null");
    EXPECT_EQ(f.send("plugin%3Awindow%7Cis_maximized", app).body, "true");
    // A label naming nothing is an error of the command, not of the bridge.
    EXPECT_EQ(f.send("plugin%3Awindow%7Ctitle", app, R"({"label":"nobody"})").body, R"("window not found")");
}

}  // namespace
}  // namespace pelo::testing
