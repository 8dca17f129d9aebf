#pragma once
// A small fixed pool of threads that runs command handlers, so that no
// command runs on the UI thread and no thread is created per call.
#include <condition_variable>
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
    // What the threads share; a thread keeps it even if the pool goes.
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<Queue>& queue);

    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::vector<std::thread> threads_;
};

}  // namespace pelo::bridge
