// The worker pool: queued jobs finish on shutdown, later ones are refused,
// jobs that wait for each other all run at once, and a pool whose last
// holder is one of its own jobs goes quietly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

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

// Every thread of the pool takes a job while the others are busy: jobs that
// each wait until all of them have started finish only if none waits in
// the queue behind a busy thread. They are queued together (all before a
// thread has woken) and one by one (each after the last has started).
TEST(WorkerPool, EveryThreadRunsAJobWhileTheOthersAreBusy) {
    for (const bool together : {true, false}) {
        SCOPED_TRACE(together ? "queued together" : "queued one by one");
        constexpr int kThreads = 4;
        WorkerPool pool(kThreads);
        // Let the threads fall asleep first, so that the jobs meet sleeping threads.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        bool allMet = true;
        for (int i = 0; i < kThreads; ++i) {
            ASSERT_TRUE(pool.submit([&] {
                std::unique_lock lock(mutex);
                ++started;
                changed.notify_all();
                // Bounded, so that a failure ends the test instead of hanging it.
                if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == kThreads; }))
                    allMet = false;
            }));
            if (!together) {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == i + 1; });
            }
        }
        {
            // Before shutdown, which would wake every thread anyway.
            std::unique_lock lock(mutex);
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == kThreads; }))
                << started << " of " << kThreads << " jobs started";
        }
        pool.shutdown();
        EXPECT_TRUE(allMet);
    }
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
