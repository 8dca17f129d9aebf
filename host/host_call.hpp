#pragma once
// Runtime::call: run work on the UI thread and wait for its result.
#include <future>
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
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    auto posted = post([promise, work = std::move(work)]() mutable {
        if constexpr (std::is_void_v<T>) {
            work();
            promise->set_value();
        } else {
            promise->set_value(work());
        }
    });
    if (!posted) return std::unexpected(posted.error());
    // The loop may end with the work still queued: the promise is then
    // dropped unfulfilled and the wait ends with a broken promise.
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
