#pragma once
// Runtime::call: run work on the UI thread and wait for its result.
#include <exception>
#include <future>
#include <memory>
#include <type_traits>

namespace pelo::host {

template <class F>
auto Runtime::call(F work) -> Result<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    if (onUiThread()) {
        if constexpr (std::is_void_v<T>) {
            work();
            return {};
        } else {
            return work();
        }
    }
    // The work and the promise of its value travel together. The promise is
    // the last member to go: when the loop ends with the job unrun, the work
    // and what it captured are gone before the waiting thread wakes with the
    // broken promise ("the event loop has been closed").
    struct Job {
        std::shared_ptr<std::promise<T>> promise;
        F work;
        void operator()() {
            try {
                if constexpr (std::is_void_v<T>) {
                    work();
                    promise->set_value();
                } else {
                    promise->set_value(work());
                }
            } catch (...) {
                // Rethrown to the waiting thread.
                promise->set_exception(std::current_exception());
            }
        }
    };
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    auto posted = post(Job{std::move(promise), std::move(work)});
    if (!posted) return std::unexpected(posted.error());
    try {
        if constexpr (std::is_void_v<T>) {
            future.get();
            return {};
        } else {
            return future.get();
        }
    } catch (const std::future_error&) {
        return fail("the event loop has been closed");
    }
}

}  // namespace pelo::host
