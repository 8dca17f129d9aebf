/*
 * Keeps one process-wide sink behind a mutex, with an atomic flag beside it so that logEnabled()
 * answers without taking the lock.
 */
#include "base/log.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace pelo {

namespace {

std::mutex sinkMutex;
std::shared_ptr<const LogSink> currentSink;
std::atomic<bool> sinkInstalled{false};

}  // namespace

void setLogSink(LogSink sink) {
    std::shared_ptr<const LogSink> next;
    if (sink) next = std::make_shared<const LogSink>(std::move(sink));
    std::lock_guard lock(sinkMutex);
    currentSink = std::move(next);
    // Stored under the lock, so that the flag and the pointer change together.
    sinkInstalled.store(currentSink != nullptr, std::memory_order_release);
}

bool logEnabled() { return sinkInstalled.load(std::memory_order_acquire); }

void logRecord(LogLevel level, std::string_view message) {
    if (!logEnabled()) return;
    std::shared_ptr<const LogSink> sink;
    {
        // The copied pointer keeps this sink alive through the call even if another thread
        // replaces it meanwhile.
        std::lock_guard lock(sinkMutex);
        sink = currentSink;
    }
    // The sink runs outside the lock, so it may log or swap sinks itself.
    if (sink) (*sink)(level, message);
}

}  // namespace pelo
