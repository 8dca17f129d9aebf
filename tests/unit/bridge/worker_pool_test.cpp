// The worker pool: queued jobs finish on shutdown, later ones are refused,
// and a pool whose last holder is one of its own jobs goes quietly.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "bridge/worker_pool.hpp"

namespace pelo::bridge {
namespace {

TEST(WorkerPool, ShutdownFinishesTheQueuedJobsAndRefusesLaterOnes) {
    WorkerPool pool(2);
    std::atomic<int> ran{0};
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(pool.submit([&ran] { ++ran; }));
    pool.shutdown();
    EXPECT_EQ(ran.load(), 200);
    EXPECT_FALSE(pool.submit([&ran] { ++ran; }));
    pool.shutdown();  // a second time does nothing
    EXPECT_EQ(ran.load(), 200);
}

TEST(WorkerPool, AJobThatHoldsTheLastReferenceLetsThePoolGo) {
    // A job keeps the pool (as command handlers once did through their
    // services); everyone else lets go, so the pool is destroyed on one of
    // its own threads, which must not end the process.
    struct Holder {
        std::shared_ptr<WorkerPool> pool;
        std::promise<void>* gone = nullptr;
        ~Holder() {
            pool.reset();
            gone->set_value();
        }
    };
    for (int round = 0; round < 20; ++round) {
        std::promise<void> gone;
        auto pool = std::make_shared<WorkerPool>(2);
        auto holder = std::make_shared<Holder>();
        holder->pool = pool;
        holder->gone = &gone;
        std::atomic<bool> ran{false};
        pool->submit([holder, &ran] { ran = true; });
        holder.reset();
        pool.reset();
        gone.get_future().wait();
        EXPECT_TRUE(ran);
    }
}

}  // namespace
}  // namespace pelo::bridge
