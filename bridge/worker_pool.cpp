/*
 * Runs queued jobs on a fixed set of threads that share one Queue under one mutex. submit wakes a
 * sleeper only when no thread is searching; a thread that takes a job wakes another if work
 * remains. Signals are sent after the lock is released. shutdown wakes all sleepers, and each
 * thread leaves once it finds the queue empty.
 */
#include "bridge/worker_pool.hpp"

namespace pelo::bridge {

WorkerPool::WorkerPool(unsigned threads) {
    if (threads == 0) threads = 1;
    {
        std::lock_guard lock(queue_->mutex);
        // All sleepers must exist before the first thread starts, because run looks up its own
        // without the lock.
        for (unsigned i = 0; i < threads; ++i) queue_->sleeperOf.push_back(std::make_unique<Sleeper>());
        queue_->searching = threads;  // each thread looks at the queue before it first sleeps
    }
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([queue = queue_, i] { run(queue, i); });
}

WorkerPool::~WorkerPool() { shutdown(); }

// The woken thread counts as searching from now on, so that the jobs
// queued before it runs wake no other.
WorkerPool::Sleeper* WorkerPool::Queue::takeSleeper() {
    if (sleeping.empty()) return nullptr;
    Sleeper* sleeper = sleeping.back();
    sleeping.pop_back();
    // Set under the lock, so a signal sent before the thread is back in its wait is not lost.
    sleeper->woken = true;
    ++searching;
    return sleeper;
}

bool WorkerPool::submit(std::function<void()> job) {
    Sleeper* wake = nullptr;
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->stopping) return false;
        queue_->jobs.push_back(std::move(job));
        if (queue_->searching == 0) wake = queue_->takeSleeper();
    }
    if (wake) wake->wake.notify_one();
    return true;
}

void WorkerPool::shutdown() {
    std::vector<Sleeper*> wake;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        while (Sleeper* sleeper = queue_->takeSleeper()) wake.push_back(sleeper);
    }
    for (Sleeper* sleeper : wake) sleeper->wake.notify_one();
    for (auto& t : threads_) {
        if (!t.joinable()) continue;
        // A thread cannot join itself; join would throw.
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
    threads_.clear();
}

void WorkerPool::run(const std::shared_ptr<Queue>& queue, std::size_t index) {
    Sleeper& self = *queue->sleeperOf[index];
    std::unique_lock lock(queue->mutex);
    for (;;) {
        if (!queue->jobs.empty()) {
            std::function<void()> job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
            --queue->searching;
            // With two threads asleep, submitting A wakes one and B wakes none. The woken thread
            // takes A, `searching` falls to 0 with B still queued, and the second thread is woken
            // here.
            Sleeper* next = !queue->jobs.empty() && queue->searching == 0 ? queue->takeSleeper() : nullptr;
            lock.unlock();
            if (next) next->wake.notify_one();
            job();
            job = nullptr;  // what the job held goes before the lock is taken again
            lock.lock();
            ++queue->searching;
            continue;
        }
        --queue->searching;
        // Reached only with an empty queue, so jobs accepted before shutdown still run.
        if (queue->stopping) return;
        self.woken = false;
        queue->sleeping.push_back(&self);
        self.wake.wait(lock, [&] { return self.woken; });
    }
}

}  // namespace pelo::bridge
