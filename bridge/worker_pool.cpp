#include "bridge/worker_pool.hpp"

namespace pelo::bridge {

WorkerPool::WorkerPool(unsigned threads) {
    if (threads == 0) threads = 1;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->searching = threads;  // each thread looks at the queue before it first sleeps
    }
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([queue = queue_] { run(queue); });
}

WorkerPool::~WorkerPool() { shutdown(); }

// The woken thread counts as searching from now on, so that the jobs
// queued before it runs wake no other. It is signalled with the lock held:
// its sleeper lives on its own stack and is gone once it has seen `woken`.
void WorkerPool::Queue::wakeOne() {
    if (sleepers.empty()) return;
    Sleeper* sleeper = sleepers.back();
    sleepers.pop_back();
    sleeper->woken = true;
    ++searching;
    sleeper->wake.notify_one();
}

bool WorkerPool::submit(std::function<void()> job) {
    std::lock_guard lock(queue_->mutex);
    if (queue_->stopping) return false;
    queue_->jobs.push_back(std::move(job));
    if (queue_->searching == 0) queue_->wakeOne();
    return true;
}

void WorkerPool::shutdown() {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        while (!queue_->sleepers.empty()) queue_->wakeOne();
    }
    for (auto& t : threads_) {
        if (!t.joinable()) continue;
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
    threads_.clear();
}

void WorkerPool::run(const std::shared_ptr<Queue>& queue) {
    std::unique_lock lock(queue->mutex);
    for (;;) {
        if (!queue->jobs.empty()) {
            std::function<void()> job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
            --queue->searching;
            if (!queue->jobs.empty() && queue->searching == 0) queue->wakeOne();
            lock.unlock();
            job();
            job = nullptr;  // what the job held goes before the lock is taken again
            lock.lock();
            ++queue->searching;
            continue;
        }
        --queue->searching;
        if (queue->stopping) return;
        Sleeper sleeper;
        queue->sleepers.push_back(&sleeper);
        sleeper.wake.wait(lock, [&] { return sleeper.woken; });
    }
}

}  // namespace pelo::bridge
