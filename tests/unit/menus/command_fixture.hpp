#pragma once
// Command groups over the fake host: the real context, resource tables,
// pages and channel queue, a running fake event loop and the window "main".
// Calls go through a CommandRegistry as the authorisation step hands them on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge/command_group.hpp"
#include "bridge/pages.hpp"
#include "commands/resource_table.hpp"
#include "commands/services.hpp"
#include "context/app_context.hpp"
#include "support/call_requests.hpp"
#include "support/fake_host.hpp"

namespace pelo::testing {

struct CommandFixture {
    explicit CommandFixture(host::PlatformForms forms = FakeRuntime::linuxForms()) : runtime(std::move(forms)) {
        ctx = std::make_shared<context::AppContext>(context::createContext("https://erp.example.com/pelo").value());
        services.runtime = &runtime;
        services.context = ctx;
        services.pages = std::make_shared<bridge::Pages>(runtime);
        services.channelQueue = std::make_shared<bridge::ChannelDataQueue>();
        services.resources = std::make_shared<commands::ResourceTables>();
        // No worker pool: handlers run on the calling (test) thread and reach
        // the UI thread of the running loop as they would from a worker.
        addWindow("main");
        runtime.startLoop();
    }

    void addWindow(const std::string& label) {
        context::WindowSettings settings;
        settings.label = label;
        host::WebViewSetup setup;
        setup.url = "mirel://localhost/index.html";
        auto made = runtime.call([&] { return runtime.createWindow(settings, ctx->defaultWindowIcon, setup); });
        ASSERT_TRUE(made && *made);
    }

    void add(std::shared_ptr<bridge::CommandGroup> group) { ASSERT_TRUE(registry.add(std::move(group))); }

    // The answer of one call: {"ok": value}, {"error": message} or
    // {"raw": [bytes...]}; null when no answer came.
    Json call(const std::string& group, const std::string& command, Json args = Json::object(),
              const std::string& label = "main") {
        return callWith(group, command, bridge::CallBody::fromJson(std::move(args)), label);
    }

    // The same with any body, raw bytes included.
    Json callWith(const std::string& group, const std::string& command, bridge::CallBody body,
                  const std::string& label = "main") {
        bridge::Invocation inv;
        inv.command = command;
        inv.fullCommand = "plugin:" + group + "|" + command;
        inv.request.command = inv.fullCommand;
        inv.request.body = std::move(body);
        inv.webviewLabel = label;
        inv.windowLabel = label;
        inv.request.documentId = kTestDocumentId;
        inv.request.documentNumber = services.pages->documentOf(label);
        Json out;
        inv.sink = bridge::AnswerSink([&](bridge::Answer answer) {
            switch (answer.kind) {
                case bridge::Answer::Kind::Json: out = Json{{"ok", Json::parse(answer.data)}}; break;
                case bridge::Answer::Kind::Failure: out = Json{{"error", Json::parse(answer.data)}}; break;
                case bridge::Answer::Kind::Raw:
                    out = Json{{"raw", Json(std::vector<std::uint8_t>(answer.data.begin(), answer.data.end()))}};
                    break;
            }
        });
        registry.dispatch(group, std::move(inv));
        return out;
    }

    // The value of a call that must succeed.
    Json value(const std::string& group, const std::string& command, Json args = Json::object(),
               const std::string& label = "main") {
        Json answer = call(group, command, std::move(args), label);
        EXPECT_TRUE(answer.contains("ok")) << group << "|" << command << ": " << answer.dump();
        return answer.contains("ok") ? answer["ok"] : Json();
    }

    // The scripts the page of `label` received since the last look, each
    // checked to run behind the guard of the calling document and given
    // without it.
    std::vector<std::string> scripts(const std::string& label = "main") {
        // Queued page work runs before this, on the UI thread.
        auto* webview = runtime.call([&] { return runtime.fakeWindow(label)->fakeWebview(); }).value();
        auto out = webview->evaluated();
        webview->clearEvaluated();
        const std::string guard = bridge::documentGuard(kTestDocumentId);
        for (auto& script : out) {
            EXPECT_TRUE(script.starts_with(guard)) << script;
            if (script.starts_with(guard)) script.erase(0, guard.size());
        }
        return out;
    }

    FakeRuntime runtime;
    std::shared_ptr<context::AppContext> ctx;
    commands::ShellServices services;
    bridge::CommandRegistry registry;
};

inline Json errorOf(const std::string& message) { return Json{{"error", message}}; }

}  // namespace pelo::testing
