#pragma once
// A small fixed pool of threads that runs command handlers, so that no
// command runs on the UI thread and no thread is created per call.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pelo::bridge {

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads = 2);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a job; false (and the job is dropped) after shutdown.
    bool submit(std::function<void()> job);
    // Accepts no more jobs, lets the threads finish the queued ones and
    // joins them. The application calls it on its main thread before it
    // releases anything a job reaches. Should the pool still go on one of its
    // own threads (a job holding the last reference), that thread is let go
    // instead of joined and ends once the queue is empty.
    void shutdown();

private:
    // Where a thread sleeps until it is handed `woken`. One per thread,
    // kept with the queue, so that a thread may be signalled after the
    // lock is released.
    struct Sleeper {
        std::condition_variable wake;
        bool woken = false;
    };
    // What the threads share; a thread keeps it even if the pool goes.
    //
    // Threads are woken one at a time and only when needed: while one
    // thread is awake and between jobs (`searching`), it takes what is
    // queued, so a run of quick jobs (a burst of calls) costs one wake-up
    // instead of one per job. A thread that takes a job and leaves more
    // queued wakes the next one first, so that a long job never holds up
    // the jobs behind it while another thread sleeps.
    struct Queue {
        std::mutex mutex;
        std::deque<std::function<void()>> jobs;
        std::vector<std::unique_ptr<Sleeper>> sleeperOf;  // by thread
        std::vector<Sleeper*> sleeping;
        unsigned searching = 0;
        bool stopping = false;

        // With `mutex` held: a sleeping thread, now counted as searching,
        // to be signalled once the lock is released; null if none sleeps.
        Sleeper* takeSleeper();
    };
    static void run(const std::shared_ptr<Queue>& queue, std::size_t index);

    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::vector<std::thread> threads_;
};

}  // namespace pelo::bridge
