#pragma once
// The window and web-view groups over the fake host with a running UI
// thread and a worker pool: a call goes to the group as the registry would
// hand it over, and the test waits for its answer.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "bridge/event_bus.hpp"
#include "bridge/pages.hpp"
#include "bridge/worker_pool.hpp"
#include "commands/image.hpp"
#include "commands/webview_group.hpp"
#include "commands/window_group.hpp"
#include "context/app_context.hpp"
#include "support/fake_host.hpp"

namespace pelo::testing {

// What the page would get: the answer value, or the error text.
struct Outcome {
    bool ok = false;
    Json value;         // the answer when ok
    std::string error;  // the message when not

    static Outcome of(const bridge::Answer& answer) {
        Outcome out;
        Json value = Json::parse(answer.data);
        out.ok = !answer.isFailure();
        if (out.ok)
            out.value = std::move(value);
        else
            out.error = value.is_string() ? value.get<std::string>() : value.dump();
        return out;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << (o.ok ? "ok " + o.value.dump() : "error " + o.error);
}

struct WindowFixture {
    // `before` runs on the runtime before the loop starts (monitors, ...).
    explicit WindowFixture(const std::function<void(FakeRuntime&)>& before = {}) {
        if (before) before(runtime);
        services.runtime = &runtime;
        services.pool = std::make_shared<bridge::WorkerPool>(2);
        pages = std::make_shared<bridge::Pages>(runtime);
        services.pages = pages;
        services.events = std::make_shared<bridge::EventBus>(pages);
        services.resources = std::make_shared<commands::ResourceTables>();
        services.context = std::make_shared<context::AppContext>();
        runtime.startLoop();
        window = commands::makeWindowGroup(services,
                                           [this](const context::WindowSettings& s) { return setupFor(s); });
        keptImageId = services.resources->webview("main")->add(commands::Image::fromIcon(context::Icon{1, 1, {1, 2, 3, 4}}));
        webview = commands::makeWebviewGroup(services,
                                             [this](const context::WindowSettings& s) { return setupFor(s); });
        addWindow("main");
    }

    ~WindowFixture() {
        services.pool->shutdown();
        runtime.stop();
    }

    host::WebViewSetup setupFor(const context::WindowSettings& s) {
        host::WebViewSetup setup;
        setup.url = "mirel://localhost/" + s.url.text;
        ++setupsMade;
        return setup;
    }

    // Creates a window on the UI thread.
    FakeWindow* addWindow(const std::string& label, double width = 800, double height = 600) {
        context::WindowSettings settings;
        settings.label = label;
        settings.width = width;
        settings.height = height;
        return runtime
            .call([&] {
                auto created = runtime.createWindow(settings, context::Icon{}, host::WebViewSetup{});
                return static_cast<FakeWindow*>(created.value());
            })
            .value();
    }
    FakeWindow* fake(const std::string& label = "main") {
        return runtime.call([&] { return runtime.fakeWindow(label); }).value();
    }

    // Runs `command` of `group` with the JSON arguments, as called by the page
    // of the window (and web view) `caller`.
    Outcome call(bridge::CommandGroup& group, const std::string& command, const Json& args,
                 const std::string& caller = "main") {
        return dispatch(group, command, bridge::CallBody::fromJson(args), caller);
    }
    Outcome callWindow(const std::string& command, const Json& args = Json::object(),
                       const std::string& caller = "main") {
        return call(*window, command, args, caller);
    }
    Outcome callWebview(const std::string& command, const Json& args = Json::object(),
                        const std::string& caller = "main") {
        return call(*webview, command, args, caller);
    }

    Outcome dispatch(bridge::CommandGroup& group, const std::string& command, bridge::CallBody body,
                     const std::string& caller) {
        auto promise = std::make_shared<std::promise<bridge::Answer>>();
        auto future = promise->get_future();
        bridge::Invocation call;
        call.command = command;
        call.fullCommand = "plugin:" + std::string(group.name()) + "|" + command;
        call.request.command = call.fullCommand;
        call.request.body = std::move(body);
        call.windowLabel = caller;
        call.webviewLabel = caller;
        call.sink = bridge::AnswerSink([promise](bridge::Answer a) { promise->set_value(std::move(a)); });
        if (!group.handle(call)) return Outcome{false, {}, "<not handled>"};
        if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            return Outcome{false, {}, "<no answer>"};
        return Outcome::of(future.get());
    }

    FakeRuntime runtime;
    commands::ShellServices services;
    std::shared_ptr<bridge::Pages> pages;
    std::shared_ptr<bridge::CommandGroup> window;
    std::shared_ptr<bridge::CommandGroup> webview;
    int setupsMade = 0;
    std::uint32_t keptImageId = 0;  // an image kept by the page of "main"
};

}  // namespace pelo::testing
