#pragma once
// A fake host with two windows, "main" and "other", each with its content web
// view, and an event bus on it. Scripts queued to pages run when the test
// pumps the fake event loop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/event_bus.hpp"
#include "bridge/event_scripts.hpp"
#include "bridge/pages.hpp"
#include "context/icon.hpp"
#include "context/window_settings.hpp"
#include "support/call_requests.hpp"
#include "support/fake_host.hpp"

namespace pelo::bridge {

class EventsFixture : public ::testing::Test {
protected:
    EventsFixture() {
        addWindow("main");
        addWindow("other");
    }

    void addWindow(const std::string& label) {
        context::WindowSettings settings;
        settings.label = label;
        auto window = runtime.createWindow(settings, context::Icon{}, host::WebViewSetup{});
        ASSERT_TRUE(window.has_value()) << window.error().message;
    }

    testing::FakeWindow& window(const std::string& label) { return *runtime.fakeWindow(label); }

    // The document the test's pages listen from, in the web view `label`.
    PageDocument document(const std::string& label) const { return pages->document(label, testing::kTestDocumentId); }

    // The scripts evaluated in the web view `label` since the last call,
    // each checked to run behind the guard of the listening document and
    // given without it.
    std::vector<std::string> takeScripts(const std::string& label) {
        runtime.pump();
        testing::FakeWebView* webview = window(label).fakeWebview();
        auto scripts = webview->evaluated();
        webview->clearEvaluated();
        const std::string guard = documentGuard(testing::kTestDocumentId);
        for (auto& script : scripts) {
            EXPECT_TRUE(script.starts_with(guard)) << script;
            if (script.starts_with(guard)) script.erase(0, guard.size());
        }
        return scripts;
    }

    std::uint32_t listen(const std::string& webview, const std::string& event, const EventTarget& target,
                         std::uint32_t handler = 7) {
        auto id = bus->listenPage(document(webview), event, target, handler);
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    }

    // Unlistens and drops the scripts that remove the listener's record from
    // its page, so that only deliveries remain.
    void unlistenQuietly(std::string_view event, std::uint32_t id) {
        bus->unlistenPage(event, id);
        for (const char* label : {"main", "other"})
            if (runtime.fakeWindow(label)) takeScripts(label);
    }

    // Listens and drops the listen script, so that only deliveries remain.
    std::uint32_t listenQuietly(const std::string& webview, const std::string& event, const EventTarget& target) {
        std::uint32_t id = listen(webview, event, target);
        takeScripts(webview);
        return id;
    }

    static std::string delivery(std::string_view event, std::string_view payload, std::vector<std::uint32_t> ids) {
        return events::deliveryScript(event, payload, ids);
    }

    testing::FakeRuntime runtime;
    std::shared_ptr<Pages> pages = std::make_shared<Pages>(runtime);
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>(pages);
};

}  // namespace pelo::bridge
