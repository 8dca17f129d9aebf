// The end of the application: commands still waiting for the UI thread when
// it goes fail with the closed loop instead of hanging or reaching what is
// already gone, and a stopped pool answers the calls it can no longer take.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "bridge/worker_pool.hpp"
#include "commands/window_group.hpp"
#include "support/fake_host.hpp"

namespace pelo::app {
namespace {

// Collects the answers of calls, from any thread.
struct Answers {
    std::mutex mutex;
    std::vector<bridge::Answer> got;

    bridge::AnswerSink sink() {
        return bridge::AnswerSink([this](bridge::Answer a) {
            std::lock_guard lock(mutex);
            got.push_back(std::move(a));
        });
    }
};

bridge::Invocation windowCall(const std::string& command, bridge::AnswerSink sink) {
    bridge::Invocation call;
    call.command = command;
    call.fullCommand = "plugin:window|" + command;
    call.request.command = call.fullCommand;
    call.webviewLabel = call.windowLabel = "main";
    call.sink = std::move(sink);
    return call;
}

TEST(Teardown, CommandsWaitingForTheLoopFailWithItsEndAndTheApplicationGoes) {
    testing::FakeRuntime* runtime = nullptr;
    auto builder = createBuilder(testing::FakeRuntime::linuxForms()).value();
    auto ctx = context::createContext("https://erp.example.com/pelo").value();
    auto settings = ctx.settings.windows.front();
    auto app = buildApplication(std::move(builder), std::move(ctx),
                                HostEntry{testing::FakeRuntime::linuxForms(),
                                          [&runtime](const context::AppContext&) -> Result<std::unique_ptr<host::Runtime>> {
                                              auto made = std::make_unique<testing::FakeRuntime>();
                                              runtime = made.get();
                                              return std::unique_ptr<host::Runtime>(std::move(made));
                                          }})
                   .value();
    ASSERT_TRUE(runtime->createWindow(settings, {}, {}));

    // No loop runs: every window command queues its work for the UI thread
    // and waits there, as when the loop ends under a flood of queries.
    Answers answers;
    constexpr int kCalls = 40;
    const char* commands[] = {"inner_size", "title", "get_all_windows", "is_focused"};
    for (int i = 0; i < kCalls; ++i) app->groups->dispatch("window", windowCall(commands[i % 4], answers.sink()));
    app.reset();

    ASSERT_EQ(answers.got.size(), static_cast<std::size_t>(kCalls));
    for (const auto& answer : answers.got) {
        EXPECT_TRUE(answer.isFailure()) << answer.data;
        EXPECT_EQ(Json::parse(answer.data), "runtime error: the event loop has been closed");
    }
}

TEST(Teardown, AStoppedPoolAnswersTheCallsItCannotTake) {
    testing::FakeRuntime runtime;
    commands::ShellServices services;
    services.runtime = &runtime;
    services.pool = std::make_shared<bridge::WorkerPool>(1);
    auto group = commands::makeWindowGroup(services, {});
    services.pool->shutdown();

    Answers answers;
    auto call = windowCall("inner_size", answers.sink());
    EXPECT_TRUE(group->handle(call));
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(Json::parse(answers.got[0].data), "the event loop has been closed");
}

}  // namespace
}  // namespace pelo::app
