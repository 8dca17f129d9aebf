/*
 * Wires up a call path that tests can enter at two depths: call hands a finished request straight
 * to the authority, while send and a posted message go through the protocol's handlers in a fake
 * web view. The constructor builds the registry and queue first, then the authority over them,
 * then the pages and the protocol, and the main window last, because its handlers come from the
 * protocol. Scripts meant for a page wait in the fake runtime until scripts pumps it, so a test
 * can end a document in between. The members are public so that tests can act on any stage.
 */
#pragma once
// A shell core over the fake host: the real access data, authority and call
// protocol, with recording command groups in the registration order.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/authority.hpp"
#include "bridge/call_protocol.hpp"
#include "bridge/channel_group.hpp"
#include "context/app_context.hpp"
#include "support/call_requests.hpp"
#include "support/fake_host.hpp"

namespace pelo::testing {

// Takes every command of its group and answers {"group": ..., "command": ...}.
class RecordingGroup : public bridge::CommandGroup {
public:
    explicit RecordingGroup(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }
    bool handle(bridge::Invocation& call) override {
        // Declined before it is recorded or answered, so the registry's own not-found answer can
        // be tested and calls lists accepted commands only.
        if (call.command == "unknown") return false;
        calls.push_back(call.fullCommand);
        call.sink.answer(bridge::Answer::value(Json{{"group", name_}, {"command", call.command}}));
        return true;
    }
    std::vector<std::string> calls;

private:
    std::string name_;
};

// The diagnostics callback keeps a pointer to the fixture, so an instance has to stay at the
// address where it was built.
struct BridgeFixture {
    explicit BridgeFixture(std::string appOriginBase = "mirel://localhost") {
        ctx = std::make_shared<context::AppContext>(context::createContext("https://erp.example.com/pelo").value());
        groups = std::make_shared<bridge::CommandRegistry>();
        for (const char* name : {"path", "event", "window", "webview", "app", "resources", "image", "menu"})
            EXPECT_TRUE(groups->add(std::make_shared<RecordingGroup>(name)));
        queue = std::make_shared<bridge::ChannelDataQueue>();
        // The real channel group shares its queue with the protocol, so what a delivery parks
        // there can be fetched by a later call.
        EXPECT_TRUE(groups->add(std::make_shared<bridge::ChannelGroup>(queue)));
        // The pointer to the access data shares ownership of the whole context, so the context
        // lives as long as the authority holds it.
        authority = std::make_shared<bridge::Authority>(
            std::shared_ptr<const context::AccessData>(ctx, &ctx->access), groups,
            bridge::Authority::Options{key, std::move(appOriginBase), std::nullopt});
        authority->setDiagnostics([this](const std::string& line) { diagnostics.push_back(line); });
        pages = std::make_shared<bridge::Pages>(runtime);
        protocol = std::make_shared<bridge::CallProtocol>(authority, pages, queue);
        addWindow("main");
    }

    FakeWebView* addWindow(const std::string& label, const std::string& url = "mirel://localhost/index.html") {
        context::WindowSettings settings;
        settings.label = label;
        host::WebViewSetup setup;
        setup.url = url;
        setup.schemes.emplace_back("ipc", protocol->schemeHandler());
        setup.onMessage = protocol->messageHandler();
        auto* window = runtime.createWindow(settings, ctx->defaultWindowIcon, std::move(setup)).value();
        // The cast relies on the fake runtime making FakeWindow objects.
        return static_cast<FakeWindow*>(window)->fakeWebview();
    }
    FakeWebView* webview(const std::string& label = "main") { return runtime.fakeWindow(label)->fakeWebview(); }

    // Judges a call and returns its answer, or nullopt when none came.
    std::optional<bridge::Answer> call(const std::string& command, const std::string& pageUrl,
                                       const std::string& label = "main", std::string invokeKey = "") {
        bridge::CallRequest request;
        request.command = command;
        request.pageUrl = parseUrl(pageUrl).value();
        // Empty stands for the right key, so a call with an empty key cannot be tried through this
        // helper.
        request.invokeKey = invokeKey.empty() ? key : invokeKey;
        request.documentId = kTestDocumentId;
        request.documentNumber = pages->documentOf(label);
        std::optional<bridge::Answer> answer;
        // The sink writes to a local, so the answer must come before dispatchCall returns, as it
        // does with the recording groups. The one label serves as both web view and window label.
        authority->dispatchCall(std::move(request), bridge::AnswerSink([&](bridge::Answer a) { answer = a; }), label,
                                label);
        return answer;
    }

    // A well-formed ipc request for `command`, from the app origin.
    host::HttpRequest ipcRequest(const std::string& command, std::string body = "{}",
                                 std::string contentType = "application/json") {
        return testing::ipcRequest(command, key, std::move(body), contentType);
    }

    host::HttpResponse send(host::HttpRequest request, const std::string& label = "main") {
        // Waits without pumping the runtime, so the handler has to answer without posted work. If
        // the responder is dropped, get throws std::future_error.
        return webview(label)->request("ipc", std::move(request)).get();
    }

    // The document the test's calls come from, in the web view `label`.
    bridge::PageDocument document(const std::string& label = "main") const {
        return pages->document(label, kTestDocumentId);
    }
    // A script as that document gets it: behind its guard.
    static std::string inPage(const std::string& script) { return bridge::documentGuard(kTestDocumentId) + script; }

    // Runs posted work and returns the scripts a web view got since the last call.
    std::vector<std::string> scripts(const std::string& label = "main") {
        runtime.pump();
        auto out = webview(label)->evaluated();
        webview(label)->clearEvaluated();
        return out;
    }

    const std::string key = "0123456789abcdefghij";
    // Declared before pages and protocol, and therefore destroyed after them.
    FakeRuntime runtime;
    std::shared_ptr<context::AppContext> ctx;
    std::shared_ptr<bridge::CommandRegistry> groups;
    std::shared_ptr<bridge::ChannelDataQueue> queue;
    std::shared_ptr<bridge::Authority> authority;
    std::shared_ptr<bridge::Pages> pages;
    std::shared_ptr<bridge::CallProtocol> protocol;
    std::vector<std::string> diagnostics;
};

inline std::string header(const host::HttpResponse& r, const std::string& name) {
    // The marker keeps a header that is absent apart from one that is present but empty.
    const std::string* v = host::findHeader(r.headers, name);
    return v ? *v : "<absent>";
}

}  // namespace pelo::testing
