#include "alloc_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> gAllocs{0};
std::atomic<std::uint64_t> gAllocBytes{0};
}  // namespace

// Kept in a file of its own: the compiler must not see these next to the
// code whose allocations they count.
void* operator new(std::size_t size) {
    gAllocs.fetch_add(1, std::memory_order_relaxed);
    gAllocBytes.fetch_add(size, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace pelo::bench {

AllocationCount allocationsSoFar() {
    return {gAllocs.load(std::memory_order_relaxed), gAllocBytes.load(std::memory_order_relaxed)};
}

}  // namespace pelo::bench
