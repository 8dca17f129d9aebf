// What a page leaves in the shell goes with the page: the built application
// over the fake host, its web views committing documents and closing as a
// real host reports them, and calls made as pages make them.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "app/startup.hpp"
#include "app/webview_setup.hpp"
#include "support/call_requests.hpp"
#include "support/fake_host.hpp"

namespace pelo::app {
namespace {

using testing::FakeRuntime;
using testing::kTestDocumentId;
using testing::FakeWebView;

constexpr const char* kAppPage = "mirel://localhost/index.html";
constexpr const char* kErpPage = "https://erp.example.com/pelo";

class PageStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto builder = createBuilder(FakeRuntime::linuxForms()).value();
        auto ctx = context::createContext(kErpPage).value();
        HostEntry host{FakeRuntime::linuxForms(), [this](const context::AppContext&) -> Result<std::unique_ptr<host::Runtime>> {
                           auto made = std::make_unique<FakeRuntime>();
                           runtime = made.get();
                           return std::unique_ptr<host::Runtime>(std::move(made));
                       }};
        app = buildApplication(std::move(builder), std::move(ctx), host).value();
        loop = std::thread([this] { (void)runApplication(*app); });
        // Work posted from here on runs on the loop's thread, after the
        // windows of the settings were made.
        while (runtime->onUiThread()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        commit("main", kAppPage);
    }

    void TearDown() override {
        runtime->exit(0);
        loop.join();
        // The workers end here, on this thread, before the application goes.
        app->pool->shutdown();
        app.reset();
    }

    // Runs `work` on the loop's thread and waits for it.
    template <class F>
    auto ui(F work) {
        return runtime->call(std::move(work)).value();
    }

    FakeWebView* webview(const std::string& label) {
        return ui([&] {
            auto* window = runtime->fakeWindow(label);
            return window ? window->fakeWebview() : nullptr;
        });
    }

    void commit(const std::string& label, const std::string& url) {
        ui([&] { webview(label)->commitDocument(url); });
    }

    // A window "label" made as a page's "plugin:window|create" makes it,
    // whose first document is the app's index page.
    void createWindow(const std::string& label) {
        bridge::Invocation call;
        call.command = "create";
        call.fullCommand = "plugin:window|create";
        call.request.body = bridge::CallBody::fromJson(Json{{"options", {{"label", label}, {"url", "index.html"}}}});
        call.webviewLabel = call.windowLabel = "main";
        auto answered = std::make_shared<std::promise<bridge::Answer>>();
        auto answer = answered->get_future();
        call.sink = bridge::AnswerSink([answered](bridge::Answer a) { answered->set_value(std::move(a)); });
        app->groups->dispatch("window", std::move(call));
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        ASSERT_EQ(answer.get().data, "null");
        commit(label, kAppPage);
    }

    // A call of the page in `label` over the custom protocol, from the app
    // origin: {"ok": value} or {"error": message}. Headers in `extra` come
    // first, so they stand before the usual ones of the same name.
    Json call(const std::string& label, const std::string& command, Json args = Json::object(),
              host::Headers extra = {}) {
        host::HttpRequest request;
        request.method = "POST";
        request.url = "ipc://localhost/" + command;
        request.headers = std::move(extra);
        for (auto& header : host::Headers{{"Content-Type", "application/json"},
                                          {"Mirel-Callback", "1"},
                                          {"Mirel-Error", "2"},
                                          {"Mirel-Invoke-Key", app->invokeKey},
                                          {"Origin", "mirel://localhost"},
                                          {"Mirel-Document-Id", kTestDocumentId}})
            request.headers.push_back(std::move(header));
        request.body = args.dump();
        auto response = ui([&] { return webview(label)->request("ipc", request); });
        if (response.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return Json("no answer");
        auto r = response.get();
        const std::string* kind = host::findHeader(r.headers, "Mirel-Response");
        return Json{{kind && *kind == "ok" ? "ok" : "error", Json::parse(r.body)}};
    }

    Json fetchParked(const std::string& label, std::uint32_t dataId, const std::string& document = kTestDocumentId) {
        return call(label, "plugin%3A__MIREL_CHANNEL__%7Cfetch", nullptr,
                    {{"Mirel-Channel-Id", std::to_string(dataId)}, {"Mirel-Document-Id", document}});
    }

    // Makes the page in `label` get an answer too large for a script over
    // the host channel: the answer is parked for it. Returns its data id.
    std::uint32_t parkAnswer(const std::string& label) {
        const Json image = call(label, "plugin%3Aimage%7Cnew",
                                {{"rgba", std::vector<int>(64 * 64 * 4, 7)}, {"width", 64}, {"height", 64}});
        FakeWebView* view = webview(label);
        ui([&] { view->clearEvaluated(); });
        const Json posted{{"cmd", "plugin:image|rgba"}, {"callback", 11}, {"error", 12}, {"payload", {{"rid", image["ok"]}}},
                          {"__MIREL_DOCUMENT_ID__", kTestDocumentId}, {"__MIREL_INVOKE_KEY__", app->invokeKey}};
        ui([&] { view->postMessage(posted.dump()); });
        EXPECT_TRUE(view->waitForScripts(1));
        const auto scripts = ui([&] { return view->evaluated(); });
        std::smatch m;
        if (scripts.empty() || !std::regex_search(scripts[0], m, std::regex("'Mirel-Channel-Id': '(\\d+)'"))) {
            ADD_FAILURE() << "the answer was not parked";
            return 0;
        }
        return static_cast<std::uint32_t>(std::stoul(m[1]));
    }

    FakeRuntime* runtime = nullptr;
    std::unique_ptr<Application> app;
    std::thread loop;
};

Json invalidResource(const Json& rid) { return Json{{"error", "The resource id " + rid.dump() + " is invalid."}}; }

// The access table grants commands to the window "main" only: the tests make
// "main" go and come back while a window "aux" keeps the loop running.

TEST_F(PageStateTest, AWebViewsResourcesGoWhenItClosesAndAReusedLabelStartsEmpty) {
    createWindow("aux");
    const Json args{{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}};
    const Json rid = call("main", "plugin%3Aimage%7Cnew", args)["ok"];
    ASSERT_TRUE(rid.is_number()) << rid;
    std::weak_ptr<commands::Resource> kept = app->resources->webview("main")->find(rid.get<std::uint32_t>());
    ASSERT_FALSE(kept.expired());

    // The window goes, and its web view with it: the image is released.
    ui([&] { runtime->fakeWindow("main")->destroy(); });
    EXPECT_TRUE(kept.expired());

    // A new window of the same label does not inherit the old page's objects.
    createWindow("main");
    EXPECT_EQ(call("main", "plugin%3Aimage%7Crgba", {{"rid", rid}}), invalidResource(rid));

    // A web view closed by its page (the window stays) releases them too.
    const Json second = call("main", "plugin%3Aimage%7Cnew", args)["ok"];
    ASSERT_TRUE(second.is_number()) << second;
    kept = app->resources->webview("main")->find(second.get<std::uint32_t>());
    ASSERT_FALSE(kept.expired());
    ui([&] { (void)webview("main")->close(); });
    EXPECT_TRUE(kept.expired());
    // What a command still running for the closed web view adds is not kept.
    const auto late = app->resources->webview("main")->add(std::make_shared<commands::Resource>());
    EXPECT_EQ(app->resources->webview("main")->find(late), nullptr);
}

TEST_F(PageStateTest, ListenersAndTheirHoldOnTheCloseGoWithTheDocument) {
    createWindow("aux");
    const Json listen{{"event", "mirel://close-requested"}, {"target", {{"kind", "Window"}, {"label", "main"}}}, {"handler", 5}};
    ASSERT_TRUE(call("main", "plugin%3Aevent%7Clisten", listen).contains("ok"));
    ASSERT_TRUE(call("main", "plugin%3Aevent%7Clisten", {{"event", "ping"}, {"target", {{"kind", "Any"}}}, {"handler", 6}})
                    .contains("ok"));

    // While the page that listens is there, the close button is held back.
    ui([&] { runtime->fakeWindow("main")->close(); });
    ASSERT_NE(ui([&] { return runtime->fakeWindow("main"); }), nullptr);

    // The page goes (to the ERP page, which may not listen at all): nothing
    // of its listeners stays, neither the deliveries nor the hold.
    commit("main", kErpPage);
    FakeWebView* view = webview("main");
    ui([&] { view->clearEvaluated(); });
    ASSERT_TRUE(call("main", "plugin%3Aevent%7Cemit", {{"event", "ping"}}).contains("ok"));
    ui([] {});
    EXPECT_EQ(ui([&] { return view->evaluated(); }), std::vector<std::string>{});
    ui([&] { runtime->fakeWindow("main")->close(); });
    EXPECT_EQ(ui([&] { return runtime->fakeWindow("main"); }), nullptr);
}

TEST_F(PageStateTest, UnlistenRemovesTheRecordInThePage) {
    const Json id = call("main", "plugin%3Aevent%7Clisten",
                         {{"event", "ping"}, {"target", {{"kind", "Any"}}}, {"handler", 6}})["ok"];
    FakeWebView* view = webview("main");
    ui([&] { view->clearEvaluated(); });
    ASSERT_TRUE(call("main", "plugin%3Aevent%7Cunlisten", {{"event", "ping"}, {"eventId", id}}).contains("ok"));
    ASSERT_TRUE(view->waitForScripts(1));
    const auto scripts = ui([&] { return view->evaluated(); });
    EXPECT_NE(scripts[0].find("delete records[" + id.dump() + "]"), std::string::npos) << scripts[0];
}

TEST_F(PageStateTest, ParkedChannelDataBelongsToItsWebViewAndItsDocument) {
    createWindow("aux");
    struct Case {
        const char* name;
        std::function<void()> between;  // what happens between parking and fetching
        const char* fetchFrom;
        const char* document;  // the id the fetching page sends
        bool found;
    };
    const Case cases[] = {
        {"fetched by its own page", [] {}, "main", kTestDocumentId, true},
        {"fetched by another web view's page", [] {}, "aux", kTestDocumentId, false},
        // The next document asks before the shell has heard of its commit (what it
        // leaves parked goes with the commit of the next case).
        {"fetched by another document of its web view", [] {}, "main", "fedcba9876543210fedcba9876543210", false},
        {"its web view commits a new document", [&] { commit("main", kAppPage); }, "main", kTestDocumentId, false},
    };
    for (const auto& c : cases) {
        const std::uint32_t id = parkAnswer("main");
        c.between();
        const Json got = fetchParked(c.fetchFrom, id, c.document);
        if (c.found)
            EXPECT_TRUE(got.contains("ok") && got["ok"].size() == 64 * 64 * 4) << c.name << ": " << got.dump().substr(0, 200);
        else
            EXPECT_EQ(got, (Json{{"error", "data not found"}})) << c.name;
    }
    // Payloads left unfetched go with their web view's document or the web
    // view itself.
    EXPECT_EQ(app->channelQueue->size(), 0u);
    parkAnswer("main");
    app->channelQueue->push(bridge::PageDocument{"aux", 0, kTestDocumentId}, {false, "[1]"});
    EXPECT_EQ(app->channelQueue->size(), 2u);
    ui([&] { runtime->fakeWindow("aux")->destroy(); });
    EXPECT_EQ(app->channelQueue->size(), 1u);
    commit("main", kAppPage);
    EXPECT_EQ(app->channelQueue->size(), 0u);
}

}  // namespace
}  // namespace pelo::app
