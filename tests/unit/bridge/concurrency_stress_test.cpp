// The call path from several threads at once, for the thread sanitizer's
// build: custom-scheme requests and posted calls judged on caller threads,
// answered later from the worker pool's threads; answers parked on the
// channel data queue and fetched; resource tables filled and emptied while
// web views come and go; work run on the event loop with Runtime::call. The
// plain build checks that every answer is the right one.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "bridge/channels.hpp"
#include "bridge_fixture.hpp"
#include "bridge/worker_pool.hpp"
#include "commands/resource_table.hpp"

namespace pelo::testing {
namespace {

struct Token : commands::Resource {
    explicit Token(int n) : n(n) {}
    int n;
};

// Answers from the pool: keeps a resource in its web view's table, reads it
// back, closes it, and answers with the arguments it got.
class PooledGroup : public bridge::CommandGroup {
public:
    PooledGroup(std::shared_ptr<bridge::WorkerPool> pool, std::shared_ptr<commands::ResourceTables> tables)
        : pool_(std::move(pool)), tables_(std::move(tables)) {}
    std::string_view name() const override { return "tray"; }
    bool handle(bridge::Invocation& call) override {
        if (call.command != "set_tooltip") return false;
        auto table = tables_->webview(call.webviewLabel);
        const int n = call.args().value("n", -1);
        return pool_->submit([table, n, args = call.args(), sink = call.sink] {
            const std::uint32_t rid = table->add(std::make_shared<Token>(n));
            auto back = table->get<Token>(rid);
            if (!back || (*back)->n != n || !table->close(rid)) {
                sink.answer(bridge::Answer::error("the resource table lost a token"));
                return;
            }
            sink.answer(bridge::Answer::value(args));
        });
    }

private:
    std::shared_ptr<bridge::WorkerPool> pool_;
    std::shared_ptr<commands::ResourceTables> tables_;
};

TEST(ConcurrencyStress, CallsFromManyThreadsAreEachAnsweredOnceAndRight) {
    BridgeFixture f;
    auto pool = std::make_shared<bridge::WorkerPool>(2);
    auto tables = std::make_shared<commands::ResourceTables>();
    ASSERT_TRUE(f.groups->add(std::make_shared<PooledGroup>(pool, tables)));
    f.runtime.startLoop();

    constexpr int kCallers = 4;
    constexpr int kRounds = 150;
    std::atomic<int> wrong{0};
    std::atomic<int> posted{0};
    std::vector<std::string> failures(kCallers);
    std::vector<std::thread> threads;
    for (int t = 0; t < kCallers; ++t) {
        threads.emplace_back([&, t] {
            auto note = [&](const std::string& what) {
                if (failures[t].empty()) failures[t] = what;
                ++wrong;
            };
            for (int i = 0; i < kRounds; ++i) {
                const std::string args = R"({"n":)" + std::to_string(i) + R"(,"t":)" + std::to_string(t) + "}";
                const std::string parked = R"({"n":)" + std::to_string(i) + R"(,"pad":")" +
                                           std::string(bridge::kInlineJsonLimit, 'p') + "\"}";
                switch (i % 3) {
                    case 0: {
                        auto response = f.send(f.ipcRequest("plugin:tray|set_tooltip", args));
                        if (response.body != args || header(response, "Mirel-Response") != "ok")
                            note("request answered " + response.body);
                        break;
                    }
                    case 1:
                        // Large enough an answer to be parked on the data queue.
                        f.webview()->postMessage(R"({"cmd":"plugin:tray|set_tooltip","callback":)" +
                                                 std::to_string(1000 * t + i) + R"(,"error":2,"payload":)" + parked +
                                                 R"(,"__MIREL_DOCUMENT_ID__":")" + kTestDocumentId +
                                                 R"(","__MIREL_INVOKE_KEY__":")" + f.key + R"("})");
                        ++posted;
                        break;
                    case 2: {
                        auto value = f.runtime.call([i] { return i * 2; });
                        if (!value || *value != i * 2) note("Runtime::call answered wrongly");
                        break;
                    }
                }
                // The data queue: a payload parked for another web view, taken
                // back by this thread only with its own document.
                const bridge::PageDocument side{"side" + std::to_string(t), 0, kTestDocumentId};
                const std::uint32_t id = f.queue->push(side, {false, args});
                if (f.queue->take(f.document(), id)) note("another web view's payload was handed out");
                auto mine = f.queue->take(side, id);
                if (!mine || mine->data != args) note("a parked payload was lost");
            }
        });
    }
    // Meanwhile a web view of its own comes and goes, its table with it.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            auto table = tables->webview("coming");
            table->close(table->add(std::make_shared<Token>(i)));
            tables->dropWebview("coming");
            tables->openWebview("coming");
        }
    });
    for (auto& thread : threads) thread.join();

    // Each posted call answers with an object, parked on the queue with a
    // script that tells the page to fetch it.
    EXPECT_TRUE(f.webview()->waitForScripts(static_cast<std::size_t>(posted.load()), std::chrono::seconds(30)));
    pool->shutdown();
    f.runtime.stop();

    for (const auto& failure : failures) EXPECT_EQ(failure, "");
    EXPECT_EQ(wrong.load(), 0);
    const auto scripts = f.webview()->evaluated();
    EXPECT_EQ(scripts.size(), static_cast<std::size_t>(posted.load()));
    for (const auto& script : scripts) EXPECT_NE(script.find("Mirel-Channel-Id"), std::string::npos) << script;
    EXPECT_EQ(f.queue->size(), static_cast<std::size_t>(posted.load()));  // parked for the page to fetch
    EXPECT_EQ(tables->webview("main")->size(), 0u);
}

}  // namespace
}  // namespace pelo::testing
